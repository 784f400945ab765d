#!/usr/bin/env bash
# VeloraBuild on a copy of the kit's sample project. With a display it opens the window and
# returns when you quit it; without one it takes pictures of the window under Xvfb
# (scripts/screenshots.sh) and prints their paths.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
kit=${VELORADIR:-$root/kit}

have_display() {
  [[ -n ${WAYLAND_DISPLAY:-} ]] && return 0
  [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1
}

if have_display; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$kit/projects/Demo" "$work/Demo"
  rm -rf "$work/Demo/Output"
  echo "Opening VeloraBuild on a copy of the sample project: $work/Demo/Demo.vlp"
  VELORADIR=$kit "$build/gui/VeloraBuild" "$work/Demo/Demo.vlp"
else
  echo "No display: pictures of VeloraBuild's window instead"
  VL_BUILD_DIR=$build "$root/scripts/screenshots.sh" "$build/screenshots"
fi
