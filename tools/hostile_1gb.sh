#!/usr/bin/env bash
# Gives jumelor-cli input files of about 1 GB and measures, with /usr/bin/time, whether each run
# completes with peak memory within 3 times the file's size, or is refused with a clear message.
#   bash tools/hostile_1gb.sh [SIZE_MB]     (default 1024)
# It runs build/cli/jumelor-cli (built if missing), or the program named by $JUMELOR_CLI; the files go to
# $JUMELOR_WORK (default build/hostile-1gb/) and are removed after. The table is printed and written
# beside them, to $JUMELOR_WORK.md.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-1024}
bytes=$((size_mb * 1024 * 1024))
work=${JUMELOR_WORK:-build/hostile-1gb}
cli=${JUMELOR_CLI:-build/cli/jumelor-cli}
ex=examples

[ -x "$cli" ] || { cmake --preset build >/dev/null && cmake --build --preset build -j2 --target jumelor-cli >/dev/null; }
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# An ENT file: the sample's header, then distinct accounts (students, each linked to two guardians,
# and their guardians) until the size is reached (whole lines). About 80 bytes a line.
make_ent() {
  { head -n 1 "$ex"/ENT-Identifiants-*.csv
    awk -v limit="$bytes" 'BEGIN {
      total = 0
      for (i = 0; total < limit; i++) {
        if (i % 3 == 0) line = sprintf("0350012K;eleve.%d;ELEVE;Prenom%d;NOM%d;6A;resp.%d;resp.%d;;;28/08/2023\r\n", i, i, i, i + 1, i + 2)
        else line = sprintf("0350012K;resp.%d;PARENT;Parent%d;NOM%d;;eleve.%d;;;;28/08/2023\r\n", i, i, i - i % 3, i - i % 3)
        printf "%s", line
        total += length(line)
      }
    }'
  } >"$1"
}

# A student export in the sample's layout (Windows-1252, CR LF), about 130 bytes a line.
make_students() {
  { head -n 1 "$ex/EXP_ELEVE.txt"
    awk -v limit="$bytes" 'BEGIN {
      total = 0
      for (i = 0; total < limit; i += 3) {
        line = sprintf("NOM%d;Prenom%d;F;14/03/2010;4A;Externe;NOM%d;Parent%d;P;NOM%d;Parent%d;M;;;;;;;07%07dAB\r\n", i, i, i, i + 1, i, i + 2, i)
        printf "%s", line
        total += length(line)
      }
    }'
  } >"$1"
}

# An ENT file of accounts as short as they come (about 20 bytes a line).
make_short_ent() {
  { head -n 1 "$ex"/ENT-Identifiants-*.csv
    awk -v limit="$bytes" 'BEGIN {
      total = 0
      for (i = 0; total < limit; i++) {
        line = sprintf("e%d;ELEVE;P;N;;;;\r\n", i)
        printf "%s", line
        total += length(line)
      }
    }'
  } >"$1"
}

# One line, no line break at all: ";"-separated words.
make_no_break() {
  # (yes ends by SIGPIPE, which pipefail would take for a failure)
  head -c "$bytes" < <(yes 'Colonne;' | tr -d '\n') >"$1"
}

peak_limit_kb=$((3 * bytes / 1024))
table="$work.md"
{
  echo "| input ($size_mb MB) | result | exit | wall time | peak memory | within 3x the file |"
  echo "|---|---|---|---|---|---|"
} >"$table"

run() {  # name, args...
  local name=$1
  shift
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$cli" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
  # The last line: /usr/bin/time puts "Command exited with non-zero status N" before it.
  read -r wall peak_kb < <(tail -n 1 "$work/time")
  local said
  said=$(grep -v '^\s*$' "$work/stderr" | tail -n 1 | cut -c1-160 | iconv -f UTF-8 -t UTF-8 -c)
  local ok="yes"
  [ "$peak_kb" -le "$peak_limit_kb" ] || ok="no"
  printf '| %s | %s | %s | %s s | %s MB | %s |\n' "$name" "$said" "$status" "$wall" "$((peak_kb / 1024))" "$ok" | tee -a "$table"
}

for f in noms_champs_ent.txt noms_champs_pronote.txt noms_champs_pronote_profs.txt; do cp "$ex/$f" "$work/"; done

make_ent "$work/ent.csv"
run "ENT file with line breaks ($(wc -l <"$work/ent.csv") lines), student merge" \
  eleves --ent "$work/ent.csv" --eleves "$ex/EXP_ELEVE.txt" --sortie "$work/out.csv" --champs "$work"
rm -f "$work/ent.csv" "$work/out.csv"

make_students "$work/eleves.txt"
run "student export with line breaks ($(wc -l <"$work/eleves.txt") lines), student merge" \
  eleves --ent "$ex"/ENT-Identifiants-0123456.csv --eleves "$work/eleves.txt" --sortie "$work/out.csv" --champs "$work"
rm -f "$work/eleves.txt" "$work/out.csv"

make_short_ent "$work/ent.csv"
run "ENT file of very short lines ($(wc -l <"$work/ent.csv") lines)" \
  eleves --ent "$work/ent.csv" --eleves "$ex/EXP_ELEVE.txt" --sortie "$work/out.csv" --champs "$work"
rm -f "$work/ent.csv" "$work/out.csv"

make_no_break "$work/one_line.csv"
run "ENT file without any line break" \
  eleves --ent "$work/one_line.csv" --eleves "$ex/EXP_ELEVE.txt" --sortie "$work/out.csv" --champs "$work"
rm -f "$work/one_line.csv"

echo "(machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB; $(date -u '+%Y-%m-%d'); table in $table)"
