#!/usr/bin/env bash
# Reading a 100 MB input through the whole road of a load: throughput of the stream road, the fast road
# and the loads' road for each input encoding and system code page, then the peak memory of one load per
# fresh process.
#   bash bench/text_bench.sh            (SIZE_MB=... for other sizes)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build
SIZE_MB=${SIZE_MB:-100}
DATA=bench/out/text
cmake --preset build >/dev/null
cmake --build --preset build -j"$(nproc)" --target text_bench >/dev/null
BIN="$BUILD_DIR/bench/text_bench"

"$BIN" --data="$DATA" --size-mb="$SIZE_MB" --generate
echo "== machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores; $(date -u +%Y-%m-%d)"
echo "== throughput (MB/s, 10^6 bytes per second of file read)"
"$BIN" --data="$DATA" --benchmark_counters_tabular=true
echo "== peak memory of one load, each in a fresh process"
for road in literal fast block; do
  for system in utf8 cp1252; do
    for input in utf8 cp1252 utf16le_bom; do
      "$BIN" --data="$DATA" --peak "$road" "$input" "$system"
    done
  done
done
