#!/usr/bin/env bash
# Exit soak: starts zeb-manager RUNS times (default 50) on a private X server and a private sound
# server, each time playing a recording with sound for about a second and pressing EXIT, and
# checks that every run ends by itself with status 0, without a signal, and leaves no process of
# its own behind (its web engine helpers included). Counts the runs whose sound reached the
# server. Prints one line per failed run and a summary.
#
# usage: tests/app/exit_soak.sh BUILD_DIR [RUNS]
set -uo pipefail
build=${1:?usage: exit_soak.sh BUILD_DIR [RUNS]}
runs=${2:-50}
here=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/src/app/zeb-manager"
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }
work=$(mktemp -d)
cleanup() {
  zeb_x_server_stop
  zeb_audio_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/scripts/audio-test-server.sh"
source "$here/scripts/x-test-server.sh"
zeb_audio_server_start
"$build/tools/cpdgen/zeb-cpdgen" "$work/C_250614-083005.cpd" --groups 4 >/dev/null || exit 2
zeb_x_server_start "$work" || { echo "Xvfb did not start" >&2; exit 2; }
failed=0
sounding=0
for run in $(seq 1 "$runs"); do
  "$program" "$work/C_250614-083005.cpd" >"$work/run.log" 2>&1 &
  pid=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  sleep 1.5  # the G-sensor dialog, then about a second of play with sound
  children=$(pgrep -P "$pid" 2>/dev/null | tr '\n' ' ')
  if [ -n "${ZEB_AUDIO_SERVER:-}" ] && [ "$(pactl list short sink-inputs 2>/dev/null | wc -l)" -gt 0 ]; then
    sounding=$((sounding + 1))
  fi
  # EXIT sits at (981, 20), 19 x 23, in the window.
  [ -n "$win" ] && xdotool mousemove --window "$win" 990 31 click 1
  status=""
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  left=0
  for child in $children; do
    for _ in $(seq 50); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$child" 2>/dev/null && left=$((left + 1))
  done
  if [ -z "$status" ]; then
    echo "run $run: still running 10 s after EXIT"; kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    failed=$((failed + 1))
  elif [ "$status" != 0 ] || [ -z "$win" ]; then
    echo "run $run: status $status${win:+}${win:- (no window)}"; tail -5 "$work/run.log"
    failed=$((failed + 1))
  elif [ "$left" != 0 ]; then
    echo "run $run: $left child processes left 5 s after the exit"; failed=$((failed + 1))
  fi
done
echo "exit soak: $((runs - failed)) of $runs runs ended cleanly; $sounding played sound (sound server: ${ZEB_AUDIO_SERVER:-none})"
[ "$failed" = 0 ]
