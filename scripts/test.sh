#!/usr/bin/env bash
# Builds and runs every test: first with g++, then with clang and AddressSanitizer +
# UndefinedBehaviorSanitizer, then the Windows cross build under wine. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
# crudini: the examples of its manual are run against the one-line operations.
scripts/install-deps.sh crudini
jobs=$(nproc)

echo "== layers: every folder includes only from those below it"
python3 scripts/check_layers.py

echo "== g++ build and tests"
CXX=g++ scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== fleet: the Ansible module and the Debian package"
scripts/test-fleet.sh build

echo "== clang with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ scripts/build.sh build-asan -DKOVRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Windows: the cross build, its unit tests and end-to-end cases under wine"
scripts/install-deps.sh wine wine64
scripts/build-windows.sh build-windows
# The same prefix as build-windows/wine-run, the runner of every test program.
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# One wineserver for the whole stage: without it every start of a program sets one up anew.
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start makes the prefix. Its services live as long as the server: started here, with
# no pipe of CTest open, so that no test waits for them to end.
build-windows/wine-run wineboot.exe </dev/null >/dev/null 2>&1
# Like the POSIX runs, the programs get TEMP and TMP only from the case that sets them.
for key in 'HKCU\Environment' 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment'; do
  for name in TEMP TMP; do
    build-windows/wine-run reg.exe delete "$key" /v "$name" /f </dev/null >/dev/null 2>&1 || true
  done
done
# Under load, wine now and then fails to start a program at all (exit 1, not even the banner);
# a test that fails is therefore run once more. A real fault fails both times.
ctest --test-dir build-windows --output-on-failure -j "$jobs" --repeat until-pass:2
# The profile functions judge the POSIX build's edits too (the Windows build's ran in CTest).
echo "== the profile functions under wine judge the POSIX build's edits"
python3 tests/profile_api/judge.py --kovra16 build/shell/kovra16 --make \
  --tool build-windows/tests/profile_api/profile_tool.exe --wine-run build-windows/wine-run \
  tests/data/ini tests/data/profile_api
wineserver -k 2>/dev/null || true
trap - EXIT

echo "== fuzz corpus replay: the libFuzzer harnesses (clang) run every saved input once"
KOVRA_JOBS="$jobs" fuzz/run.sh --replay

echo "== formatting"
if command -v clang-format >/dev/null; then
  git ls-files '*.h' '*.cc' | xargs clang-format --dry-run --Werror
fi
echo "all tests passed"
