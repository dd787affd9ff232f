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

# No display: the programs under test open no window. Wine's own messages would drown the tests'.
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
stop_servers() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true; done
}
trap stop_servers EXIT
for locale in "${locales[@]}"; do
  prefix="$PWD/$build/wine/$locale"
  mkdir -p "$prefix"
  prefixes+=("$prefix")
  # A server already running for the prefix (an earlier run's) does as well.
  WINEPREFIX="$prefix" LC_ALL="$locale" wineserver -p </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" LC_ALL="$locale" wineboot -i </dev/null >/dev/null 2>&1
done

# The tests are listed when ctest starts, under the first prefix; each then runs under its own.
WINEPREFIX="${prefixes[0]}" LC_ALL="${locales[0]}" \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "$@"
