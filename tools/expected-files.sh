#!/usr/bin/env bash
# Writes the expected files of the samples:
#  - the merged files, in examples/attendu/ for a UTF-8 system and in examples/attendu/cp1252/ for a
#    Windows-1252 one, with the independent Python reference (bench/perf/reference_merge.py);
#  - the review lists (attendu/rapport_eleves.csv, attendu/rapport_profs.csv) and the merged files
#    completed by a person's acceptances (attendu/deux_acceptees/: the proposals of lines 9 and 20;
#    attendu/toutes_acceptees/: the first proposal of every row, and the homonyms proposed), written by
#    jumelor-cli (JUMELOR_CONSTRUIT names a build folder, build/ by default) under UTF-8; the tests read
#    them in any code page. Check what moved by hand: git diff.
# Run it after changing the samples or the review list's rules.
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

cli=${JUMELOR_CONSTRUIT:-build}/cli/jumelor-cli
[ -x "$cli" ] || { echo "$cli n'est pas construit : bash tools/build.sh" >&2; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run KIND EXPORT OUT LIST [--accepter MARKED]
  local kind=$1 input=$2 out=$3 list=$4
  shift 4
  local opt=--eleves
  [ "$kind" = profs ] && opt=--profs
  "$cli" "$kind" --ent "$ex/ENT-Identifiants-0123456.csv" "$opt" "$input" --champs "$ex" \
    --sortie "$out" --rapport "$list" "$@" 2>/dev/null
}
run eleves "$ex/EXP_ELEVE.txt" "$work/e.csv" "$ex/attendu/rapport_eleves.csv"
run profs "$ex/EXP_PROFESSEUR.txt" "$work/p.csv" "$ex/attendu/rapport_profs.csv"
cmp -s "$work/e.csv" "$ex/attendu/fusion_eleves_parents_pronote.csv" || { echo "jumelor-cli et la référence diffèrent" >&2; exit 1; }

mkdir -p "$ex/attendu/deux_acceptees" "$ex/attendu/toutes_acceptees"
python3 tools/mark-list.py "$ex/attendu/rapport_eleves.csv" "$work/deux.csv" --lignes 9:eloise.lefevre,20:clement.bouvir
run eleves "$ex/EXP_ELEVE.txt" "$ex/attendu/deux_acceptees/fusion_eleves_parents_pronote.csv" \
  "$ex/attendu/deux_acceptees/rapport_eleves.csv" --accepter "$work/deux.csv"
for kind in eleves profs; do
  input=$ex/EXP_ELEVE.txt merged=fusion_eleves_parents_pronote.csv
  [ "$kind" = profs ] && input=$ex/EXP_PROFESSEUR.txt merged=fusion_profs_pronote.csv
  python3 tools/mark-list.py "$ex/attendu/rapport_$kind.csv" "$work/toutes_$kind.csv" --premieres
  run "$kind" "$input" "$ex/attendu/toutes_acceptees/$merged" "$ex/attendu/toutes_acceptees/rapport_$kind.csv" \
    --accepter "$work/toutes_$kind.csv"
done
