#!/usr/bin/env bash
# Configures and builds into $VL_BUILD_DIR (default build/). Extra CMake arguments come from
# the command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
