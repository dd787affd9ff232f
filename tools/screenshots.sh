#!/usr/bin/env bash
# Takes the README's pictures of the window: the Windows program under Wine (in a Wine desktop, which
# draws the title bar) and the Linux program, each on a private X display, with the samples loaded in
# neither (the window as a user first sees it). Writes docs/images/fenetre-windows.png and
# docs/images/fenetre-linux.png. Needs the two builds: bash tools/build.sh and bash tools/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v import >/dev/null || need+=(imagemagick)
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
(cd "$work" && wine explorer /desktop=Jumelor,800x800 jumelor.exe >/dev/null 2>&1 &)
sleep 6
import -window root -crop 456x556+120+195 +repage "$out/fenetre-windows.png"
wineserver -k 2>/dev/null || true

# Linux: the Qt window at its design place.
cp "$linux_exe" "$work/jumelor"
(cd "$work" && QT_QPA_PLATFORM=xcb ./jumelor >/dev/null 2>&1 &)
sleep 3
import -window root -crop 440x517+120+194 +repage "$out/fenetre-linux.png"
pkill -f "$work/jumelor" 2>/dev/null || true
ls -l "$out"
