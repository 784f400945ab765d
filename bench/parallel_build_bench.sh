#!/usr/bin/env bash
# The parallel compile step on 2,000 real C sources through the kit's compiler (which hands each
# to the host's cc): vlbuild with N = online cores jobs against ninja running the same command
# lines with the same -j (goal: within 1.1x), and against vlbuild with one job (goal: at least
# 0.8 x cores times faster on an idle machine). Prints the core count and the load, since the
# machine may be shared. Each run must do what the one-job build did (commands run, files
# written), else no ratio and status 1. Needs ninja (Debian ninja-build) and a built vlbuild.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
exec python3 "$root/bench/parallel_build_bench.py" "${VLBUILD:-$build/console/vlbuild}" "$root" \
  "${VL_BENCH_SOURCES:-2000}" "${VL_BENCH_ROUNDS:-3}"
