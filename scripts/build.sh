#!/usr/bin/env bash
# Builds kovra16 and tandorf (with the tests) into build/, when anything changed.
# Usage: scripts/build.sh [build-dir [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."
"scripts/install-deps.sh"
dir="${1:-build}"
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$dir"
