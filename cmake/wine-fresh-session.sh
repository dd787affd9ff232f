#!/bin/sh
# Runs a Windows program under Wine in a fresh session of its prefix (WINEPREFIX): the window's tests
# change the screen's scale, which only a desktop started afterwards takes up. The session's services
# start with their streams on /dev/null, so none keeps the caller's pipes open.
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
exec "$(dirname "$0")/wine-run.sh" "$@"
