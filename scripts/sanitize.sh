#!/usr/bin/env bash
# Builds and runs the tests, the window's among them, under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer (scripts/sanitize-thread.sh),
# then gives each fuzz target a short run. Any sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${VL_FUZZ_SECONDS:-60}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Programs the tests start (VeloraBuild on a real X server, runtimehost) load system libraries
# that keep memory until exit.
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp
# The window's tests (label gui) are part of this run on purpose: the window is where threads
# (the build's worker, the log writer, the emulator watch), Qt's callbacks and the build library
# meet, so it is where a use after free or an overflow would hide. They run on Qt's offscreen
# platform, said here so that a DISPLAY the caller has cannot put windows on a real screen or make
# the run depend on one; the tests that need an X server (scripts/screenshots.sh's) start their
# own Xvfb. They run in the one ctest pass below with the rest, so CI pays no second build or pass;
# `ctest -L gui` runs them alone.
export QT_QPA_PLATFORM=offscreen
VL_BUILD_DIR=$root/build-asan "$root/scripts/build.sh" -DVL_SANITIZE=ON -DVL_BUILD_TESTS=ON "$@"
# Counted, not grep -q: grep leaving early would end ctest by SIGPIPE, and pipefail would take
# that for no test found.
gui_tests=$(ctest --test-dir "$root/build-asan" -N -L '^gui$' | grep -c 'Test *#' || true)
if [ "${gui_tests:-0}" -eq 0 ]; then
  echo "No test carries the label gui: the window's tests would not be run here" >&2
  exit 1
fi
ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)" --timeout 600
"$root/scripts/sanitize-thread.sh" "$@"

fuzz=$root/build-fuzz
cmake -S "$root" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVL_BUILD_TESTS=OFF -DVL_BUILD_FUZZ=ON "$@" >/dev/null
cmake --build "$fuzz" -j "$(nproc)" --target fuzz_all
# The targets run side by side, one a core: each still gets its full time, and the step takes
# a fraction of running them one after another.
fuzz_one() {
  local target=$1 corpus log
  corpus=$(mktemp -d)
  log=$(mktemp)
  cp "$root"/fuzz/corpus/"$(basename "$target")"/* "$corpus"/ 2>/dev/null || true
  local status=0
  "$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 "$corpus" >"$log" 2>&1 ||
    status=$?
  local lines=3
  [ "$status" -eq 0 ] || lines=60
  # One write per target, so that the reports of targets ending together do not interleave.
  printf 'Fuzzed %s for %ss (exit %s)\n%s\n' "$(basename "$target")" "$seconds" "$status" \
    "$(tail -n "$lines" "$log")"
  rm -rf "$corpus" "$log"
  return "$status"
}
export -f fuzz_one
export root seconds
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
printf '%s\n' "$fuzz"/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
