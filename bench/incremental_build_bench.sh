#!/usr/bin/env bash
# Incremental builds of 2,000 real C sources through the kit's compiler: vlbuild's no-op build
# (nothing changed) and its build after one source changed, each against ninja doing the same
# on the same command lines (goal: at most 1.5x ninja's time for each). Prints the core count
# and the load, since the machine may be shared. Both sides must do the same each round
# (commands run, files written), else that case gets no ratio and the script status 1. Needs
# ninja (Debian ninja-build) and a built vlbuild. VL_BENCH_JOBS sets the jobs of both sides
# (default: the online cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
exec python3 "$root/bench/incremental_build_bench.py" "${VLBUILD:-$build/console/vlbuild}" "$root" \
  "${VL_BENCH_SOURCES:-2000}" "${VL_BENCH_ROUNDS:-9}"
