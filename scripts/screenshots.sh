#!/usr/bin/env bash
# Pictures of VeloraBuild's window for a person to look at. On a virtual X server (Xvfb, on a
# free display, with a cookie of its own) with a small window manager (openbox: frames and
# maximising), VeloraBuild runs on a copy of the kit's sample project in its screenshot mode
# (VL_SCREENSHOTS, gui/Screenshots.cpp): it shows each scene, saves a PNG of the screen and ends.
# The PNGs go to $VL_BUILD_DIR/screenshots (default build/screenshots) and their paths are
# printed. Exit code 0 when every scene was taken; otherwise the missing ones are named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
out=$build/screenshots
program=$build/gui/VeloraBuild
# The whole tour takes about 20 s; this bounds a window that hangs.
limit=${VL_SCREENSHOTS_TIMEOUT:-120}
source "$root/scripts/lib/window-kit.sh"
[[ -x $program ]] || { echo "No $program: run scripts/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
server="" wm=""
cleanup() {
  local pid
  for pid in $wm $server; do kill "$pid" 2>/dev/null || true; done
  for pid in $wm $server; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Sets display and server, or fails after trying 100 display numbers. A number another
# server takes between the check and the start makes that Xvfb exit; the next one is tried.
start_server() {
  local n
  export XAUTHORITY=$work/Xauthority
  for n in $(seq 90 189); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    touch "$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add ":$n" . "$(mcookie)"
    Xvfb ":$n" -noreset -nolisten tcp -auth "$XAUTHORITY" -screen 0 1280x800x24 \
      >"$work/Xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        display=:$n
        return 0
      fi
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  done
  echo "Could not start Xvfb on any display from :90 to :189" >&2
  return 1
}

start_window_manager() {
  if ! command -v openbox >/dev/null; then
    echo "openbox is not installed: the pictures have no window frames" >&2
    return 0
  fi
  mkdir -p "$work/home"
  HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home DISPLAY=$display \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      return 0
    sleep 0.1
  done
  echo "openbox did not start within 10 s; going on without it" >&2
}

make_window_kit "$work/kit"
mkdir -p "$work/project"
cp -r "$work/kit/projects/Demo/." "$work/project/"
start_server
start_window_manager

mkdir -p "$out"
rm -f "$out"/*.png
log=$out/VeloraBuild.log
status=0
# The update checks at start-up go to a closed port on loopback, never out to the network.
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb VELORADIR="$work/kit" \
  VL_SCREENSHOTS="$out" VELORA_SERVICE_HOST=127.0.0.1:9 VELORA_NET_TIMEOUT=2 \
  timeout -k 5 "$limit" "$program" "$work/project/Demo.vlp" >"$log" 2>&1 || status=$?

grep '^screenshots: wrote ' "$log" | sed 's/^screenshots: wrote //' || true
grep '^screenshots: ' "$log" | grep -v '^screenshots: wrote ' | sed 's/^screenshots: //' >&2 || true
if [[ $status -eq 124 || $status -eq 137 ]]; then
  echo "VeloraBuild did not finish within $limit s; its output is in $log" >&2
elif [[ $status -ne 0 ]]; then
  echo "VeloraBuild ended with status $status; its output is in $log" >&2
fi
exit "$status"
