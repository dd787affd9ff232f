#!/usr/bin/env bash
# Takes the README's pictures of the window: the Windows program under Wine (in a Wine desktop, which
# draws the title bar) and the Linux program, each on a private X display. First the window as a user
# first sees it (docs/images/fenetre-windows.png, fenetre-linux.png); then, the samples loaded through
# the open dialogs, each merge's save dialog with its review list box checked by Alt+L
# (enregistrer-eleves-*.png, enregistrer-profs-*.png); then the dialog "Lignes à vérifier" with two
# proposals accepted (lignes-a-verifier-windows.png, lignes-a-verifier-linux.png). Needs the two builds:
# bash tools/build.sh and
# bash tools/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v import >/dev/null || need+=(imagemagick)
command -v xdotool >/dev/null || need+=(xdotool)
command -v xwininfo >/dev/null || need+=(x11-utils)
command -v wine >/dev/null || need+=(wine wine64)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

windows_exe=${JUMELOR_WINDOW_EXE:-build-windows/app/jumelor.exe}
linux_exe=${JUMELOR_QT_EXE:-build/app/jumelor}
out=docs/images
mkdir -p "$out"
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# Windows, French locale (code page 1252), Wine's own desktop for the frame.
export WINEPREFIX="$work/wine" WINEDEBUG=-all LC_ALL=fr_FR.UTF-8
wineboot -i >/dev/null 2>&1 </dev/null
cp "$windows_exe" examples/noms_champs_*.txt "$work/"
samples=(examples/ENT-Identifiants-0123456.csv examples/EXP_ELEVE.txt examples/EXP_PROFESSEUR.txt)
cp "${samples[@]}" "$work/"
# The mouse and the keyboard, as a user: a click at a place of the screen, keys, typed text. A window
# shown is waited for by its title (Wine gives each of its windows an X window of that name too).
click() { xdotool mousemove "$1" "$2" click 1; sleep 1; }
keys() { xdotool key --delay 100 "$@"; sleep 1.5; }
typed() { xdotool type --delay 30 "$1"; sleep 0.5; }
shown() { timeout 120 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }

(cd "$work" && wine explorer /desktop=Jumelor,800x800 jumelor.exe >/dev/null 2>&1 &)
shown Jumelor >/dev/null
sleep 3
import -window root -crop 456x556+120+195 +repage "$out/fenetre-windows.png"

# The Wine desktop takes the keys; the buttons' middles on the screen, the window at its design place.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --classname explorer.exe | head -1)"
button=([1]="330 275" [2]="330 376" [3]="330 585" [4]="330 480" [5]="330 663")
# The open dialogs start in the working folder, where the samples are; the proposed name is replaced.
load_windows() {
  for load in "$@"; do
    read -r n name <<<"$load"
    # shellcheck disable=SC2086
    click ${button[$n]}
    shown Ouvrir >/dev/null
    keys End shift+Home
    typed "$name"
    keys Return
  done
}
load_windows "1 ENT-Identifiants-0123456.csv" "2 EXP_ELEVE.txt" "4 EXP_PROFESSEUR.txt"
for merge in "3 eleves" "5 profs"; do
  read -r n who <<<"$merge"
  # shellcheck disable=SC2086
  click ${button[$n]}
  shown Enregistrer >/dev/null
  sleep 2
  keys alt+l
  import -window root -crop 780x516+17+198 +repage "$out/enregistrer-$who-windows.png"
  keys Escape
done
wineserver -k 2>/dev/null || true

