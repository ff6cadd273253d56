#!/usr/bin/env bash
# The performance benchmark of the INI update: kovra16 beside a durable copy (dd with fsync),
# cp, GNU sed's one-key edit and crudini, on generated INI files of 2,000 to 2,000,000 lines
# (about 100 MB) and CMD files of 1 and 10,000 commands. Prints the medians and every target's
# ratio; exits with 1 when a target is missed.
#
# Usage: bench/run.sh
#   BENCH_DIR=dir       where the files go (default build-bench/data; TEMP is made there too, so
#                       that the temporary file is on the INI file's file system)
#   BENCH_REPS=n        rounds of the timed runs (default 7); each round runs each once
#   BENCH_CRUDINI_LINES=n  the file crudini edits once (default 2000000: it takes over a
#                       minute and some gigabytes there); its ratio is taken against kovra16 on
#                       that same file
# The files take about 500 MB. BENCH_DIR must be on a disk, not a tmpfs, so that the flushes
# mean what they mean for an INI file. The machine should be otherwise quiet: other work
# disturbs the timings, so rerun to confirm.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

reps=${BENCH_REPS:-7}
data=${BENCH_DIR:-$repo/build-bench/data}
crudini_lines=${BENCH_CRUDINI_LINES:-2000000}
big=2000000
sizes=(2000 20000 200000 2000000)

scripts/install-deps.sh crudini
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_TESTS=OFF >/dev/null
cmake --build build-bench --target kovra16 >/dev/null
kovra="$repo/build-bench/shell/kovra16"

mkdir -p "$data/tmp"
cd "$data"
export TEMP="$data/tmp"
unset TMP

# ---- Files (made once; the generator gives the same bytes for the same arguments)
gen() { python3 "$repo/bench/gen.py" "$@"; }
for n in "${sizes[@]}"; do
  [ -f "ini$n.ini" ] || gen ini "$n" "ini$n.ini"
  [ -f "one$n.cmd" ] || gen one "$n" "one$n.cmd"
  [ -f "all$n.cmd" ] || gen cmd "$n" 10000 "all$n.cmd"
done
[ -f "s$big.cmd" ] || gen s "$big" "s$big.cmd"
section=$(gen section "$big")

