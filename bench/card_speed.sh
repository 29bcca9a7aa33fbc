#!/usr/bin/env bash
# Runs a benchmark with the reads of the disk that holds its recordings slowed to a card's speed,
# through the kernel's block I/O throttle (cgroup v1 blkio or cgroup v2 io), so that "cold" means
# what it means for a card in a reader: a virtual machine's disk may hand dropped pages back from
# the host's cache at memory speed, which no card does. Writes are not slowed (an export's target
# is the computer's own disk). The throttle hands out reads in time slices (about 100 ms), so a
# figure of a few milliseconds measured under it is noise: use it for what reads whole files (the
# scans against cat, the cold exports against cp). Needs root.
#
#   bench/card_speed.sh build/release/bench/bench_mp4_export
#   ZEB_CARD_BPS=20000000 bench/card_speed.sh build/release/bench/bench_open_cold
#
# ZEB_CARD_BPS: bytes per second (default 40000000, the 40 MB/s the benchmarks' card column
# assumes); ZEB_BENCH_DIR: the recordings' folder, as for the benchmarks.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: bench/card_speed.sh COMMAND [ARGS...]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "card_speed.sh: the block I/O throttle needs root" >&2
  exit 2
fi

bps=${ZEB_CARD_BPS:-40000000}
dir=${ZEB_BENCH_DIR:-${TMPDIR:-/tmp}/zeb_bench_cold}
mkdir -p "$dir"
source_dev=$(findmnt -n -o SOURCE --target "$dir")
# The throttle applies to whole disks: a partition's disk is its parent.
disk=$(lsblk -no PKNAME "$source_dev" 2>/dev/null | head -1 || true)
[ -n "$disk" ] || disk=$(basename "$source_dev")
majmin=$(lsblk -dno MAJ:MIN "/dev/$disk" | tr -d ' ')

group=""
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  if [ -n "$group" ] && [ -d "$group" ]; then
    rmdir "$group" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -d /sys/fs/cgroup/blkio ]; then
  group=/sys/fs/cgroup/blkio/zeb_card_speed_$$
  mkdir "$group"
  echo "$majmin $bps" >"$group/blkio.throttle.read_bps_device"
  procs="$group/tasks"
elif [ -f /sys/fs/cgroup/cgroup.subtree_control ]; then
  echo "+io" >/sys/fs/cgroup/cgroup.subtree_control
  group=/sys/fs/cgroup/zeb_card_speed_$$
  mkdir "$group"
  echo "$majmin rbps=$bps" >"$group/io.max"
  procs="$group/cgroup.procs"
else
  echo "card_speed.sh: no block I/O controller found under /sys/fs/cgroup" >&2
  exit 1
fi

echo "card_speed.sh: reads of /dev/$disk ($majmin) at $bps bytes/s for: $*" >&2
# The command runs in a child that joins the group first; the group is removed after it.
status=0
bash -c 'echo $$ >"$1"; shift; exec "$@"' card_speed "$procs" "$@" || status=$?
exit "$status"
