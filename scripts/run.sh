#!/usr/bin/env bash
# Installs what is missing, builds ZEB Manager in release mode and runs its main job: it writes
# a set of demo recordings into demo/ and describes each with `zeb-cpd info`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
mkdir -p demo
./build/release/tools/cpdgen/zeb-cpdgen demo --demo
for f in demo/*.cpd; do
  echo "== $f"
  ./build/release/tools/zeb-cpd/zeb-cpd info "$f"
done
