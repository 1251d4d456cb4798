#!/usr/bin/env bash
# Runs every benchmark program of the native build. Each prints its figures
# as ratios against a peer measured in the same run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
found=0
for b in "$top"/build/native/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "no benchmarks built yet"
