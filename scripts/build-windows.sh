#!/usr/bin/env bash
# Cross-builds kovra16.exe and tandorf.exe, 64-bit Windows console programs, with the unit tests
# into build-windows/ (build-windows/shell/kovra16.exe, build-windows/tandorf/tandorf.exe), when
# anything changed. Building needs no wine; running the tests does (scripts/test.sh).
# Usage: scripts/build-windows.sh [build-dir [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64 googletest
dir="${1:-build-windows}"
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
fi
cmake --build "$dir"
