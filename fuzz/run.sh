#!/usr/bin/env bash
# Runs every record-file fuzz target for a bounded total time.
#   fuzz/run.sh BUILD_DIR SECONDS
# Each target writes its own seed corpus into a temporary folder first. Any crash, leak,
# sanitizer report or timeout makes the script fail; the failing input is kept in the
# artifacts folder it prints.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
BUILD_DIR=$1
TOTAL=$2
TARGETS=(fuzz_walker fuzz_index_search fuzz_gps_text)
PER_TARGET=$(( TOTAL / ${#TARGETS[@]} ))
[ "$PER_TARGET" -ge 1 ] || PER_TARGET=1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zeb_fuzz.XXXXXX")
ARTIFACTS="$WORK/artifacts"
mkdir -p "$ARTIFACTS"
status=0

for target in "${TARGETS[@]}"; do
  bin=$(find "$BUILD_DIR" -type f -name "$target" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "fuzz: $target not found under $BUILD_DIR (build the fuzz_targets target)" >&2
    exit 1
  fi
  corpus="$WORK/corpus_$target"
  mkdir -p "$corpus"
  ZEB_FUZZ_WRITE_SEEDS="$corpus" "$bin" >/dev/null 2>&1
  max_len=32768
  [ "$target" = fuzz_gps_text ] && max_len=512
  echo "fuzz: $target for ${PER_TARGET} s"
  if ! "$bin" -max_total_time="$PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$target-" \
      "$corpus" >"$WORK/$target.log" 2>&1; then
    echo "fuzz: $target FAILED; log $WORK/$target.log, inputs in $ARTIFACTS" >&2
    tail -n 40 "$WORK/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$WORK/$target.log" || true
  fi
done

if [ "$status" -eq 0 ]; then
  rm -rf "$WORK"
  echo "fuzz: all targets passed"
fi
exit "$status"
