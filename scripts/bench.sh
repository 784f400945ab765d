#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs every one; each prints "ratio <case>: ..." lines
# comparing the project's code with a reference measured in the same run. Extra arguments go to
# each benchmark binary (e.g. --benchmark_filter=append).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VL_BUILD_DIR=${VL_BENCH_BUILD_DIR:-$root/build-bench}
export VELORADIR=${VELORADIR:-$VL_BUILD_DIR/kit}
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=ON
shopt -s nullglob
# A benchmark whose sides did different work, or that failed, ends with 1: the others still
# run, and the script ends with 1 naming it.
failed=()
for bench in "$VL_BUILD_DIR"/bench/*_bench; do
  echo "== $(basename "$bench")"
  # Five repetitions of each side in a random order: the ratio is of the medians.
  "$bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "$@" ||
    failed+=("$(basename "$bench")")
done
for script in "$root"/bench/*.sh; do
  echo "== $(basename "$script" .sh)"
  bash "$script" || failed+=("$(basename "$script")")
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