# The dialog "Lignes à vérifier" of the students' merge (lignes-a-verifier-windows.png), two proposals
# accepted by keyboard: the arrows down to each (its place in the list is its line in the review list),
# Space. The dialog is as wide as its columns within the screen: a Wine desktop as large as the screen.
(cd "$work" && wine explorer /desktop=Jumelor,1280x1024 jumelor.exe >/dev/null 2>&1 &)
shown Jumelor >/dev/null
sleep 3
xdotool windowfocus --sync "$(xdotool search --onlyvisible --classname explorer.exe | head -1)"
load_windows "1 ENT-Identifiants-0123456.csv" "2 EXP_ELEVE.txt"
item() { awk -F';' -v row="$1" -v account="$2" 'NR > 1 && $1 == row && $9 == account { print NR - 2; exit }' \
  examples/attendu/rapport_eleves.csv; }
first=$(item 9 eloise.lefevre)
second=$(item 20 clement.bouvir)
# shellcheck disable=SC2086
click ${button[3]}
shown Enregistrer >/dev/null
sleep 2
keys alt+l
typed fusion
keys Return
review=$(shown "Lignes à vérifier")
sleep 2
down() { for _ in $(seq "$1"); do xdotool key Down; sleep 0.2; done; sleep 1; }
down "$first"
keys space
down $((second - first))
keys space
# Wine gives the dialog an X window of its frame's place and size.
geometry=$(xwininfo -id "$review" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
import -window root -crop "$geometry" +repage "$out/lignes-a-verifier-windows.png"
keys Escape
wineserver -k 2>/dev/null || true

# Linux: the Qt window at its design place; its dialogs are windows of their own, found by their title.
cp "$linux_exe" "$work/jumelor"
# The samples in a folder of their own, the working folder, where the save dialogs open.
mkdir "$work/exports"
cp "${samples[@]}" "$work/exports/"
(cd "$work/exports" && exec env QT_QPA_PLATFORM=xcb ../jumelor >/dev/null 2>&1) &
qt=$!
shown Jumelor >/dev/null
sleep 2
import -window root -crop 440x517+120+194 +repage "$out/fenetre-linux.png"
button=([1]="326 252" [2]="326 353" [3]="326 562" [4]="326 457" [5]="326 641")
for load in "1 ENT-Identifiants-0123456.csv" "2 EXP_ELEVE.txt" "4 EXP_PROFESSEUR.txt"; do
  read -r n name <<<"$load"
  # shellcheck disable=SC2086
  click ${button[$n]}
  xdotool windowfocus --sync "$(shown Ouvrir)"
  keys ctrl+a
  typed "$work/exports/$name"
  keys Return
done
for merge in "3 eleves" "5 profs"; do
  read -r n who <<<"$merge"
  # shellcheck disable=SC2086
  click ${button[$n]}
  save=$(shown "Enregistrer sous")
  xdotool windowfocus --sync "$save"
  keys alt+l
  import -window "$save" "$out/enregistrer-$who-linux.png"
  keys Escape
done
# The students' merge saved with its review list: the dialog "Lignes à vérifier", two proposals accepted
# by the keyboard (lignes-a-verifier-linux.png), then Escape, which writes nothing. The dialog's rows are
# the list's lines in order, so the expected list gives the rows of those two.
row_of() { grep -n "$1" examples/attendu/deux_acceptees/rapport_eleves.csv | head -1 | cut -d: -f1; }
eloise=$(($(row_of '^9;.*;eloise\.lefevre;') - 2))
clement=$(($(row_of '^20;.*;clement\.bouvir;') - 2))
# shellcheck disable=SC2086
click ${button[3]}
save=$(shown "Enregistrer sous")
xdotool windowfocus --sync "$save"
keys alt+l Return
review=$(shown "Lignes à vérifier")
xdotool windowfocus --sync "$review"
sleep 1
# shellcheck disable=SC2046
[ "$eloise" -gt 0 ] && keys $(printf 'Down %.0s' $(seq "$eloise"))
keys space
# shellcheck disable=SC2046
keys $(printf 'Down %.0s' $(seq $((clement - eloise))))
keys space
import -window "$review" "$out/lignes-a-verifier-linux.png"
keys Escape
kill "$qt" 2>/dev/null || true
ls -l "$out"
