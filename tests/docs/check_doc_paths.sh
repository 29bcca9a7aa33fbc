#!/usr/bin/env bash
# Every file that docs/architecture.md names in backticks exists, in the repository or under
# src/, so the map of the code cannot point at files that moved. Usage: check_doc_paths.sh ROOT
set -euo pipefail
root=$1
missing=0
for path in $(grep -o '`[A-Za-z0-9_./-]*\.\(h\|cpp\|cmake\|sh\|md\|txt\)`' "$root/docs/architecture.md" | tr -d '`' | sort -u); do
  if [ ! -e "$root/$path" ] && [ ! -e "$root/src/$path" ]; then
    echo "docs/architecture.md names $path, which does not exist"
    missing=1
  fi
done
exit $missing
