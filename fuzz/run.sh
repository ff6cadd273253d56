#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, with ASan and UBSan) into build-fuzz/ and runs each.
#
#   fuzz/run.sh [seconds] [harness...]   fuzz each harness for that long (default 60 s each,
#                                        all eight, one after the other), starting from its
#                                        saved corpus
#   fuzz/run.sh --hours N [harness...]  fuzz every harness (all eight) for N hours (a decimal
#                                        fraction too), all at once, one core each; a finding
#                                        does not stop its harness. Afterwards each harness's
#                                        findings are listed (a timeout only when it comes
#                                        again with its input alone) and the corpora merged.
#   fuzz/run.sh --replay [harness...]    run every saved input once, nothing new (seconds)
#   fuzz/run.sh --merge [harness...]     fold what the runs found (build-fuzz/work/<name>) into
#                                        the saved corpus: the smallest set that reaches the
#                                        same code
#
# The saved corpus is fuzz/corpus/<name>/; new inputs of a run collect in build-fuzz/work/<name>
# and never touch it. A crash, a leak, a hang (over 10 s for one input), a sanitizer report or
# too much memory stops the harness: its input is saved as build-fuzz/artifacts/<name>/crash-*
# (or leak-*, timeout-*, oom-*) and the script fails. A fixed fault's input belongs in the saved
# corpus as regress-<what>, which --merge keeps. The figures of a fuzz run (executions of each
# harness) go to build-fuzz/stats/<name>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${KOVRA_FUZZ_BUILD:-$root/build-fuzz}"
all=(parse_command read_cmd_file read_icm_file eval_if scan_ini decompile_grp compile_gri verbose_levels)

mode=fuzz
seconds=60
case "${1:-}" in
  --replay) mode=replay; shift ;;
  --merge) mode=merge; shift ;;
  --hours)
    mode=hours
    seconds=$(awk -v h="${2:?--hours needs a number}" 'BEGIN { printf "%d", h * 3600 }')
    shift 2
    ;;
  [0-9]*) seconds=$1; shift ;;
esac
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

# The largest input each harness is given: a line for the line harnesses, small whole files
# else. Larger files reach no other code, only slower (a group file's items, an INI's lines).
max_len() {
  case "$1" in
    parse_command | eval_if) echo 1100 ;;
    *) echo 8192 ;;
  esac
}

if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVRA_FUZZ=ON -DKOVRA_TESTS=OFF >/dev/null
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzz"); done
cmake --build "$build" --target "${targets[@]}" -- -j "${KOVRA_JOBS:-4}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p "$build/stats"

# --hours: every harness in a process of its own, side by side. Fork mode runs the inputs in a
# child process and goes on after a crash, a leak, a hang or too much memory: each finding is
# kept in the artifacts and the harness fuzzes on until its time is up.
if [ "$mode" = hours ]; then
  echo "== fuzz ${harnesses[*]} side by side for $seconds s"
  pids=()
  for h in "${harnesses[@]}"; do
    work="$build/work/$h"
    artifacts="$build/artifacts/$h"
    mkdir -p "$work" "$artifacts"
    "$build/fuzz/${h}_fuzz" -max_len="$(max_len "$h")" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 \
      -ignore_timeouts=1 -ignore_ooms=1 "$work" "$root/fuzz/corpus/$h" >"$build/$h.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  status=0
  for h in "${harnesses[@]}"; do
    artifacts="$build/artifacts/$h"
    # On a busy machine a harness may get no processor for seconds: a timeout that does not
    # come again when its input runs alone is set aside in load/, not counted.
    for t in "$artifacts"/timeout-*; do
      [ -f "$t" ] || continue
      if "$build/fuzz/${h}_fuzz" -timeout=10 -rss_limit_mb=2048 "$t" >/dev/null 2>&1; then
        mkdir -p "$artifacts/load"
        mv "$t" "$artifacts/load/"
      fi
    done
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$build/$h.log" | tail -n 1)
    found=$(find "$artifacts" -maxdepth 1 -type f | wc -l)
    load=$(find "$artifacts/load" -type f 2>/dev/null | wc -l)
    [ "$found" -eq 0 ] || status=1
    echo "$h: ${runs:-?} executions in $seconds s, $found findings" \
      "($load timeouts of a busy machine, not repeated alone)" | tee "$build/stats/$h.txt"
    find "$artifacts" -maxdepth 1 -type f | sed 's/^/  /'
  done
  "$0" --merge "${harnesses[@]}" || status=1
  exit $status
fi

status=0
for h in "${harnesses[@]}"; do
  exe="$build/fuzz/${h}_fuzz"
  corpus="$root/fuzz/corpus/$h"
  work="$build/work/$h"
  artifacts="$build/artifacts/$h"
  mkdir -p "$work" "$artifacts"
  common=(-max_len="$(max_len "$h")" -timeout=10 -rss_limit_mb=2048
          -artifact_prefix="$artifacts/")
  case "$mode" in
    replay)
      if "$exe" "${common[@]}" -runs=0 "$corpus" 2>"$build/$h.log"; then
        files=$(sed -n 's/^INFO: seed corpus: files: \([0-9]*\).*/\1/p' "$build/$h.log")
        echo "$h: ${files:-?} saved inputs replayed"
      else
        status=1
        tail -n 40 "$build/$h.log"
        echo "$h: FAILED on a saved input"
      fi
      ;;
    merge)
      echo "== merge $h"
      fresh="$build/merge/$h"
      rm -rf "$fresh" && mkdir -p "$fresh"
      cp "$corpus"/regress-* "$fresh"/ 2>/dev/null || true
      # Edges alone decide (no hit counts): the saved corpus stays small.
      "$exe" "${common[@]}" -merge=1 -use_counters=0 "$fresh" "$corpus" "$work" \
        2>"$build/$h.log" ||
        { status=1; tail -n 40 "$build/$h.log"; continue; }
      rm -f "$corpus"/*
      cp "$fresh"/* "$corpus"/
      echo "$h: $(ls "$corpus" | wc -l) inputs saved"
      ;;
    fuzz)
      echo "== fuzz $h for $seconds s"
      if "$exe" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$work" "$corpus" 2>"$build/$h.log"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$h.log" | tail -n 1)
        echo "$h: ${runs:-?} executions in $seconds s, nothing found" | tee "$build/stats/$h.txt"
      else
        status=1
        tail -n 60 "$build/$h.log"
        echo "$h: FAILED, input saved in $artifacts" | tee "$build/stats/$h.txt"
      fi
      ;;
  esac
done
exit $status
