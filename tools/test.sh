#!/usr/bin/env bash
# Installs what is missing, then runs, in this order:
#  1. a short fuzzing run of every fuzz target, with its kept reproducers (build-fuzz/, clang);
#  2. the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
#     LeakSanitizer on everywhere (tools/lsan.supp names the system allocations it overlooks);
#  3. the normal build and every test (build/);
#  4. the Windows programs cross-built with MinGW-w64 (build-windows/) and their tests under Wine, in the
#     ANSI code pages 1252 and 1250 and in UTF-8 (tools/test-windows.sh).
# Each step says how long it took (the Windows step, when it started); ctest's summary of the Windows
# tests is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
export QT_QPA_PLATFORM=offscreen

started=$SECONDS
step=$SECONDS
took() { echo "== $1: $((SECONDS - step)) s"; step=$SECONDS; }

echo "== Short fuzzing (build-fuzz/)"
bash tools/fuzz.sh --short
took "short fuzzing"

echo "== Sanitizers: AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer (build-asan/)"
cmake --preset build-asan >/dev/null
if ! cmake --build --preset build-asan -j"$(nproc)" >build-asan/build.log 2>&1; then
  tail -n 60 build-asan/build.log
  exit 1
fi
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  ctest --preset build-asan -j"$(nproc)" --timeout 900
took "sanitizers"

echo "== Normal build (build/)"
bash tools/build.sh
ctest --preset build -j"$(nproc)"
took "normal build"

echo "== Windows: MinGW-w64 build and its tests under Wine (build-windows/), from $((SECONDS - started)) s on"
exec bash tools/test-windows.sh
