#!/usr/bin/env bash
# Installs what is missing, builds ZEB Manager in release mode and runs its main job: it writes
# a set of demo recordings into demo/ and starts ZEB Manager on them. Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set) it says so and describes each recording with
# `zeb-cpd info` instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
mkdir -p demo
./build/release/tools/cpdgen/zeb-cpdgen demo --demo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # Qt WebEngine (the map pane) refuses to run as root with its sandbox on.
  if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  exec ./build/release/src/app/zeb-manager demo
fi
echo "== no display (DISPLAY and WAYLAND_DISPLAY are unset): not starting zeb-manager; the demo recordings are:"
for f in demo/*.cpd; do
  echo "== $f"
  ./build/release/tools/zeb-cpd/zeb-cpd info "$f"
done
