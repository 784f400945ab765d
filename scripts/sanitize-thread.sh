#!/usr/bin/env bash
# Builds the tests labelled tsan (the build library's processes, tools and threads, vlbuild, the
# window's build) under ThreadSanitizer into build-tsan and runs them; the first report fails the
# run. Only those tests and what they need are built, in a folder of their own (the ASan objects
# cannot be mixed with these). Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_TSAN_BUILD_DIR:-$root/build-tsan}

# Qt is not built with ThreadSanitizer, so what its own threads do is invisible to it; the file
# names those places, each with its reason.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/support/tsan.supp"
# The window's threaded tests (labels gui and tsan) run on Qt's offscreen platform, as in
# scripts/sanitize.sh: no real screen, whatever DISPLAY the caller has.
export QT_QPA_PLATFORM=offscreen
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DVL_SANITIZE_THREAD=ON -DVL_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vl_tsan_tests
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 -L '^tsan$'
