#!/usr/bin/env bash
# Fails when a tracked C++ file does not follow .clang-format, naming each file and the command
# that fixes it, or when a CMake file shows what clang-format does to one (it takes CMake files
# for C++: "# comment" becomes "#comment"; never run it on them). Run from anywhere inside the
# repository.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
mapfile -t cmake_files < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
if mangled=$(grep -nE '^[[:space:]]*#[^[:space:]#!]' "${cmake_files[@]}"); then
  echo "check-format: CMake comments that a formatter run mangled (write them as \"# text\"):"
  printf '  %s\n' "$mangled"
  exit 1
fi
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: ${#bad[@]} file(s) do not follow .clang-format:"
  printf '  %s\n' "${bad[@]}"
  echo "fix with: clang-format -i ${bad[*]}"
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
