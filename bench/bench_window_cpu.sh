#!/usr/bin/env bash
# CPU of zeb-manager playing a detailed 1280 x 1024, 30 fps recording (the generator's detail
# scene) at speed 1 for 20 s on a private X server, against `ffmpeg -threads 1` decoding the same
# H.264 frames and scaling them to 640 x 480 BGR24 into the null muxer, measured in the same run
# and compared per picture (three rounds, the median stands). Target: a ratio of at most 1.3.
# Then 5 s paused: the program should use no measurable CPU (its timers aside).
#
# usage: bench/bench_window_cpu.sh BUILD_DIR [--no-gps]   (needs Xvfb, xdotool and ffmpeg)
# --no-gps: a recording without GPS, so that the map pane stays hidden (its page's animations
# are drawn through OpenGL, in software under Xvfb).
set -euo pipefail
build=${1:?usage: bench_window_cpu.sh BUILD_DIR [--no-gps]}
gps=()
[ "${2:-}" = --no-gps ] && gps=(--no-gps)
program="$build/src/app/zeb-manager"
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/x-test-server.sh"
work=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  zeb_x_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)
cpu_seconds() {  # user + system CPU of a running process, in seconds
  awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"
}

file="$work/C_250614-083005.cpd"
echo "== writing a detailed 1280 x 1024 recording of 22 s (slow)"
"$build/tools/cpdgen/zeb-cpdgen" "$file" --groups 22 --rate 30 --large --detail "${gps[@]}" >/dev/null
frames=$("$build/bench/h264_extract" "$file" "$work/stream.h264")

# The anchor: one thread decoding and scaling every picture.
anchor_cpu() {
  { /usr/bin/time -f "%U %S" ffmpeg -v error -threads 1 -filter_threads 1 \
    -f h264 -i "$work/stream.h264" -vf scale=640:480 -pix_fmt bgr24 -f null - ; } 2>&1 |
    tail -1 | awk '{ printf "%.3f", $1 + $2 }'
}

zeb_x_server_start "$work" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }

# One play of 20 s and 5 s paused; writes "played paused" CPU seconds into $work/play.
play_cpu() {
  "$program" "$file" >"$work/app.log" 2>&1 &
  app_pid=$!
  local win start played paused_from paused_to
  win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)
  sleep 2  # the G-sensor dialog and the start of play
  start=$(cpu_seconds "$app_pid")
  sleep 20
  played=$(cpu_seconds "$app_pid")
  xdotool key --window "$win" space  # pause
  sleep 1
  paused_from=$(cpu_seconds "$app_pid")
  sleep 5
  paused_to=$(cpu_seconds "$app_pid")
  xdotool mousemove --window "$win" 990 31 click 1  # EXIT
  wait "$app_pid" || true
  app_pid=""
  awk -v s="$start" -v e="$played" -v a="$paused_from" -v b="$paused_to" \
    'BEGIN { printf "%.3f %.3f\n", e - s, b - a }' >"$work/play"
}

# On a shared machine the same work was seen to take from 4.9 to 7.3 s between runs a minute
# apart: three rounds, each play compared with the anchors just before and after it, and the
# median round stands.
rounds=()
before=$(anchor_cpu)
for round in 1 2 3; do
  play_cpu
  read -r play paused <"$work/play"
  after=$(anchor_cpu)
  rounds+=("$(awk -v p="$play" -v q="$paused" -v a="$before" -v b="$after" -v n="$frames" 'BEGIN {
    per_app = p / 600; per_ffmpeg = (a + b) / 2 / n;
    printf "%.4f %.2f %.2f %.1f %.1f %.3f", per_app / per_ffmpeg, p, (a + b) / 2, per_app * 1000,
           per_ffmpeg * 1000, q }')")
  echo "round $round: ratio $(echo "${rounds[-1]}" | cut -d' ' -f1)"
  before=$after
done

median=$(printf '%s\n' "${rounds[@]}" | sort -n | sed -n 2p)
read -r ratio play anchor per_app per_ffmpeg paused <<<"$median"
echo "median round:"
echo "zeb-manager: $play s CPU for 20 s of play ($per_app ms a picture)"
echo "ffmpeg -threads 1 (mean of the anchors around it): $anchor s CPU for $frames pictures ($per_ffmpeg ms a picture)"
awk -v r="$ratio" -v q="$paused" 'BEGIN {
  printf "ratio %.2f (target: at most 1.3)\n", r;
  printf "paused: %.3f s CPU in 5 s (%.1f%% of one core)\n", q, q / 5 * 100;
}'
