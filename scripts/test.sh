#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Extra arguments go to CMake
# (CI passes -DVL_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DVL_BUILD_TESTS=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
