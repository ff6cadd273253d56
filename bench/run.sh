#!/usr/bin/env bash
# The performance benchmark of the INI update. Each target is a ratio of kovra16 to a
# reference measured in the same round, back to back, so that a change of the machine's load
# moves both sides alike; a target's figure is the median of its rounds' ratios. Prints the
# medians of every run, every target with its limit and the machine's load; exits with 1 when
# a target is missed.
#
# The references: the durable copy (dd conv=fsync into a new file, mv over an existing copy,
# sync of the directory: the floor of any safe rewrite), kovra16's own real run, one command,
# a bare process start (/bin/true), GNU sed's one-key edit and crudini.
#
# Usage: bench/run.sh
#   BENCH_DIR=dir       where the files go (default build-bench/data; TEMP is made there too, so
#                       that the temporary file is on the INI file's file system)
#   BENCH_REPS=n        rounds (default 7)
#   BENCH_GIGABYTE=0|1  the 1 GB row (default: 1 when the file system of BENCH_DIR has 3 GB free)
#   BENCH_WINDOWS=0|1   the Windows row: kovra16.exe against a durable copy by Win32 calls, both
#                       under wine (default: 1 when wine and the mingw-w64 compiler are there)
#   BENCH_CRUDINI_LINES=n  the file crudini edits once (default 2000000: it takes over a
#                       minute and some gigabytes there); its ratio is taken against kovra16 on
#                       that same file
# Run it under `taskset -c 0,1` for the 2-core figures. The files take about 700 MB (3.4 GB with
# the 1 GB row). BENCH_DIR must be on a disk, not a tmpfs, so that the flushes mean what they
# mean for an INI file.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

reps=${BENCH_REPS:-7}
data=${BENCH_DIR:-$repo/build-bench/data}
crudini_lines=${BENCH_CRUDINI_LINES:-2000000}
big=2000000
mid=500000
huge=20000000
sizes=(2000 20000 200000 2000000)
fixture="$repo/tests/data/fleet/w31-dosboxx-WIN.INI"
icm_lines=1000

scripts/install-deps.sh crudini
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_TESTS=OFF >/dev/null
cmake --build build-bench --target kovra16 >/dev/null
kovra="$repo/build-bench/shell/kovra16"

if [ -z "${BENCH_WINDOWS:-}" ]; then
  BENCH_WINDOWS=0
  command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null && BENCH_WINDOWS=1
fi
if [ "$BENCH_WINDOWS" = 1 ]; then
  # The toolchain file is read only when the build directory is made.
  if [ ! -f build-bench-windows/build.ninja ]; then
    cmake -S . -B build-bench-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DKOVRA_TESTS=OFF >/dev/null
  fi
  cmake --build build-bench-windows --target kovra16 durable_copy_win >/dev/null
  win_kovra_exe="$repo/build-bench-windows/shell/kovra16.exe"
  win_copy_exe="$repo/build-bench-windows/bench/durable_copy_win.exe"
  # A prefix of its own, and one wineserver for all of its runs: without it every start of a
  # program sets one up anew.
  export WINEPREFIX="$repo/build-bench-windows/wineprefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX"
  wineserver -p 2>/dev/null || true  # one may be running for this prefix already
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wine wineboot.exe </dev/null >/dev/null 2>&1
  # TEMP comes from the environment (WINETEMP, below), as on the POSIX side, so that the
  # temporary file is on the INI file's volume.
  for key in 'HKCU\Environment' 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment'; do
    for name in TEMP TMP; do
      wine reg.exe delete "$key" /v "$name" /f </dev/null >/dev/null 2>&1 || true
    done
  done
fi

mkdir -p "$data/tmp"
cd "$data"
export TEMP="$data/tmp"
unset TMP
if [ -z "${BENCH_GIGABYTE:-}" ]; then
  BENCH_GIGABYTE=0
  [ "$(df -Pk . | awk 'NR == 2 {print $4}')" -gt $((3 * 1024 * 1024)) ] && BENCH_GIGABYTE=1
