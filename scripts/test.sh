#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Extra arguments go to CMake
# (CI passes -DVL_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
# The benchmarks are built too (not run), so that a change to what they use cannot leave them
# broken until the next measurement.
"$root/scripts/build.sh" -DVL_BUILD_TESTS=ON -DVL_BUILD_BENCH=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
