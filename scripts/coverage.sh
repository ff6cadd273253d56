#!/usr/bin/env bash
# The line coverage of base/, conditions/, commands/, ini/ and groups/ by the tests (unit tests,
# end-to-end cases and the rest of CTest) and the saved fuzz corpora (the fuzz_replay tests run
# every saved input): a clang build with source-based coverage in build-cov/, CTest on it, then
# llvm-cov.
#
#   scripts/coverage.sh          build, run the tests, report
#   scripts/coverage.sh --report report on the profiles of the last run again
#
# Prints a table of the lines of each folder that run and writes
#   build-cov/coverage.txt    the table
#   build-cov/unreached.txt   every line that no test reaches, by file, with its text
#   build-cov/html/           the annotated sources
# Test code (*_test.cc, test harnesses) is not counted. Not part of CI: it takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${KOVRA_COV_BUILD:-$root/build-cov}"
profiles="$build/profiles"
folders=(base conditions commands ini groups)
llvm_version=14
profdata=llvm-profdata-$llvm_version
cov=llvm-cov-$llvm_version

if [ "${1:-}" != "--report" ]; then
  scripts/install-deps.sh
  # Every process writes a profile of its own (%p): tests start the programs many times, some as
  # another user, so the directory is open to all.
  flags="-fprofile-instr-generate=$profiles/%p.profraw -fcoverage-mapping"
  if [ ! -f "$build/build.ninja" ]; then
    CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  fi
  cmake --build "$build" -- -j "${KOVRA_JOBS:-6}"
  rm -rf "$profiles"
  mkdir -p "$profiles"
  chmod 1777 "$profiles"
  # A failing test still counts what it reached; the report says so.
  ctest --test-dir "$build" -j "${KOVRA_JOBS:-6}" >"$build/ctest.log" 2>&1 ||
    echo "coverage: some tests failed, see $build/ctest.log" >&2
fi

find "$profiles" -name '*.profraw' >"$build/profiles.txt"
"$profdata" merge -sparse -f "$build/profiles.txt" -o "$build/all.profdata"

# Every program of the build that has coverage: the unit tests, the replays, kovra16, tandorf.
objects=()
while IFS= read -r exe; do
  if "$cov" report --instr-profile="$build/all.profdata" "$exe" >/dev/null 2>&1; then
    objects+=(-object "$exe")
  fi
done < <(find "$build" -type f -perm -u+x ! -name '*.so' ! -path '*/CMakeFiles/*' | sort)

sources=()
for f in "${folders[@]}"; do sources+=("$root/$f"); done
ignore='(_test\.cc|test_harness\.h|test_run\.h|test_util\.h)$'
common=(--instr-profile="$build/all.profdata" --ignore-filename-regex="$ignore" "${objects[@]:1}")

"$cov" export --format=lcov "${common[@]}" "${sources[@]}" >"$build/coverage.lcov"
rm -rf "$build/html"
"$cov" show --format=html --output-dir="$build/html" "${common[@]}" "${sources[@]}" >/dev/null

python3 - "$root" "$build" "${folders[@]}" <<'EOF'
import collections, os, sys

root, build, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
lines = collections.defaultdict(dict)  # file -> line -> count (the largest of the programs)
current = None
with open(os.path.join(build, "coverage.lcov")) as f:
    for raw in f:
        raw = raw.strip()
        if raw.startswith("SF:"):
            current = os.path.relpath(raw[3:], root)
        elif raw.startswith("DA:") and current:
            number, count = raw[3:].split(",")[:2]
            n, c = int(number), int(count)
            lines[current][n] = max(lines[current].get(n, 0), c)

table = ["| Folder | Lines | Reached | Not reached | Reached % |", "|---|---:|---:|---:|---:|"]
total = reached_total = 0
unreached = []
for folder in folders:
    files = sorted(p for p in lines if p.split(os.sep)[0] == folder)
    n = sum(len(lines[p]) for p in files)
    r = sum(1 for p in files for c in lines[p].values() if c > 0)
    total += n
    reached_total += r
    table.append(f"| {folder}/ | {n} | {r} | {n - r} | {100.0 * r / n if n else 100:.1f} |")
    for p in files:
        missing = sorted(l for l, c in lines[p].items() if c == 0)
        if not missing:
            continue
        text = open(os.path.join(root, p), encoding="latin-1").read().split("\n")
        unreached.append(f"{p}")
        for l in missing:
            unreached.append(f"  {l:5d}  {text[l - 1].strip() if l <= len(text) else ''}")
table.append(f"| all | {total} | {reached_total} | {total - reached_total} | "
             f"{100.0 * reached_total / total if total else 100:.1f} |")
with open(os.path.join(build, "coverage.txt"), "w") as f:
    f.write("\n".join(table) + "\n")
with open(os.path.join(build, "unreached.txt"), "w") as f:
    f.write("\n".join(unreached) + "\n")
print("\n".join(table))
print(f"unreached lines: {build}/unreached.txt; annotated sources: {build}/html/index.html")
EOF
