#!/usr/bin/env bash
# End-to-end performance of jumelor-cli: load + merge + write of the student merge on generated data at
# growing scales, wall time and peak memory (GNU time), beside the literal nested scan where it finishes
# and beside the machine's floor for the same files: jumelor-floor reads both inputs and writes and
# flushes an output of the merged file's size, computing nothing; its runs alternate with jumelor-cli's,
# so that both meet the same load on the machine.
# Every output is also checked: the literal scan must write the same bytes, and at the small scales the
# independent Python reference too.
#
#   bash bench/perf/run.sh [SCALE...]        default scales: 1000 10000 100000 1000000
#
# Environment: JUMELOR_PERF_DATA  where data sets are generated and kept (default /tmp/jumelor-perf)
#              JUMELOR_PERF_RUNS  timed runs per scale, the median is kept (default 3)
#              JUMELOR_LITERAL_BUDGET  seconds the literal scan may be expected to take (default 60)
#              JUMELOR_PERF_BUILD  build folder (default build-perf/)
#              JUMELOR_PERF_NICE   niceness of the timed runs, e.g. -10 (as root) so that wall time on a
#                                  machine shared with other work approaches that of an idle one
#              JUMELOR_PERF_RAPPORT  scales of the review-list measurement, "100000 1000000" by default
#                                  ("0": none): the same merge with and without --rapport, on data where
#                                  2 % of the students are missed (jumelor-gen --manques 2)
#              JUMELOR_PERF_PROCHES  scales of the review list's scoring, "100000" by default ("0": none):
#                                  on data whose ENT gives the birth dates (jumelor-gen --naissances), about
#                                  480 matched students get their names altered by one near miss each
#                                  (bench/perf/near_score.py), and the list's first proposal for each is
#                                  scored, with the ENT's birth dates configured and without them
#              JUMELOR_PERF_ONLY   "rapport": only the review-list measurement; "proches": only the scoring
#              JUMELOR_PERF_CLI    the jumelor-cli to measure instead of the build's (another commit's, to
#                                  compare; its field-name files beside it)
# Writes bench/perf/results/: endtoend.csv, endtoend.md (the table of docs/performance.md), endtoend.png,
# rapport.csv, rapport.md for the review list, and proches.md for its scoring.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source bench/perf/datasets.sh
scales=("$@")
[ ${#scales[@]} -eq 0 ] && scales=(1000 10000 100000 1000000)
data=${JUMELOR_PERF_DATA:-/tmp/jumelor-perf}
runs=${JUMELOR_PERF_RUNS:-3}
budget=${JUMELOR_LITERAL_BUDGET:-60}
seed=1
build=${JUMELOR_PERF_BUILD:-$root/build-perf}
out=$root/bench/perf/results
mkdir -p "$data" "$out"

# The build users get (tools/build.sh): RelWithDebInfo.
echo "Construction ($build)..." >&2
targets=(--target jumelor-cli jumelor-literal jumelor-gen jumelor-floor jumelor-timed)
if [ "$build" = "$root/build-perf" ]; then
  cmake --preset build-perf >/dev/null
  cmake --build --preset build-perf -j"$(nproc)" "${targets[@]}" >/dev/null
else
  # Another folder (another commit's tree, say), built as the preset builds.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUMELOR_GUI=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" "${targets[@]}" >/dev/null
fi
cli=${JUMELOR_PERF_CLI:-$build/cli/jumelor-cli}
floor=$build/bench/jumelor-floor
timed=$build/bench/jumelor-timed
literal=$build/bench/jumelor-literal
gen=$build/bench/jumelor-gen
export LC_ALL=C.UTF-8
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

priority=()
[ -n "${JUMELOR_PERF_NICE:-}" ] && priority=(nice -n "$JUMELOR_PERF_NICE")

# Prints "wall_s cpu_s peak_kb" for one run of the command; fails if the command fails. The wall time
# is to the microsecond (GNU time gives hundredths, and the floor of 100,000 students is some 0.03 s).
measure() {
  "${priority[@]}" "$timed" "$@"
}

# Median of the runs by wall time, with the largest peak memory seen.
median() {
  local peak
  peak=$(printf '%s\n' "$@" | awk 'BEGIN { m = 0 } { if ($3 > m) m = $3 } END { print m }')
  printf '%s\n' "$@" | sort -n | awk -v n="$#" -v p="$peak" 'NR == int((n + 1) / 2) { print $1, $2, p }'
}

# jumelor-cli and the floor, run after run, each from the same state: no earlier output to replace,
# nothing of it left to flush to disk. Prints the medians: "wall cpu peak floor_wall".
paired_runs() {  # ent export
  local cli_lines=() floor_lines=() i size
  rm -f "$data/fusion.csv"
  "$cli" eleves --ent "$1" --eleves "$2" --sortie "$data/fusion.csv" 2>/dev/null
  size=$(stat -c %s "$data/fusion.csv")
  for ((i = 0; i < runs; i++)); do
    rm -f "$data/fusion.csv" "$data/plancher.csv"
    sync
    floor_lines+=("$(measure "$floor" "$data/plancher.csv" "$size" "$1" "$2")")
    rm -f "$data/plancher.csv"
    sync
    cli_lines+=("$(measure "$cli" eleves --ent "$1" --eleves "$2" --sortie "$data/fusion.csv")")
  done
  local wall cpu peak fwall
  read -r wall cpu peak < <(median "${cli_lines[@]}")
  read -r fwall _ _ < <(median "${floor_lines[@]}")
  echo "$wall $cpu $peak $fwall"
}

only=${JUMELOR_PERF_ONLY:-}
if [ -z "$only" ]; then
csv=$out/endtoend.csv
echo "students,ent_accounts,input_bytes,wall_s,cpu_s,peak_kb,literal_wall_s,literal_peak_kb,checked,floor_s" > "$csv"
last_literal=""
last_scale=""
for n in "${scales[@]}"; do
  dir=$(dataset "$n")
  ent=$dir/ENT-Identifiants-0350012.csv
  exp=$dir/EXP_ELEVE.txt
  bytes=$(( $(stat -c %s "$ent") + $(stat -c %s "$exp") ))
  accounts=$(( $(wc -l < "$ent") - 1 ))

  echo "jumelor-cli, $n élèves ($runs passages)..." >&2
  read -r wall cpu peak fwall < <(paired_runs "$ent" "$exp")

  checked=""
  lwall=""
  lpeak=""
  # The literal scan grows with the square of the scale: run it only where it should finish in budget.
  run_literal=yes
  if [ -n "$last_literal" ]; then
    run_literal=$(awk -v t="$last_literal" -v a="$last_scale" -v b="$n" -v B="$budget" \
      'BEGIN { print (t * (b / a) * (b / a) <= B) ? "yes" : "no" }')
  fi
  if [ "$run_literal" = yes ]; then
    echo "scan littéral, $n élèves..." >&2
    read -r lwall _ lpeak < <(measure "$literal" eleves "$ent" "$exp" "$data/fusion_litterale.csv")
    cmp -s "$data/fusion.csv" "$data/fusion_litterale.csv" || { echo "ÉCART : le scan littéral n'écrit pas les mêmes octets ($n élèves)" >&2; exit 1; }
    checked="literal"
    last_literal=$lwall
    last_scale=$n
  fi
  if [ "$n" -le 10000 ] && command -v python3 >/dev/null; then
    python3 bench/perf/reference_merge.py eleves "$ent" "$exp" "$data/fusion_python.csv"
    cmp -s "$data/fusion.csv" "$data/fusion_python.csv" || { echo "ÉCART avec la référence Python ($n élèves)" >&2; exit 1; }
    checked="${checked:+$checked+}python"
  fi
  echo "$n,$accounts,$bytes,$wall,$cpu,$peak,$lwall,$lpeak,$checked,$fwall" >> "$csv"
done
rm -f "$data/fusion.csv" "$data/fusion_litterale.csv" "$data/fusion_python.csv" "$data/plancher.csv" "$data/time.txt"

# The table, with the machine it ran on.
md=$out/endtoend.md
{
  cpu_model=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
  mem_gb=$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
  echo "Machine: $cpu_model, $(nproc) cores, $mem_gb GiB, $(uname -sr); $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD -- text load merge app cli 2>/dev/null || echo ' with uncommitted changes to the core'); load average $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end (other work shares the machine: a single-threaded run gets a core only when the load stays under 2). Median of $runs runs by wall time; CPU is user + system time of that run; the floor is the median of as many runs of jumelor-floor, alternating with them (both inputs read, an output of the merged file's size written and flushed).${JUMELOR_PERF_NICE:+ Timed runs at niceness $JUMELOR_PERF_NICE.}"
  echo
  echo "| students | ENT accounts | input (MB) | wall (s) | floor (s) | wall / floor | CPU (s) | CPU µs per student | peak memory (MB) | memory / input | literal scan (s) | literal / jumelor-cli | outputs checked against |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
  tail -n +2 "$csv" | awk -F, '{
    mb = $3 / 1e6; peak = $6 / 1024
    lit = ($7 == "") ? "not run" : sprintf("%.2f", $7)
    ratio = ($7 == "") ? "" : sprintf("%.0f x", $7 / ($4 > 0.005 ? $4 : 0.005))
    chk = ($9 == "") ? "" : $9; gsub(/\+/, ", ", chk); gsub(/literal/, "literal scan", chk); gsub(/python/, "Python reference", chk)
    floor = ($10 > 0.005 ? $10 : 0.005)
    printf "| %d | %d | %.1f | %.3f | %.3f | %.1f | %.2f | %.1f | %.0f | %.2f | %s | %s | %s |\n", $1, $2, mb, $4, $10, $4 / floor, $5, $5 * 1e6 / $1, peak, ($6 * 1024) / $3, lit, ratio, chk
  }'
} > "$md"

gnuplot <<EOF
set terminal pngcairo size 1000,420 font "sans,10"
set output "$out/endtoend.png"
set datafile separator ","
set multiplot layout 1,2 title "jumelor-cli eleves, end to end (load + merge + write)"
set logscale xy
set key top left
set grid
set xlabel "students"
set ylabel "wall time (s)"
set format x "10^{%L}"
plot "$csv" every ::1 using 1:4 with linespoints lw 2 pt 7 title "jumelor-cli (indexed)", \
     "$csv" every ::1 using 1:10 with linespoints lw 2 pt 9 title "floor: inputs read, output written", \
     "$csv" every ::1 using 1:(\$7 > 0 ? \$7 : 1/0) with linespoints lw 2 pt 5 title "literal nested scan", \
     "$csv" every ::1 using 1:(\$1 * 6e-6) with lines dt 2 lc rgb "gray" title "linear: 6 µs per student"
set ylabel "peak memory (MB)"
plot "$csv" every ::1 using 1:(\$6 / 1024) with linespoints lw 2 pt 7 title "peak memory", \
     "$csv" every ::1 using 1:(\$3 / 1e6) with linespoints lw 2 pt 4 title "input size (MB)", \
     "$csv" every ::1 using 1:(3 * \$3 / 1e6) with lines dt 2 lc rgb "gray" title "3 x input"
unset multiplot
EOF

cat "$md"
# The targets, stated plainly.
awk -F, 'NR > 1 && $1 == 100000 { printf "100000 students: %.3f s wall, %.1f times the floor of %.3f s (target < 5), peak %.2f x input\n", $4, $4 / $10, $10, $6 * 1024 / $3 }
         NR > 1 && $1 == 1000000 { printf "1000000 students: %.3f s wall, %.1f times the floor of %.3f s (target < 4), peak %.2f x input (target < 1.5)\n", $4, $4 / $10, $10, $6 * 1024 / $3 }' "$csv"
fi

# The review list: the same merge with and without --rapport, runs taken in turns so that both meet
# the same moments of a shared machine; 2 % of the students missed, half without an account, half
# with one whose names the ENT spells a little otherwise.
measured=()
rapport_scales=${JUMELOR_PERF_RAPPORT:-100000 1000000}
[ "$only" = proches ] && rapport_scales=0
for n in $rapport_scales; do
  [ "$n" -gt 0 ] || continue
  dir=$(dataset "$n" --manques 2)
  ent=$dir/ENT-Identifiants-0350012.csv
  exp=$dir/EXP_ELEVE.txt
  bytes=$(( $(stat -c %s "$ent") + $(stat -c %s "$exp") ))
  # What the list holds, from one run outside the timing.
  summary=$("$cli" eleves --ent "$ent" --eleves "$exp" --sortie "$data/fusion.csv" --rapport "$data/rapport.csv" 2>&1 >/dev/null)
  missed=$(sed -n 's/.*, \([0-9]*\) sans compte ENT.*/\1/p' <<<"$summary")
  near=$(sed -n 's/.* dont \([0-9]*\) avec un compte proche.*/\1/p' <<<"$summary")
  lines=$(( $(wc -l < "$data/rapport.csv") - 1 ))
  listbytes=$(stat -c %s "$data/rapport.csv")
  echo "jumelor-cli avec et sans --rapport, $n élèves ($runs passages chacun)..." >&2
  plain=() reviewed=()
  for ((i = 0; i < runs; i++)); do
    # Each goes first every other round: a run right after another big one is slower on this kind of
    # machine, whichever it is.
    for which in $( ((i % 2 == 0)) && echo "plain reviewed" || echo "reviewed plain"); do
      rm -f "$data/fusion.csv" "$data/rapport.csv"
      sync
      if [ "$which" = plain ]; then
        plain+=("$(measure "$cli" eleves --ent "$ent" --eleves "$exp" --sortie "$data/fusion.csv")")
      else
        reviewed+=("$(measure "$cli" eleves --ent "$ent" --eleves "$exp" --sortie "$data/fusion.csv" --rapport "$data/rapport.csv")")
      fi
    done
  done
  maxpeak() { printf '%s\n' "$@" | awk 'BEGIN { m = 0 } { if ($3 > m) m = $3 } END { print m }'; }
  read -r pwall pcpu _ < <(median "${plain[@]}")
  read -r rwall rcpu _ < <(median "${reviewed[@]}")
  ppeak=$(maxpeak "${plain[@]}")
  rpeak=$(maxpeak "${reviewed[@]}")
  measured+=("$n,$bytes,$missed,$near,$lines,$listbytes,$pwall,$pcpu,$ppeak,$rwall,$rcpu,$rpeak")
done
if [ ${#measured[@]} -gt 0 ]; then
  rcsv=$out/rapport.csv
  { echo "students,input_bytes,missed,near,list_lines,list_bytes,wall_s,cpu_s,peak_kb,rapport_wall_s,rapport_cpu_s,rapport_peak_kb"
    printf '%s\n' "${measured[@]}"; } > "$rcsv"
  {
    echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores; $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'); load average $(cut -d' ' -f1-3 /proc/loadavg) at the end. Median of $runs runs of each, taken in turns, each first every other round.${JUMELOR_PERF_NICE:+ Timed runs at niceness $JUMELOR_PERF_NICE.}"
    echo
    echo "| students | input (MB) | rows without an account | with a near account | list lines | list (MB) | wall without (s) | wall with (s) | added | CPU without (s) | CPU with (s) | peak without (MB) | peak with (MB) | peak / input |"
    echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    tail -n +2 "$rcsv" | awk -F, '{ printf "| %d | %.1f | %d (%.1f %%) | %d | %d | %.1f | %.2f | %.2f | %+.0f %% | %.2f | %.2f | %.0f | %.0f | %.2f |\n", $1, $2 / 1e6, $3, 100 * $3 / $1, $4, $5, $6 / 1e6, $7, $10, 100 * ($10 - $7) / $7, $8, $11, $9 / 1024, $12 / 1024, $12 * 1024 / $2 }'
  } > "$out/rapport.md"
  cat "$out/rapport.md"
  rm -f "$data/fusion.csv" "$data/rapport.csv" "$data/time.txt"
fi

# The review list's first proposals scored: near misses injected into matched students, whose true
# account is known, the list written with the ENT's birth dates configured (the field-name files beside
# the program) and without them (the same files but for the ENT's ninth line).
proches_scales=${JUMELOR_PERF_PROCHES:-100000}
[ "$only" = rapport ] && proches_scales=0
scored=()
for n in $proches_scales; do
  [ "$n" -gt 0 ] || continue
  dir=$(dataset "$n" --naissances)
  inj=$data/proches-$n
  [ -f "$inj/verite.csv" ] || python3 bench/perf/near_score.py injecter "$dir" "$inj"
  champs8=$data/champs-sans-naissance
  mkdir -p "$champs8"
  cp "$(dirname "$cli")"/noms_champs_pronote*.txt "$champs8/"
  head -n 8 "$(dirname "$cli")/noms_champs_ent.txt" > "$champs8/noms_champs_ent.txt"
  for with in oui non; do
    champs=$(dirname "$cli")
    [ "$with" = non ] && champs=$champs8
    "$cli" eleves --ent "$inj/ENT-Identifiants-0350012.csv" --eleves "$inj/EXP_ELEVE.txt" --sortie "$data/fusion.csv" \
      --rapport "$data/rapport-$with.csv" --champs "$champs" 2>/dev/null
    title="$n students, the ENT's birth dates $([ "$with" = oui ] && echo configured || echo not configured)"
    scored+=("$(python3 bench/perf/near_score.py noter "$inj" "$data/rapport-$with.csv" --titre "$title")")
  done
  rm -f "$data/fusion.csv" "$data/rapport-oui.csv" "$data/rapport-non.csv"
done
if [ ${#scored[@]} -gt 0 ]; then
  {
    echo "$(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')$([ -n "${JUMELOR_PERF_CLI:-}" ] && echo ", program $cli"); the review list's first proposal for each altered row."
    for t in "${scored[@]}"; do echo; echo "$t"; done
  } > "$out/proches.md"
  cat "$out/proches.md"
fi
