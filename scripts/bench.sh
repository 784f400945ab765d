#!/usr/bin/env bash
# Builds the benchmarks (bench/, Release) into $VL_BUILD_DIR (default build-bench/) and runs each
# one; every program measures a reference in the same run and prints its ratios ("RATIO ...").
# Extra arguments go to the benchmark programs (for example --benchmark_filter=Read).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build-bench}
VL_BUILD_DIR=$build "$root/scripts/build.sh" -DVL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
for program in "$build"/bench/*_bench; do
  echo "== $(basename "$program")"
  # The readers' trace lines are behaviour, not results: they go to a file.
  "$program" "$@" 2>&1 | tee "$build/$(basename "$program").log" | grep -E '^(RATIO|SELECT)' || true
done
