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
# window's tests apart: they need a display.
status=0
WINEPREFIX="${prefixes[0]}" LC_ALL="${locales[0]}" \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 -E '\.window_win32\.' "$@" || status=$?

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
    ctest --test-dir "$build" --output-on-failure --timeout 600 -R '\.window_win32\.' || status=$?
fi
exit $status
