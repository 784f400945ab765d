#!/usr/bin/env bash
# VeloraBuild's window on a copy of the kit's sample project. With a display ($WAYLAND_DISPLAY or
# $DISPLAY set, and answering) the window opens and this step ends when it is quit; the copy
# stays in its temporary folder, so nothing done in the window is lost. Without one,
# scripts/screenshots.sh takes pictures of the window on a virtual display and prints their paths.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
source "$root/scripts/lib/window-kit.sh"

display_answers() {
  if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket
    [[ -S $socket ]] && return 0
  fi
  [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1
}

if ! display_answers; then
  echo "No display: pictures of the window on a virtual one instead"
  exec "$root/scripts/screenshots.sh"
fi

work=$(mktemp -d -t velora-window.XXXXXX)
make_window_kit "$work/kit"
cp -r "$work/kit/projects/Demo" "$work/Demo"
echo "VeloraBuild on $work/Demo/Demo.vlp (VELORADIR $work/kit); quit it to go on"
status=0
VELORADIR=$work/kit "$build/gui/VeloraBuild" "$work/Demo/Demo.vlp" >"$work/VeloraBuild.log" 2>&1 ||
  status=$?
echo "VeloraBuild ended with status $status; the project copy and the window's trace stay in $work"
exit "$status"
