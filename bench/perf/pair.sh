#!/usr/bin/env bash
# Two jumelor-cli programs side by side (another commit's and this build's, say), run after run with the
# floor between them on the data sets of the performance suite, so that all three meet the same moments
# of a shared machine: the medians of each, the ratio of the second to the first two rounds at a time
# (each first in one of them), and the same bytes written by both. A single suite run of each program,
# minutes apart, moves more with the machine than the programs differ.
#
#   bash bench/perf/pair.sh BEFORE AFTER [SCALE...]     default scales: 100000 1000000
#
# BEFORE and AFTER are jumelor-cli programs, each with its field-name files beside it.
# Environment: JUMELOR_PERF_DATA  where data sets are generated and kept (default /tmp/jumelor-perf)
#              JUMELOR_PERF_RUNS  runs of each (default 7)
#              JUMELOR_PERF_NICE  niceness of the timed runs, e.g. -10 (as root)
#              JUMELOR_PERF_RAPPORT  "1": both with --rapport, on the data where 2 % of the students
#                                  are missed
# Writes bench/perf/results/pair.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
[ $# -ge 2 ] || { echo "usage: bash bench/perf/pair.sh BEFORE AFTER [SCALE...]" >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
source bench/perf/datasets.sh
scales=("$@")
[ ${#scales[@]} -eq 0 ] && scales=(100000 1000000)
data=${JUMELOR_PERF_DATA:-/tmp/jumelor-perf}
runs=${JUMELOR_PERF_RUNS:-7}
report=${JUMELOR_PERF_RAPPORT:-}
seed=1
mkdir -p "$data" "$root/bench/perf/results"

echo "Construction (build-perf/)..." >&2
cmake --preset build-perf >/dev/null
cmake --build --preset build-perf -j"$(nproc)" --target jumelor-gen jumelor-floor jumelor-timed >/dev/null
gen=$root/build-perf/bench/jumelor-gen
floor=$root/build-perf/bench/jumelor-floor
timed=$root/build-perf/bench/jumelor-timed
export LC_ALL=C.UTF-8
priority=()
[ -n "${JUMELOR_PERF_NICE:-}" ] && priority=(nice -n "$JUMELOR_PERF_NICE")
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# Prints "wall_s cpu_s peak_kb" of one run of a program on the set, from no earlier output.
run() {  # program ent export out
  local extra=()
  [ -n "$report" ] && extra=(--rapport "$4.rapport.csv")
  rm -f "$4" "$4.rapport.csv"
  sync
  "${priority[@]}" "$timed" "$1" eleves --ent "$2" --eleves "$3" --sortie "$4" "${extra[@]}"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rows=()
for n in "${scales[@]}"; do
  if [ -n "$report" ]; then dir=$(dataset "$n" --manques 2); else dir=$(dataset "$n"); fi
  ent=$dir/ENT-Identifiants-0350012.csv
  exp=$dir/EXP_ELEVE.txt
  echo "$n élèves : $runs passages de chacun, en alternance avec le plancher..." >&2
  a_out=$data/pair_avant.csv b_out=$data/pair_apres.csv
  "$before" eleves --ent "$ent" --eleves "$exp" --sortie "$a_out" 2>/dev/null
  size=$(stat -c %s "$a_out")
  walls_a=() walls_b=() peaks_a=() peaks_b=() floors=() ratios=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$data/pair_plancher.csv"
    sync
    read -r f _ _ < <("${priority[@]}" "$timed" "$floor" "$data/pair_plancher.csv" "$size" "$ent" "$exp")
    # Each goes first every other round: a run right after another big one is slower on this kind of
    # machine (its freshly freed memory comes back dearer), whichever program it is.
    if ((i % 2 == 0)); then
      read -r wa _ pa < <(run "$before" "$ent" "$exp" "$a_out")
      read -r wb _ pb < <(run "$after" "$ent" "$exp" "$b_out")
    else
      read -r wb _ pb < <(run "$after" "$ent" "$exp" "$b_out")
      read -r wa _ pa < <(run "$before" "$ent" "$exp" "$a_out")
    fi
    floors+=("$f") walls_a+=("$wa") walls_b+=("$wb") peaks_a+=("$pa") peaks_b+=("$pb")
    ratios+=("$(awk -v a="$wa" -v b="$wb" 'BEGIN { printf "%.3f", b / a }')")
  done
  cmp -s "$a_out" "$b_out" || { echo "ÉCART : les deux programmes n'écrivent pas les mêmes octets ($n élèves)" >&2; exit 1; }
  if [ -n "$report" ]; then
    cmp -s "$a_out.rapport.csv" "$b_out.rapport.csv" || { echo "ÉCART : les deux rapports diffèrent ($n élèves)" >&2; exit 1; }
  fi
  fl=$(printf '%s\n' "${floors[@]}" | median)
  wa=$(printf '%s\n' "${walls_a[@]}" | median)
  wb=$(printf '%s\n' "${walls_b[@]}" | median)
  pa=$(printf '%s\n' "${peaks_a[@]}" | median)
  pb=$(printf '%s\n' "${peaks_b[@]}" | median)
  # The ratio of a round where one went first, times that of the next where the other did, square
  # root: what the order adds cancels out.
  pairs=()
  for ((i = 0; i + 1 < ${#ratios[@]}; i += 2)); do
    pairs+=("$(awk -v x="${ratios[i]}" -v y="${ratios[i + 1]}" 'BEGIN { printf "%.3f", sqrt(x * y) }')")
  done
  [ ${#pairs[@]} -eq 0 ] && pairs=("${ratios[@]}")
  r=$(printf '%s\n' "${pairs[@]}" | median)
  rows+=("$(awk -v n="$n" -v fl="$fl" -v wa="$wa" -v wb="$wb" -v pa="$pa" -v pb="$pb" -v r="$r" 'BEGIN {
    printf "| %d | %.3f | %.3f (%.1f) | %.3f (%.1f) | %.2f | %.0f | %.0f |", n, fl, wa, wa / fl, wb, wb / fl, r, pa / 1024, pb / 1024 }')")
  rm -f "$a_out" "$b_out" "$a_out.rapport.csv" "$b_out.rapport.csv" "$data/pair_plancher.csv"
done

md=$root/bench/perf/results/pair.md
{
  echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(uname -sr); $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'); load average $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end. Before: $before; after: $after.${report:+ Both with --rapport, 2 % of the students missed.} Medians of $runs runs of each, the floor, then before and after in turns, each first every other round.${JUMELOR_PERF_NICE:+ Timed runs at niceness $JUMELOR_PERF_NICE.} Same bytes written by both."
  echo
  echo "| students | floor (s) | before: wall (s, / floor) | after: wall (s, / floor) | after / before, two rounds at a time | before: peak (MiB) | after: peak (MiB) |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  printf '%s\n' "${rows[@]}"
} >"$md"
cat "$md"
