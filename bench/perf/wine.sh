#!/usr/bin/env bash
# jumelor-cli.exe under Wine against the Linux jumelor-cli under a Windows-1252 locale, on the data sets
# of the performance suite: both must write the same bytes, and the Windows program should take at most
# 1.5 times the Linux one's wall time, Wine's start-up included. The peak memory of each (its largest
# resident set, by /usr/bin/time; under Wine the Windows process's, Wine's own libraries included) beside.
#
#   bash bench/perf/wine.sh [SCALE...]        default scales: 100000 1000000
#
# Environment: JUMELOR_PERF_DATA  where data sets are generated and kept (default /tmp/jumelor-perf,
#                                 shared with bench/perf/run.sh)
#              JUMELOR_PERF_RUNS  timed runs per program and scale, the median is kept (default 3)
#              JUMELOR_PERF_NICE  niceness of the timed runs, e.g. -10 (as root)
#              JUMELOR_PERF_CLI, JUMELOR_PERF_EXE  the two programs to measure instead of the builds' (another
#                                 commit's, to compare; their field-name files beside them)
# Writes bench/perf/results/wine.md (the table of docs/performance.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source bench/perf/datasets.sh
scales=("$@")
[ ${#scales[@]} -eq 0 ] && scales=(100000 1000000)
data=${JUMELOR_PERF_DATA:-/tmp/jumelor-perf}
runs=${JUMELOR_PERF_RUNS:-3}
seed=1
mkdir -p "$data" "$root/bench/perf/results"

echo "Construction (build-perf/, build-windows/)..." >&2
cmake --preset build-perf >/dev/null
cmake --build --preset build-perf -j2 --target jumelor-cli jumelor-gen >/dev/null
bash tools/build-windows.sh --target jumelor-cli >/dev/null
cli=${JUMELOR_PERF_CLI:-$root/build-perf/cli/jumelor-cli}
exe=${JUMELOR_PERF_EXE:-$root/build-windows/cli/jumelor-cli.exe}
gen=$root/build-perf/bench/jumelor-gen

# Linux in Windows-1252: a locale compiled for the purpose.
locales=$data/locales
[ -d "$locales/fr_FR.CP1252" ] || { mkdir -p "$locales"; localedef -c -i fr_FR -f CP1252 "$locales/fr_FR.CP1252" >/dev/null 2>&1 || true; }
[ -d "$locales/fr_FR.CP1252" ] || { echo "localedef -i fr_FR -f CP1252 failed" >&2; exit 1; }

# Wine in Windows-1252 (fr_FR.UTF-8), its server and services up before any timing.
export WINEDEBUG=-all WINEPREFIX=$root/build-windows/wine/fr_FR.UTF-8
unset DISPLAY
mkdir -p "$WINEPREFIX"
# Already running (from an earlier run in this prefix) is as good as started.
LC_ALL=fr_FR.UTF-8 wineserver -p </dev/null >/dev/null 2>&1 || true
LC_ALL=fr_FR.UTF-8 wineboot -i </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

priority=()
[ -n "${JUMELOR_PERF_NICE:-}" ] && priority=(nice -n "$JUMELOR_PERF_NICE")

# Wall seconds and peak MiB of one run, on one line; fails if the run fails.
wall() {
  local start end peak
  rm -f "$1"
  sync
  shift
  start=$(date +%s.%N)
  "${priority[@]}" /usr/bin/time -f '%M' -o "$data/peak.txt" "$@" </dev/null >/dev/null 2>"$data/stderr.txt" ||
    { cat "$data/stderr.txt" >&2; return 1; }
  end=$(date +%s.%N)
  peak=$(tail -n 1 "$data/peak.txt")
  awk -v a="$start" -v b="$end" -v k="$peak" 'BEGIN { printf "%.2f %d\n", b - a, k / 1024 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

md=$root/bench/perf/results/wine.md
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for n in "${scales[@]}"; do
  dir=$(dataset "$n")
  ent=$dir/ENT-Identifiants-0350012.csv
  exp=$dir/EXP_ELEVE.txt
  linux_out=$data/fusion_linux.csv
  wine_out=$data/fusion_wine.csv
  linux_times=() wine_times=()
  echo "$n élèves : jumelor-cli (Linux, Windows-1252) et jumelor-cli.exe (Wine), $runs passages chacun..." >&2
  linux_run() { linux_times+=("$(wall "$linux_out" env LOCPATH="$locales" LC_ALL=fr_FR.CP1252 "$cli" eleves --ent "$ent" --eleves "$exp" --sortie "$linux_out")"); }
  wine_run() { wine_times+=("$(wall "$wine_out" env LC_ALL=fr_FR.UTF-8 wine "$exe" eleves --ent "Z:$ent" --eleves "Z:$exp" --sortie "Z:$wine_out")"); }
  for ((i = 0; i < runs; i++)); do
    # Each goes first every other round: a run right after another big one is slower on this kind of
    # machine, whichever it is.
    if ((i % 2 == 0)); then linux_run; wine_run; else wine_run; linux_run; fi
  done
  cmp -s "$linux_out" "$wine_out" || { echo "ÉCART : jumelor-cli.exe n'écrit pas les mêmes octets ($n élèves)" >&2; exit 1; }
  l=$(printf '%s\n' "${linux_times[@]}" | cut -d' ' -f1 | median)
  w=$(printf '%s\n' "${wine_times[@]}" | cut -d' ' -f1 | median)
  lp=$(printf '%s\n' "${linux_times[@]}" | cut -d' ' -f2 | median)
  wp=$(printf '%s\n' "${wine_times[@]}" | cut -d' ' -f2 | median)
  lt=$(printf '%s\n' "${linux_times[@]}" | cut -d' ' -f1 | tr '\n' ' ')
  wt=$(printf '%s\n' "${wine_times[@]}" | cut -d' ' -f1 | tr '\n' ' ')
  ratio=$(awk -v l="$l" -v w="$w" 'BEGIN { printf "%.2f", w / l }')
  echo "$n élèves : Linux $l s ($lp Mio), Wine $w s ($wp Mio), rapport $ratio (passages : Linux $lt; Wine $wt)" >&2
  rows+=("| $n | $l | $w | $ratio | $lp | $wp | ${lt% } | ${wt% } |")
done
rm -f "$data/fusion_linux.csv" "$data/fusion_wine.csv" "$data/stderr.txt" "$data/peak.txt"

{
  echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(uname -sr), $(wine --version 2>/dev/null); $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'); load average $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end. Median of $runs runs by wall time, Linux and Wine runs alternated, each first every other round.${JUMELOR_PERF_NICE:+ Timed runs at niceness $JUMELOR_PERF_NICE.} Same bytes written by both at every scale."
  echo
  echo "| students | Linux jumelor-cli, Windows-1252 (s) | jumelor-cli.exe under Wine (s) | Wine / Linux | Linux peak (MiB) | Wine peak (MiB) | Linux runs (s) | Wine runs (s) |"
  echo "|---:|---:|---:|---:|---:|---:|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$md"
cat "$md"
