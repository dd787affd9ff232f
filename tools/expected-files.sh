#!/usr/bin/env bash
# Writes the expected merged files of the samples in examples/attendu/ with the independent Python
# reference (bench/perf/reference_merge.py): for a UTF-8 system there, for a Windows-1252 system in
# examples/attendu/cp1252/. Run it after changing the samples; git diff shows what moved.
set -euo pipefail
cd "$(dirname "$0")/.."
ex=examples
ref=bench/perf/reference_merge.py
for page in utf8 cp1252; do
  out=$ex/attendu
  [ "$page" = utf8 ] || out=$ex/attendu/$page
  mkdir -p "$out"
  python3 "$ref" eleves "$ex/ENT-Identifiants-0123456.csv" "$ex/EXP_ELEVE.txt" \
    "$out/fusion_eleves_parents_pronote.csv" --champs "$ex" --page "$page"
  python3 "$ref" profs "$ex/ENT-Identifiants-0123456.csv" "$ex/EXP_PROFESSEUR.txt" \
    "$out/fusion_profs_pronote.csv" --champs "$ex" --page "$page"
done
