#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each of them: first on every kept reproducer of fuzz/regressions/<target>/, then fuzzing from
# the seeds (fuzz/seeds.sh) and the corpus grown by earlier runs (build-fuzz/corpus/<target>/).
#   bash tools/fuzz.sh --short   a few seconds per target (part of tools/test.sh)
#   bash tools/fuzz.sh --long    10 minutes per target; the summary goes to build-fuzz/fuzz-long.txt
#   bash tools/fuzz.sh --time N  N seconds per target
# A target that breaks a property or trips a sanitizer stops with its log; the input that did it is
# kept in build-fuzz/findings/<target>/ (replay: build-fuzz/fuzz/<target> FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---short}
case "$mode" in
  --short) seconds=8 ;;
  --long) seconds=600 ;;
  --time) seconds=${2:?--time needs a number of seconds} ;;
  *) echo "usage: bash tools/fuzz.sh --short|--long|--time N" >&2; exit 2 ;;
esac

targets=(fuzz_decode fuzz_lines fuzz_load_merge)
build=build-fuzz

cmake --preset build-fuzz >/dev/null
cmake --build --preset build-fuzz -j2 >"$build/fuzz-build.log" 2>&1 || { cat "$build/fuzz-build.log"; exit 1; }

# Scratch files of the targets go to a memory file system when there is one: writing them to disk
# per input would make fuzzing a hundred times slower.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base="$PWD/$build"
scratch="$scratch_base/jumelor-fuzz-$$"
seeds="$build/seeds"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$seeds"
bash fuzz/seeds.sh "$seeds"

summary="$build/fuzz-$([ "$mode" = --long ] && echo long || echo last).txt"
{
  echo "Fuzzing, $seconds s per target, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(clang++ --version | head -n1)"
  echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
} >"$summary"

failed=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  corpus="$build/corpus/$t"
  findings="$build/findings/$t/"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$build/logs" "$scratch"

  # Every kept reproducer first: each must now pass.
  shopt -s nullglob
  repro=(fuzz/regressions/"$t"/*)
  shopt -u nullglob
  if [ ${#repro[@]} -gt 0 ]; then
    if ! JUMELOR_FUZZ_SCRATCH="$scratch" "$bin" "${repro[@]}" >"$log" 2>&1; then
      echo "$t: a kept reproducer fails again" | tee -a "$summary"
      tail -n 40 "$log"
      failed=1
      continue
    fi
  fi

  status=0
  JUMELOR_FUZZ_SCRATCH="$scratch" "$bin" "$corpus" "$seeds/$t" \
    -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$findings" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | grep -o '[0-9]*' || echo '?')
  units=$(find "$corpus" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "$t: ok, $runs inputs ($speed/s), $cov edges covered, corpus $units inputs" | tee -a "$summary"
  else
    echo "$t: FAILED (exit $status) after $runs inputs; input kept in $findings" | tee -a "$summary"
    grep -E -A 30 'property broken|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | head -n 60
    failed=1
  fi
done
exit $failed
