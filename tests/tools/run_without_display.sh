#!/usr/bin/env bash
# tools/run.sh on a machine without a display, with the programs already built in $1: it must not try
# the window (Qt would abort), but say so in one line, merge the samples with jumelor-cli, both merges
# with their review lists, and end with 0; the four files written are the expected ones of the samples
# under a UTF-8 locale (examples/attendu/).
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

output=$(env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$scratch" LC_ALL=C.UTF-8 JUMELOR_CONSTRUIT="$build" \
  bash "$source/tools/run.sh" 2>&1)
status=$?
echo "$output"
fail() {
  echo "ÉCHEC : $1" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "tools/run.sh a fini avec $status"
grep -q "^Aucun écran" <<<"$output" || fail "la ligne qui dit l'absence d'écran manque"
folders=("$scratch"/jumelor-exemples.*)
[ "${#folders[@]}" -eq 1 ] && [ -d "${folders[0]}" ] || fail "pas un dossier de résultats sous $scratch, mais ${#folders[@]}"
for f in fusion_eleves_parents_pronote.csv rapport_eleves.csv fusion_profs_pronote.csv rapport_profs.csv; do
  [ -s "${folders[0]}/$f" ] || fail "$f n'a pas été écrit"
  cmp "${folders[0]}/$f" "$source/examples/attendu/$f" || fail "$f diffère de examples/attendu/$f"
  grep -qF "${folders[0]}/$f" <<<"$output" || fail "la place de $f n'est pas dite"
done
[ "$(grep -c "écrits dans" <<<"$output")" -eq 2 ] || fail "les deux lignes de bilan manquent"
