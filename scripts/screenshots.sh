#!/usr/bin/env bash
# Pictures of VeloraBuild's window for a person to look at. On a virtual X server (Xvfb, on a
# free display, with a cookie of its own) with a small window manager (openbox: frames and
# maximising), the screenshot tour (tests/gui/tour, a program of its own built with the tests)
# starts the real main window on a copy of the kit and its sample project, drives it through its
# actions, menus and widgets, saves a PNG of each scene and ends; once more without a project.
# VeloraBuild itself runs once, without VELORADIR, for the refusal box (taken with xdotool and
# ImageMagick's import). The PNGs and each run's log go to $VL_BUILD_DIR/screenshots (default
# build/screenshots) and the PNGs' paths are printed. Exit code 0 when every scene was taken;
# otherwise the missing ones are named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
out=$build/screenshots
program=$build/gui/VeloraBuild
tour_program=$build/tests/gui/tour/screenshot_tour
# Each run takes about 20 s; this bounds a window that hangs.
limit=${VL_SCREENSHOTS_TIMEOUT:-120}
source "$root/scripts/lib/window-kit.sh"
[[ -x $program ]] || { echo "No $program: run scripts/build.sh first" >&2; exit 1; }
[[ -x $tour_program ]] ||
  { echo "No $tour_program: build with the tests on (scripts/build.sh does)" >&2; exit 1; }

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
# The tour builds the sample project; its packages need the runtime archives. The build tree's
# kit has them; a source kit copied instead gets them here.
if [[ -x $work/kit/bin/make-runtime-archives ]]; then
  "$work/kit/bin/make-runtime-archives" "$work/kit" >/dev/null
fi
# Qt's runtime folder, which it would otherwise leave in /tmp.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_server
start_window_manager

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
status=0

# One run of the screenshot tour with the given project (or none); its output goes to
# $out/NAME.log, the paths it wrote to standard output and the rest of its report to standard
# error. The tour copies the kit and the project again before it starts the window, so the
# scenes change neither. The update checks at start-up go to a closed port on loopback, never out
# to the network.
tour() {
  local name=$1 result=0
  shift
  env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb VELORADIR="$work/kit" \
    VELORA_SERVICE_HOST=127.0.0.1:9 VELORA_NET_TIMEOUT=2 \
    timeout -k 5 "$limit" "$tour_program" "$out" "$@" >"$out/$name.log" 2>&1 || result=$?
  grep '^screenshots: wrote ' "$out/$name.log" | sed 's/^screenshots: wrote //' || true
  grep '^screenshots: ' "$out/$name.log" | grep -v '^screenshots: wrote ' |
    sed "s/^screenshots: /$name: /" >&2 || true
  if [[ $result -eq 124 || $result -eq 137 ]]; then
    echo "$name: the tour did not finish within $limit s; its output is in $out/$name.log" >&2
  elif [[ $result -ne 0 ]]; then
    echo "$name: the tour ended with status $result; its output is in $out/$name.log" >&2
  fi
  [[ $result -eq 0 ]]
}

# Without VELORADIR VeloraBuild refuses to start with a box of its own, before any window: found
# by its title, taken with its frame, answered with Return.
refusal() {
  local name=error-no-veloradir id="" pid result=0
  env -u VELORADIR -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$program" >"$out/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name '^Error!$' 2>/dev/null | head -n 1)
    [[ -n $id ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $id ]]; then
    echo "$name: missing: no \"Error!\" box within 10 s" >&2
  else
    sleep 0.5
    DISPLAY=$display import -window "$id" -frame "$out/$name.png" && echo "$out/$name.png"
    DISPLAY=$display xdotool windowactivate --sync "$id" key Return 2>/dev/null ||
      DISPLAY=$display xdotool key --window "$id" Return
  fi
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || result=$?
  if [[ $result -ne 1 ]]; then
    echo "$name: VeloraBuild without VELORADIR ended with status $result, not 1" >&2
    return 1
  fi
  [[ -n $id ]]
}

tour without-project || status=1
tour sample-project "$work/kit/projects/Demo/Demo.vlp" || status=1
refusal || status=1
exit "$status"
