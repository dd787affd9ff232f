#!/usr/bin/env bash
# Builds the portable Windows release: dist/Jumelor-3.0-windows-x64.zip, one folder holding jumelor.exe,
# jumelor-cli.exe (each standing alone, at most 4 MB), the three field-name files and LISEZMOI.txt in
# Windows-1252 with CR LF, as Notepad reads it on any Windows. Nothing to install: unpacked anywhere,
# it runs.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Jumelor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="Jumelor-$version-windows-x64"
stage="dist/$name"

cmake --preset build-windows-release >/dev/null
cmake --build --preset build-windows-release -j"$(nproc)" --target jumelor jumelor-cli

rm -rf "$stage" "dist/$name.zip"
mkdir -p "$stage"
cp build-windows-release/app/jumelor.exe build-windows-release/cli/jumelor-cli.exe "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
for f in noms_champs_ent.txt noms_champs_pronote.txt noms_champs_pronote_profs.txt; do
  # Lines ended by CR LF, as a Windows editor writes them.
  sed 's/\r$//; s/$/\r/' "examples/$f" >"$stage/$f"
done
iconv -f UTF-8 -t CP1252 docs/LISEZMOI.txt | sed 's/$/\r/' >"$stage/LISEZMOI.txt"

for exe in "$stage"/*.exe; do
  size=$(stat -c %s "$exe")
  if [ "$size" -gt $((4 * 1024 * 1024)) ]; then
    echo "$exe: $size bytes, more than 4 MB" >&2
    exit 1
  fi
done

(cd dist && python3 -m zipfile -c "$name.zip" "$name")
echo "dist/$name.zip"
python3 -m zipfile -l "dist/$name.zip"
