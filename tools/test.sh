#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
