#!/usr/bin/env bash
# Builds and runs every test: first with g++, then with clang and AddressSanitizer +
# UndefinedBehaviorSanitizer. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== g++ build and tests"
CXX=g++ scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== fleet: the Ansible module and the Debian package"
scripts/test-fleet.sh build

echo "== clang with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ scripts/build.sh build-asan -DKOVRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== formatting"
if command -v clang-format >/dev/null; then
  git ls-files '*.h' '*.cc' | xargs clang-format --dry-run --Werror
fi
echo "all tests passed"
