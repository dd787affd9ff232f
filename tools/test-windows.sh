#!/usr/bin/env bash
# Builds the Windows programs (tools/build-windows.sh) and runs their tests under Wine, each suite under
# the ANSI code pages 1252 (Wine's answer to the locale fr_FR.UTF-8) and 1250 (pl_PL.UTF-8), and as a
# program whose manifest asks for UTF-8 (65001). Extra arguments go to ctest (-R cp1250, say).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows
mkdir -p "$build"
if ! bash tools/build-windows.sh >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  exit 1
fi

# No display but for the window's tests (an Xvfb of their own, below). Wine's own messages would drown
# the tests'.
unset DISPLAY
export WINEDEBUG=-all
locales=(fr_FR.UTF-8 pl_PL.UTF-8)
for locale in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}" ||
    { echo "the locale $locale is missing (tools/deps.sh makes it)" >&2; exit 1; }
done

# One Wine prefix per locale, kept between runs. Its server runs for the whole test run, and the prefix is
# made or brought up to date once beforehand, with every stream on /dev/null: otherwise Wine's services
# keep ctest's pipes open, and each test waits for them.
prefixes=()
xvfb=""
stop() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true; done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
for locale in "${locales[@]}"; do
  prefix="$PWD/$build/wine/$locale"
  mkdir -p "$prefix"
  prefixes+=("$prefix")
  # A server already running for the prefix (an earlier run's) does as well.
  WINEPREFIX="$prefix" LC_ALL="$locale" wineserver -p </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" LC_ALL="$locale" wineboot -i </dev/null >/dev/null 2>&1
done

# The tests are listed when ctest starts, under the first prefix; each then runs under its own. The
# window's tests apart: they need a display. On a loaded machine Wine's server now and then drops a
# client ("wine client error: recvmsg"), which ends that test program alone: a test that fails is run
# once more, and a fault of ours fails both times.
status=0
WINEPREFIX="${prefixes[0]}" LC_ALL="${locales[0]}" \
  ctest --preset build-windows -j2 --timeout 600 --repeat until-pass:2 -E '\.window_win32\.' "$@" ||
  status=$?

if [ -x "$build/tests/jumelor_window_win32_tests.exe" ]; then
  # The window's prefix has no lasting server: its desktop starts with each test's first window.
  prefix="$PWD/$build/wine/window-${locales[0]}"
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" LC_ALL="${locales[0]}" wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w </dev/null >/dev/null 2>&1 || true
  display=""
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  prefixes+=("$prefix")
  DISPLAY="$display" WINEPREFIX="${prefixes[0]}" LC_ALL="${locales[0]}" \
    ctest --preset build-windows --timeout 600 -R '\.window_win32\.' || status=$?

  # The release as a user gets it: the zip, holding just what it should, unpacked into a folder named
  # with accents and spaces; its jumelor.exe shows the window, merges through the dialogs, and without
  # its field-name files says so and never opens.
  echo "== The Windows release, unpacked and started"
  if bash tools/release-windows.sh >"$build/release.log" 2>&1; then
    zip=$(ls dist/Jumelor-*-windows-x64.zip)
    name=$(basename "$zip" .zip)
    unpacked="$PWD/$build/release/Clé USB à l'école"
    rm -rf "$build/release"
    mkdir -p "$unpacked"
    python3 - "$zip" "$name" <<'PY' || status=1
import sys, zipfile
zip, name = sys.argv[1], sys.argv[2]
want = {f"{name}/{f}" for f in ("jumelor.exe", "jumelor-cli.exe", "noms_champs_ent.txt", "noms_champs_pronote.txt",
                                 "noms_champs_pronote_profs.txt", "LISEZMOI.txt")}
got = {n.rstrip("/") for n in zipfile.ZipFile(zip).namelist()} - {name}
if got != want:
    sys.exit(f"{zip}: holds {sorted(got)}, not {sorted(want)}")
PY
    python3 -m zipfile -e "$zip" "$unpacked"
    JUMELOR_RELEASE="Z:$unpacked/$name" DISPLAY="$display" WINEPREFIX="${prefixes[0]}" LC_ALL="${locales[0]}" \
      ctest --preset build-windows --timeout 600 \
      -R '^cp1252\.window_win32\.Win32Window\.(ShowsItsDesignValues|LoadsAndMergesThroughTheCommonDialogs|WithoutItsFieldNameFilesItSaysSoAndNeverOpens)$' ||
      status=$?
  else
    tail -n 40 "$build/release.log"
    status=1
  fi
fi
exit $status