fi

# ---- Files (made once; the generator gives the same bytes for the same arguments)
gen() { python3 "$repo/bench/gen.py" "$@"; }
for n in "${sizes[@]}"; do
  [ -f "ini$n.ini" ] || gen ini "$n" "ini$n.ini"
  [ -f "one$n.cmd" ] || gen one "$n" "one$n.cmd"
done
[ -f "all$big.cmd" ] || gen cmd "$big" 10000 "all$big.cmd"
[ -f "s$big.cmd" ] || gen s "$big" "s$big.cmd"
# The same text, about 26 MB, with the UTF-8 mark and as UTF-16 LE (about 52 MB).
[ -f "ini$mid.ini" ] || gen ini "$mid" "ini$mid.ini"
[ -f "one$mid.cmd" ] || gen one "$mid" "one$mid.cmd"
[ -f "utf8_$mid.ini" ] || gen encode utf-8 "ini$mid.ini" "utf8_$mid.ini"
[ -f "utf16_$mid.ini" ] || gen encode utf-16-le "ini$mid.ini" "utf16_$mid.ini"
if [ "$BENCH_GIGABYTE" = 1 ]; then
  [ -f "ini$huge.ini" ] || gen ini "$huge" "ini$huge.ini"
  [ -f "one$huge.cmd" ] || gen one "$huge" "one$huge.cmd"
fi
section=$(gen section "$big")
cp "$fixture" small.ini
printf '+[windows]load=nwpopup.exe\n' >small.cmd
# An ICM batch of lines that change nothing: each sets a key to the value it has.
printf '+[windows]Beep=yes\n' >same.cmd
grep -qi '^Beep=yes' small.ini || { echo "the fixture has no Beep=yes"; exit 1; }
for ((i = 0; i < icm_lines; i++)); do echo "small.ini same.cmd"; done >batch.icm
: >empty.icm

# ---- Measuring
# Each run is a shell function: its SETUP_ part (untimed, followed by sync) and its RUN_ part
# (timed, with the shell's clock, which starts no process of its own).
durable_copy() { # FILE: the floor of a safe rewrite of FILE's bytes into copy.ini
  dd if="$1" of=copy.new bs=1M conv=fsync status=none
  mv copy.new copy.ini
  sync .
}
fresh() { cp "$1" work.ini; }
kovra() { "$kovra" /! "$@" >/dev/null 2>&1 || true; }
# The same under wine; the Windows floor of a safe rewrite: FlushFileBuffers, then MoveFileEx.
win_kovra() { WINETEMP="Z:${TEMP//\//\\}" wine "$win_kovra_exe" /! "$@" </dev/null >/dev/null 2>&1 || true; }
win_copy() { wine "$win_copy_exe" "$1" copy.ini </dev/null >/dev/null 2>&1; }