# ---- Measuring
# run_timed OUT CMD...: runs CMD once under /usr/bin/time; appends "milliseconds peak_kb" to OUT.
run_timed() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o rss.txt "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(cat rss.txt)" >>"$out"
}
# median OUT COLUMN: the median of a column (1: milliseconds, 2: peak KB) of OUT.
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# job NAME SETUP CMD...: a run to measure: SETUP (untimed, then sync), then CMD (timed).
names=() setups=() commands=()
job() {
  names+=("$1")
  setups+=("$2")
  shift 2
  commands+=("$(printf '%q ' "$@")")
}
# run_jobs N: N rounds of every job, one after the other, so that a change of the machine's
# load meets all of them alike; then forgets the jobs.
run_jobs() {
  local round j
  for j in "${!names[@]}"; do rm -f "${names[j]}.txt"; done
  for ((round = 0; round < $1; round++)); do
    for j in "${!names[@]}"; do
      eval "${setups[j]}"
      sync
      eval "run_timed ${names[j]}.txt ${commands[j]}"
    done
  done
  names=() setups=() commands=()
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $reps rounds of every run, medians"
fresh="cp ini$big.ini work.ini"
for n in "${sizes[@]}"; do
  job "kovra_one_$n" "cp ini$n.ini work.ini" "$kovra" /! work.ini "one$n.cmd"
done
job kovra_all "$fresh" "$kovra" /! work.ini "all$big.cmd"
job kovra_s "$fresh" "$kovra" /! work.ini "s$big.cmd"
job dd "rm -f copy.ini" dd if="ini$big.ini" of=copy.ini bs=1M conv=fsync
job cp "rm -f copy.ini" cp "ini$big.ini" copy.ini
job sed "$fresh" sed -i "/^\[$section\]/,/^\[/s/^Key03=.*/Key03=new/" work.ini
run_jobs "$reps"

# The runs must have done their work: the edit made, the S line's value found.
cp "ini$big.ini" work.ini
"$kovra" /! work.ini "one$big.cmd" >/dev/null
grep -qx "Key03=new" work.ini || { echo "kovra16 made no edit"; exit 1; }
rm -f S.TXT
"$kovra" /! work.ini "s$big.cmd" >/dev/null
grep -q "FS" S.TXT || { echo "the S line found no value"; exit 1; }

# crudini once (it takes long), after kovra16 on the same file, so that its gigabytes do not
# disturb the other runs.
[ -f "ini$crudini_lines.ini" ] || gen ini "$crudini_lines" "ini$crudini_lines.ini"
[ -f "one$crudini_lines.cmd" ] || gen one "$crudini_lines" "one$crudini_lines.cmd"
job kovra_crudini_file "cp ini$crudini_lines.ini work.ini" \
  "$kovra" /! work.ini "one$crudini_lines.cmd"
run_jobs "$reps"
job crudini "cp ini$crudini_lines.ini work.ini" \
  crudini --set work.ini "$(gen section "$crudini_lines")" Key03 new
run_jobs 1
grep -q "^Key03 *= *new" work.ini || { echo "crudini made no edit"; exit 1; }
rm -f work.ini copy.ini rss.txt S.TXT

# ---- Report
ms() { median "$1.txt" 1; }
kb() { median "$1.txt" 2; }
mb() { awk -v b="$(stat -c %s "ini$big.ini")" 'BEGIN {printf "%.0f", b / 1e6}'; }
printf '\n%-44s %10s %10s\n' "run ($(mb) MB file of $big lines unless said)" "ms" "peak KB"
for n in "${sizes[@]}"; do
  printf '%-44s %10s %10s\n' "kovra16, 1 command, $n lines" "$(ms kovra_one_$n)" "$(kb kovra_one_$n)"
done
printf '%-44s %10s %10s\n' "kovra16, 10,000 commands" "$(ms kovra_all)" "$(kb kovra_all)"
printf '%-44s %10s %10s\n' "kovra16, one S line (reads to the end)" "$(ms kovra_s)" "$(kb kovra_s)"
printf '%-44s %10s %10s\n' "dd bs=1M conv=fsync (durable copy)" "$(ms dd)" "$(kb dd)"
printf '%-44s %10s %10s\n' "cp (no flush)" "$(ms cp)" "$(kb cp)"
printf '%-44s %10s %10s\n' "sed -i, one key of one section" "$(ms sed)" "$(kb sed)"
printf '%-44s %10s %10s\n' "crudini --set, $crudini_lines lines, once" "$(ms crudini)" "$(kb crudini)"
printf '%-44s %10s %10s\n' "kovra16, 1 command, the same file" "$(ms kovra_crudini_file)" \
  "$(kb kovra_crudini_file)"

failed=0
# target NAME VALUE OP LIMIT: VALUE must be OP (<=, < or >=) LIMIT.
target() {
  local verdict
  verdict=$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN {
    ok = (op == "<=") ? v <= l : (op == "<") ? v < l : v >= l
    print ok ? "met" : "MISSED" }')
  [ "$verdict" = met ] || failed=1
  printf '%-52s %8.2f  %-2s %-5s %s\n' "$1" "$2" "$3" "$4" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", (b > 0 ? a / b : 0)}'; }
echo
echo "targets"
target "1 command / durable copy (dd conv=fsync)" "$(ratio "$(ms kovra_one_$big)" "$(ms dd)")" \
  "<=" 2
target "10,000 commands / 1 command" "$(ratio "$(ms kovra_all)" "$(ms kovra_one_$big)")" "<=" 1.5
target "2,000,000 lines / 200,000 lines, 1 command" \
  "$(ratio "$(ms kovra_one_$big)" "$(ms kovra_one_200000)")" "<=" 11
target "peak memory of 10,000 commands, MB" "$(ratio "$(kb kovra_all)" 976.5625)" "<=" 16
target "1 command / sed's one-key edit" "$(ratio "$(ms kovra_one_$big)" "$(ms sed)")" "<" 1
target "crudini --set / 1 command, the same file" \
  "$(ratio "$(ms crudini)" "$(ms kovra_crudini_file)")" ">=" 100
echo
echo "for reference"
printf '%-52s %8.2f\n' "200,000 lines / 20,000 lines, 1 command" \
  "$(ratio "$(ms kovra_one_200000)" "$(ms kovra_one_20000)")"
printf '%-52s %8.2f\n' "1 command / cp" "$(ratio "$(ms kovra_one_$big)" "$(ms cp)")"
printf '%-52s %8.2f\n' "one S line / cp" "$(ratio "$(ms kovra_s)" "$(ms cp)")"
exit $failed
