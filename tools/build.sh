#!/usr/bin/env bash
# Configures and builds the project in build/ (Release with debug information; the preset "build").
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset build >/dev/null
cmake --build --preset build -j"$(nproc)"
