#!/usr/bin/env bash
# Pictures of VeloraBuild's window for a person to look at: starts Xvfb on a free display, runs
# the window on a copy of the kit and its sample project, and writes PNGs to build/screenshots/
# (or $1), printing each path. Needs a build (scripts/build.sh or cmake --build build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/screenshots}")
cmake --build "$build" -j6 --target gui_screenshots VeloraBuild >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The kit the build made (with its icons) when there is one, else the repository's.
kit=$build/kit
[[ -d $kit/bin ]] || kit=$root/kit
cp -r "$kit" "$work/kit"
rm -rf "$work/kit/projects/Demo/Output"
# No update checks against a server from the pictures.
printf '<Config version="1">\n\t<Property name="autoUpdates" value="false"/>\n</Config>' \
  >"$work/kit/bin/config.xml"

display=
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    display=$n
    break
  fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.05
done
[[ -e /tmp/.X11-unix/X$display ]] || { cat "$work/xvfb.log" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cd "$work"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb VELORADIR="$work/kit" \
  "$build/tests/gui/gui_screenshots" "$out" "$work/kit/projects/Demo/Demo.vlp" \
  2>"$work/stderr.log" | grep '\.png$' || { cat "$work/stderr.log" >&2; exit 1; }

# The program itself without VELORADIR: its error box, taken from the screen, then answered.
export DISPLAY=":$display"
env -u VELORADIR QT_QPA_PLATFORM=xcb "$build/gui/VeloraBuild" 2>/dev/null &
program=$!
for _ in $(seq 200); do
  xdotool search --name '^Error!$' >/dev/null 2>&1 && break
  sleep 0.05
done
sleep 0.3
import -window root -crop 640x200+320+300 "$out/error-no-veloradir.png"
echo "$out/error-no-veloradir.png"
xdotool search --name '^Error!$' key --window %@ Return >/dev/null 2>&1 || true
status=0
wait "$program" || status=$?
[[ $status -eq 1 ]] || { echo "VeloraBuild without VELORADIR ended with $status, not 1" >&2; exit 1; }
