#!/usr/bin/env bash
# runtimehost on a small resource file (a half-second tone and a label) with SDL's dummy video and
# audio drivers: it starts through the kit's VeloraEmu, plays the tone, gets a window close
# (SIGTERM, which SDL turns into its quit event) and ends; then its log is shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
kit=${VELORADIR:-$build/kit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Output"
"$build/runtime/tools/vlrespack" "$work/Output/resources" tone:500 label:runtimehost
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export VELORADIR=$kit VL_BUILD_DIR=$build
"$kit/bin/VeloraEmu" -program "$work/Output/program" -resource "$work/Output/resources" \
  -resolution 176 208 &
pid=$!
# Close the window once the sound has started, or after 10 s at the latest.
for _ in $(seq 1000); do
  grep -q "using decoder" "$work/Output/log.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
sleep 0.6 # let the tone play
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
echo "runtimehost ended with status $status; its log.txt:"
sed 's/^/  /' "$work/Output/log.txt"
[[ $status -eq 0 ]]
