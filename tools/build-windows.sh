#!/usr/bin/env bash
# Cross-builds the Windows programs into build-windows/ with MinGW-w64 (64-bit, statically linked, so
# each .exe stands alone): jumelor-cli.exe and the test programs. Their tests run under Wine:
# bash tools/test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset build-windows >/dev/null
cmake --build --preset build-windows -j2 "$@"