# seconds_of FUNCTION ARGS...: runs it once; prints its wall time in microseconds.
micros_of() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@"
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}
# peak_kb CMD...: the peak memory of one run of CMD, in KB.
peak_kb() {
  /usr/bin/time -f "%M" -o rss.txt "$@" >/dev/null 2>&1 || true
  tail -n1 rss.txt
}
# median FILE: the median of the numbers of FILE, one a line.
median() { sort -g "$1" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# A pair is a run and its reference, timed back to back in every round; the order alternates
# between rounds so that neither side always meets a disk the other has just filled.
pairs=()
pair() { pairs+=("$1|$2|$3|$4|$5"); } # NAME SETUP_A RUN_A SETUP_B RUN_B (shell code)
# timed NAME SETUP RUN: one timed run; appends its microseconds to NAME.us.
timed() {
  eval "$2"
  sync
  micros_of eval "$3" >>"$1.us"
}
run_pairs() {
  local round p name sa ra sb rb us_a us_b
  for p in "${pairs[@]}"; do
    IFS='|' read -r name _ _ _ _ <<<"$p"
    rm -f "$name".{a,b,ratio}.us
  done
  for ((round = 0; round < reps; round++)); do
    for p in "${pairs[@]}"; do
      IFS='|' read -r name sa ra sb rb <<<"$p"
      if ((round % 2 == 0)); then
        timed "$name.a" "$sa" "$ra"
        timed "$name.b" "$sb" "$rb"
      else
        timed "$name.b" "$sb" "$rb"
        timed "$name.a" "$sa" "$ra"
      fi
      us_a=$(tail -n1 "$name.a.us")
      us_b=$(tail -n1 "$name.b.us")
      awk -v a="$us_a" -v b="$us_b" 'BEGIN {printf "%.4f\n", (b > 0 ? a / b : 0)}' >>"$name.ratio.us"
    done
  done
  pairs=()
}
ms() { awk -v u="$(median "$1.us")" 'BEGIN {printf "%.1f", u / 1000}'; }
ratio_of() { median "$1.ratio.us"; }

# Loops of small runs: a round's time is that of COUNT runs.
small_edit() { for ((i = 0; i < 20; i++)); do fresh small.ini; sync work.ini; kovra work.ini small.cmd; done; }
small_copy() { for ((i = 0; i < 20; i++)); do cp small.ini copy.ini; sync copy.ini; durable_copy small.ini; done; }
bare_starts() { for ((i = 0; i < icm_lines; i++)); do /bin/true; done; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average: $load_before; $(nproc) cores usable; $reps rounds, medians"

for n in "${sizes[@]}"; do
  pair "one_$n" "fresh ini$n.ini" "kovra work.ini one$n.cmd" \
    "cp ini$n.ini copy.ini" "durable_copy ini$n.ini"
done
pair all "fresh ini$big.ini" "kovra work.ini all$big.cmd" \
  "fresh ini$big.ini" "kovra work.ini one$big.cmd"
pair dry "fresh ini$big.ini" "kovra --dry-run work.ini one$big.cmd" \
  "fresh ini$big.ini" "kovra work.ini one$big.cmd"
pair utf16 "fresh utf16_$mid.ini" "kovra work.ini one$mid.cmd" \
  "fresh utf8_$mid.ini" "kovra work.ini one$mid.cmd"
pair s "fresh ini$big.ini" "kovra work.ini s$big.cmd" "" "cp ini$big.ini copy.ini"
pair sed "fresh ini$big.ini" "sed -i '/^\[$section\]/,/^\[/s/^Key03=.*/Key03=new/' work.ini" \
  "fresh ini$big.ini" "kovra work.ini one$big.cmd"
pair small ":" "small_edit" ":" "small_copy"
pair icm "fresh small.ini" "kovra /c batch.icm" ":" "bare_starts"
pair icm_empty "fresh small.ini" "kovra /c empty.icm" ":" "/bin/true"
if [ "$BENCH_WINDOWS" = 1 ]; then
  pair win "fresh ini$big.ini" "win_kovra work.ini one$big.cmd" \
    "cp ini$big.ini copy.ini" "win_copy ini$big.ini"
fi
if [ "$BENCH_GIGABYTE" = 1 ]; then
  pair one_$huge "fresh ini$huge.ini" "kovra work.ini one$huge.cmd" \
    "cp ini$huge.ini copy.ini" "durable_copy ini$huge.ini"
fi
run_pairs

# Peak memory, each run once more under /usr/bin/time.
fresh "ini$big.ini"
kb_one=$(peak_kb "$kovra" /! work.ini "one$big.cmd")
grep -qx "Key03=new" work.ini || { echo "kovra16 made no edit"; exit 1; }
fresh "ini$big.ini"
kb_all=$(peak_kb "$kovra" /! work.ini "all$big.cmd")
cp work.ini all.out
fresh "ini$big.ini"
kb_dry=$(peak_kb "$kovra" /! --dry-run work.ini "one$big.cmd")
kb_dry_all=$(peak_kb "$kovra" /! --dry-run work.ini "all$big.cmd")
cmp -s work.ini "ini$big.ini" || { echo "--dry-run changed the file"; exit 1; }
# The preview of the 10,000 commands: a hunk per changed region, as diff -u cuts them.
"$kovra" /! --dry-run work.ini "all$big.cmd" >dry.diff 2>/dev/null || true
hunks=$(grep -c '^@@' dry.diff || true)
diff_hunks=$(diff -U3 "ini$big.ini" all.out | grep -c '^@@' || true)
if [ "$BENCH_WINDOWS" = 1 ]; then
  fresh "ini$big.ini"
  win_kovra work.ini "one$big.cmd"
  grep -q "^Key03=new" work.ini || { echo "kovra16.exe made no edit"; exit 1; }
fi
rm -f S.TXT
kovra work.ini "s$big.cmd"
grep -q "FS" S.TXT || { echo "the S line found no value"; exit 1; }

# crudini once (it takes long), after the others, so that its gigabytes disturb no other run.
[ -f "ini$crudini_lines.ini" ] || gen ini "$crudini_lines" "ini$crudini_lines.ini"
[ -f "one$crudini_lines.cmd" ] || gen one "$crudini_lines" "one$crudini_lines.cmd"
fresh "ini$crudini_lines.ini"
sync
crudini_us=$(micros_of crudini --set work.ini "$(gen section "$crudini_lines")" Key03 new)
grep -q "^Key03 *= *new" work.ini || { echo "crudini made no edit"; exit 1; }
pair crudini_file "fresh ini$crudini_lines.ini" "kovra work.ini one$crudini_lines.cmd" ":" ":"
reps_saved=$reps
reps=3
run_pairs
reps=$reps_saved
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
rm -f work.ini copy.ini copy.new rss.txt S.TXT all.out dry.diff

# ---- Report
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.0f", b / 1e6}'; }
row() { printf '%-58s %10s %10s\n' "$1" "$2" "${3:-}"; }
echo
row "run (the $(mb "ini$big.ini") MB file of $big lines unless said)" "ms" "peak KB"
for n in "${sizes[@]}"; do row "kovra16, 1 command, $n lines" "$(ms one_$n.a)"; done
row "kovra16, 1 command" "$(ms one_$big.a)" "$kb_one"
row "kovra16, 10,000 commands" "$(ms all.a)" "$kb_all"
row "kovra16 --dry-run, 1 command" "$(ms dry.a)" "$kb_dry"
row "kovra16 --dry-run, 10,000 commands ($hunks hunks; diff -u: $diff_hunks)" "" "$kb_dry_all"
row "kovra16, one S line (reads to the end)" "$(ms s.a)"
row "kovra16, 1 command, $(mb "utf16_$mid.ini") MB of UTF-16 LE" "$(ms utf16.a)"
row "kovra16, 1 command, the same text in UTF-8 with a mark" "$(ms utf16.b)"
row "durable copy (dd conv=fsync, mv, sync of the directory)" "$(ms one_$big.b)"
row "cp (no flush)" "$(ms s.b)"
row "sed -i, one key of one section" "$(ms sed.a)"
row "WIN.INI fixture ($(stat -c %s small.ini) bytes), 20 edits" "$(ms small.a)"
row "WIN.INI fixture, 20 durable copies" "$(ms small.b)"
row "ICM batch of $icm_lines lines that change nothing" "$(ms icm.a)"
row "ICM batch of no line" "$(ms icm_empty.a)"
row "$icm_lines bare process starts (/bin/true)" "$(ms icm.b)"
if [ "$BENCH_GIGABYTE" = 1 ]; then
  row "kovra16, 1 command, the $(mb "ini$huge.ini") MB file of $huge lines" "$(ms one_$huge.a)"
  row "durable copy of it" "$(ms one_$huge.b)"
fi
if [ "$BENCH_WINDOWS" = 1 ]; then
  row "kovra16.exe under wine, 1 command" "$(ms win.a)"
  row "durable copy under wine (FlushFileBuffers, MoveFileEx)" "$(ms win.b)"
fi
row "crudini --set, $crudini_lines lines, once" \
  "$(awk -v u="$crudini_us" 'BEGIN {printf "%.1f", u / 1000}')"
row "kovra16, 1 command, the same file" "$(ms crudini_file.a)"

failed=0
# target NAME VALUE OP LIMIT: VALUE must be OP (<=, < or >=) LIMIT.
target() {
  local verdict
  verdict=$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN {
    ok = (op == "<=") ? v <= l : (op == "<") ? v < l : v >= l
    print ok ? "met" : "MISSED" }')
  [ "$verdict" = met ] || failed=1
  printf '%-58s %8.2f  %-2s %-5s %s\n' "$1" "$2" "$3" "$4" "$verdict"
}
div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", (b > 0 ? a / b : 0)}'; }
echo
echo "targets (medians of the rounds' ratios)"
target "1 command / durable copy, 100 MB" "$(ratio_of one_$big)" "<=" 1.3
if [ "$BENCH_GIGABYTE" = 1 ]; then
  target "1 command / durable copy, 1 GB" "$(ratio_of one_$huge)" "<=" 1.3
else
  echo "1 command / durable copy, 1 GB: not measured (BENCH_GIGABYTE=0, or less than 3 GB free)"
fi
target "10,000 commands / 1 command" "$(ratio_of all)" "<=" 1.2
target "--dry-run / the real run, 1 command" "$(ratio_of dry)" "<=" 1.5
target "UTF-16 LE / the same text in UTF-8, 1 command" "$(ratio_of utf16)" "<=" 1.5
target "peak memory of --dry-run, 1 command, MiB" "$(div "$kb_dry" 1024)" "<=" 32
target "peak memory of --dry-run, 10,000 commands, MiB" "$(div "$kb_dry_all" 1024)" "<=" 32
target "hunks of --dry-run / diff -u's, 10,000 commands" "$(div "$hunks" "$diff_hunks")" ">=" 0.9
target "small edit of WIN.INI / its durable copy" "$(ratio_of small)" "<=" 1.3
target "ICM line that changes nothing / bare process start" "$(ratio_of icm)" "<=" 0.2
if [ "$BENCH_WINDOWS" = 1 ]; then
  target "Windows under wine: 1 command / durable copy, 100 MB" "$(ratio_of win)" "<=" 1.5
else
  echo "Windows under wine: not measured (BENCH_WINDOWS=0, or no wine or mingw-w64)"
fi
# Those of the first round still hold.
target "1 command / durable copy, 100 MB (first round)" "$(ratio_of one_$big)" "<=" 2
target "2,000,000 lines / 200,000 lines, 1 command" \
  "$(div "$(median one_$big.a.us)" "$(median one_200000.a.us)")" "<=" 11
target "peak memory of 10,000 commands, MB" "$(div "$kb_all" 976.5625)" "<=" 16
target "1 command / sed's one-key edit" "$(div 1 "$(ratio_of sed)")" "<" 1
target "crudini --set / 1 command, the same file" \
  "$(div "$crudini_us" "$(median crudini_file.a.us)")" ">=" 100
echo
echo "for reference"
printf '%-58s %8.2f\n' "200,000 lines / 20,000 lines, 1 command" \
  "$(div "$(median one_200000.a.us)" "$(median one_20000.a.us)")"
printf '%-58s %8.2f\n' "one S line / cp" "$(ratio_of s)"
echo "load average before: $load_before; after: $load_after"
exit $failed
