#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUT/<target>/: small hand-made inputs that reach
# every branch of interest at once, and the sample files of examples/.
#   bash fuzz/seeds.sh OUT
set -euo pipefail
out=${1:?usage: seeds.sh OUT}
src="$(cd "$(dirname "$0")/.." && pwd)"
ex="$src/examples"
mkdir -p "$out/fuzz_decode" "$out/fuzz_lines" "$out/fuzz_load_merge"

# --- fuzz_decode: one seed per encoding kind, marked and unmarked, and the zero-byte sample's edges.
d="$out/fuzz_decode"
printf 'Nom;Pr\xc3\xa9nom\r\nL\xc3\xa9a;\xc5\x93\xe2\x82\xac\r\n' >"$d/utf8_plain"
printf '\xef\xbb\xbfNom;Pr\xc3\xa9nom\r\n\xc3;\xff\r\n' >"$d/utf8_bom_invalid"
printf '\xef\xbb\xbf' >"$d/bom_only"
printf 'Nom;Pr\xe9nom\r\nL\xe9a;\x9c\x80\r\n' >"$d/cp1252"
printf '\xff\xfeN\x00;\x00\xe9\x00\r\x00\n\x00=\xd8\x00\xde' >"$d/utf16le_bom"
printf '\xfe\xff\x00N\x00;\x00\xe9\x00\r\x00\n\xd8\x3d' >"$d/utf16be_bom_odd"
printf 'N\x00;\x00\xe9\x00' >"$d/utf16le_plain"
printf '\x00N\x00;\x00\xe9' >"$d/utf16be_plain"
printf '\xff\xfe\x00\x00N\x00\x00\x00\x00\x00\x11\x00\xe9\x00' >"$d/utf32le_bom"
printf '\x00\x00\xfe\xff\x00\x00\x00N\x00\x01\xf6\x00\x00' >"$d/utf32be_bom"
printf 'N\x00\x00\x00;\x00\x00\x00' >"$d/utf32le_plain"
printf '\x00\x00\x00N\x00\x00\x00;' >"$d/utf32be_plain"
{ head -c 2047 /dev/zero | tr '\0' 'a'; printf '\x00b\r\nc'; } >"$d/zero_at_2048"
{ head -c 2048 /dev/zero | tr '\0' 'a'; printf '\x00b\r\nc'; } >"$d/zero_after_2048"
for f in "$ex"/ENT-*.csv "$ex"/EXP_*.txt; do head -c 4000 "$f" >"$d/sample_$(basename "$f")"; done

# --- fuzz_lines: every kind of line break, fields and blanks, letters of both cases.
d="$out/fuzz_lines"
printf 'a;b;c\r\n;;\r\n\n\r\r\n \t x ; y \t\r\n' >"$d/breaks_fields"
printf 'Nom\nNOM\nnom\n\xc9l\xe9ve\n\xe9L\xc9VE\n\xc3\x89l\xc3\xa9ve\n\xc3\xa9L\xc3\x89VE\n' >"$d/lookup_cases"
printf 'x\n\rY\r\n' >"$d/lf_cr"
printf '\x00;\x00\r\n\xa0a\xa0;\x7f\r\n' >"$d/control_bytes"
cp "$ex/noms_champs_pronote.txt" "$d/field_names"

# --- fuzz_load_merge: parts cut at "\n~~~~\n": ENT, students, teachers, the three field-name files,
# a second ENT file.
d="$out/fuzz_load_merge"
m=$'\n~~~~\n'
ent_names=$'I\nP\nF\nL\nA\nB\nC\nD'
stu_names=$'N\nP\nD\nA\nB\nC\nD\nE\nF\nG\nH\nI\nJ'
tea_names=$'N\nP'
ent=$'I;P;F;L;A;B;C;D\nu1;ELEVE;Lea;Roy;p1;P2;;\np1;PARENT;Jo;Roy;u1;;;\np2;parent;Al;Fox;;;;\nt1;ENSEIGNANT;Ana;Dia;;;;\nu2;eleve;lea;ROY;x;;;'
stu=$'N;P;D;A;B;C;D;E;F;G;H;I;J\nRoy;Lea;1/2/3;Roy;Jo;Fox;Al;;;;;;\nZed;Ann;;;;;;;;;;;'
tea=$'N;P\nDia;Ana\nDia;'
ent2=$'I;P;F;L;A;B;C;D\nu9;Eleve;Ann;Zed;p2;;;\np2;PARENT;x;y;;;;'
printf '%s' "$ent$m$stu$m$tea$m$ent_names$m$stu_names$m$tea_names$m$ent2" >"$d/small_all_parts"
printf '%s' "$ent$m$stu$m$tea$m$ent_names$m$stu_names$m$tea_names" >"$d/small_one_ent"
printf '%s' $'I;P;F;L;A;B;C\nu1;ELEVE;Lea;Roy;p1;;' "$m$stu$m$tea$m$ent_names$m$stu_names$m$tea_names" >"$d/short_header"
printf '%s' "$ent"$'\nu3;ELEVE' "$m$stu$m$tea$m$ent_names$m$stu_names$m$tea_names" >"$d/short_line"
printf '%s' "$m$stu$m$tea$m$ent_names$m$stu_names$m$tea_names" >"$d/empty_ent"
printf '%s' "$ent$m$stu$m$tea$m$ent_names$m"$'N\nP\nD' "$m$tea_names" >"$d/too_few_names"
{ cat "$ex"/ENT-*.csv; printf '%s' "$m"; cat "$ex/EXP_ELEVE.txt"; printf '%s' "$m"; cat "$ex/EXP_PROFESSEUR.txt"; } \
  >"$d/samples"
{ cat "$ex"/ENT-*.csv; printf '%s' "$m"; cat "$ex/EXP_ELEVE.txt"; printf '%s' "$m"; cat "$ex/EXP_PROFESSEUR.txt"
  for f in noms_champs_ent.txt noms_champs_pronote.txt noms_champs_pronote_profs.txt; do
    printf '%s' "$m"; cat "$ex/$f"; done
  printf '%s' "$m"; head -n 12 "$ex"/ENT-*.csv; } >"$d/samples_all_parts"
# Files saved again by a spreadsheet program, and an export given as another input: each as the ENT file
# (its first 3000 bytes, so every seed stays under the fuzzing's 8 KiB).
for f in "$src"/tests/fixtures/tableur/ent*.* "$ex/EXP_ELEVE.txt"; do
  { head -c 3000 "$f"; printf '%s' "$m"; cat "$ex/EXP_ELEVE.txt"; printf '%s' "$m"; cat "$ex/EXP_PROFESSEUR.txt"
    for n in noms_champs_ent.txt noms_champs_pronote.txt noms_champs_pronote_profs.txt; do
      printf '%s' "$m"; cat "$ex/$n"; done; } >"$d/calc_$(basename "$f")"
done
