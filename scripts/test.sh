#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every test:
#   1. the release build that scripts/run.sh makes, with its tests, so the run command cannot
#      break unseen;
#   2. all tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the engine's, media source's, player's and the video window's tests, and the clip export's
#      threaded ones, under ThreadSanitizer;
#   4. the record-file fuzzer for a bounded time (clang, libFuzzer, ASan + UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh
# Formatting first: it takes seconds and names the command that fixes what it finds.
bash scripts/check-format.sh

JOBS=${ZEB_JOBS:-$(nproc)}
FUZZ_SECONDS=${ZEB_FUZZ_SECONDS:-60}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp}

# A private sound server with a null sink, so that the real-device sound test has a device.
if [ -x scripts/audio-test-server.sh ]; then
  # shellcheck disable=SC1091
  source scripts/audio-test-server.sh
  zeb_audio_server_start
  trap zeb_audio_server_stop EXIT
fi

echo "== build: release (as scripts/run.sh builds it)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$JOBS"
echo "== tests: release"
ctest --test-dir build/release --output-on-failure -j"$JOBS"

echo "== build: address + undefined sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEB_SANITIZE=address \
  -DZEB_BENCH=OFF >/dev/null
cmake --build build/asan -j"$JOBS"
echo "== tests: address + undefined sanitizers"
ctest --test-dir build/asan --output-on-failure -j"$JOBS"

echo "== build: thread sanitizer (engine, source, player, the video window and the clip export)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEB_SANITIZE=thread \
  -DZEB_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$JOBS" --target test_recfile test_engine test_source test_player \
  test_zeb_cpd test_display test_export
echo "== tests: thread sanitizer (engine, source, player, the video window and the clip export)"
ctest --test-dir build/tsan --output-on-failure -j"$JOBS" \
  -L '^(engine|source|player|recfile|zeb-cpd|display)$'
# The clip export's threads: the sound encoders, the sound reader, the unit finders, the writer
# and the file's own.
ctest --test-dir build/tsan --output-on-failure -j"$JOBS" \
  -R '^(Clip|ChunkedAac|SoundTimeline|BurnIn|OutputFile|MuxerOutput|UnitFinder)\.'

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz: record-file reader, ${FUZZ_SECONDS} s"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZEB_FUZZ=ON -DZEB_GUI=OFF -DZEB_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build/fuzz -j"$JOBS" --target fuzz_targets
  bash fuzz/run.sh build/fuzz "$FUZZ_SECONDS"
fi
echo "== all tests passed"
