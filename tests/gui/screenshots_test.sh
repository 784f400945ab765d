#!/usr/bin/env bash
# The screenshot tour, its script, and the product without it.
#
#   screenshots_test.sh tour    <tour> <source kit> <build tree's kit>
#   screenshots_test.sh script  <tour> <source kit> <build tree's kit> <screenshots.sh> <VeloraBuild>
#   screenshots_test.sh product <installed VeloraBuild>
#
# tour: the tour program on Qt's offscreen platform. Every scene is either written as a real
# picture or named as missing, never both, never neither; the exit code is 0 exactly when none
# is missing; the box of the failed update check at start-up is taken and closed instead of
# blocking; no box turns up unasked; without a project the one scene is the disabled window. The
# kit and project it was given are as they were (the scenes build and change a copy), and its
# temporary folder is gone.
# script: scripts/screenshots.sh end to end under Xvfb: the paths it prints are the pictures it
# wrote, the refusal box without VELORADIR is among them, its status matches what it reports
# missing, and it leaves no server, window manager or temporary folder behind.
# product: the installed VeloraBuild holds no tour code and reads no tour variable.
set -u
mode=$1 program=$2 source_kit=${3:-} built_kit=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

scenes="window-profiles window-settings menu-bar-file menu-bar-services menu-project-root
menu-folder menu-file menu-device dialog-criteria dialog-feature dialog-constant
dialog-vendordevice-vendor dialog-vendordevice-device dialog-config dialog-feedback
dialog-invite dialog-phone-no-adapter window-build-running box-build-complete
window-build-error-box window-build-failed box-screen-width
box-screen-height box-about box-screen-size-unavailable window-profiles-target
box-target-unavailable"

# A picture of a window has text, frames and icons: many colours. A failed grab is one colour.
check_picture() {
  local file=$1 colours
  colours=$(identify -format '%k' "$file" 2>/dev/null || echo 0)
  [[ $colours -ge 16 ]] || fail "$(basename "$file") has $colours colours"
}

# Each scene written or reported missing, exactly one of the two; sets missing to how many are.
check_scenes() {
  local folder=$1 log=$2 scene written reported
  missing=0
  for scene in $scenes; do
    written=no reported=no
    [[ -s $folder/$scene.png ]] && written=yes
    grep -q "missing $scene: " "$log" && reported=yes
    if [[ $written == yes && $reported == yes ]]; then
      fail "$scene written and reported missing"
    elif [[ $written == no && $reported == no ]]; then
      fail "$scene neither written nor reported missing"
    elif [[ $written == yes ]]; then
      check_picture "$folder/$scene.png"
    else
      missing=$((missing + 1))
    fi
  done
}

make_kit() {
  cp -r "$source_kit" "$work/kit"
  cp -r "$built_kit/." "$work/kit/"
  cp -r "$work/kit/projects/Demo" "$work/Demo"
}

tour() {
  local out=$1 status=0
  mkdir -p -m 700 "$work/runtime" "$work/tmp"
  XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen VELORADIR=$work/kit \
    VELORA_SERVICE_HOST=127.0.0.1:9 VELORA_NET_TIMEOUT=2 \
    timeout -k 5 90 "$program" "$@" >"$out.log" 2>&1 || status=$?
  echo "$status"
}

test_tour() {
  make_kit
  cp -r "$work/kit" "$work/kit.before"
  cp -r "$work/Demo" "$work/Demo.before"
  local status
  status=$(tour "$work/shots" "$work/Demo/Demo.vlp")
  [[ $status -ne 124 && $status -ne 137 ]] || fail "the tour did not end within 90 s"
  check_scenes "$work/shots" "$work/shots.log"
  if [[ $missing -eq 0 && $status -ne 0 ]] || [[ $missing -ne 0 && $status -ne 1 ]]; then
    fail "exit code $status with $missing scenes missing"
  fi
  [[ -s $work/shots/box-at-start-up-1.png ]] || fail "no picture of the box at start-up"
  grep -q 'box-at-start-up "VeloraBuild": Could not check for updates' "$work/shots.log" ||
    fail "the box at start-up was not reported"
  grep '^screenshots: unexpected' "$work/shots.log" && fail "a box turned up unasked"
  local file name
  for file in "$work"/shots/*.png; do
    name=$(basename "$file" .png)
    # Start-up without a network shows the profile check's box and the release check's.
    [[ " $(echo $scenes) " == *" $name "* || $name == box-at-start-up-[12] ]] ||
      fail "unknown picture $name"
  done

  diff -r "$work/Demo.before" "$work/Demo" >/dev/null || fail "the tour changed the project it was given"
  diff -r "$work/kit.before" "$work/kit" >/dev/null || fail "the tour changed the kit it was given"
  [[ -z $(ls -A "$work/tmp") ]] || fail "the tour left $(ls -A "$work/tmp") behind"

  status=$(tour "$work/empty")
  [[ $status -eq 0 ]] || fail "without a project the tour ended with $status"
  [[ -s $work/empty/window-no-project.png ]] && check_picture "$work/empty/window-no-project.png"
  [[ -s $work/empty/window-no-project.png ]] || fail "no picture of the window without a project"
  [[ ! -e $work/empty/window-profiles.png ]] || fail "project scenes taken without a project"

  status=$(tour "$work/bad" "$work/no-such-folder/Demo.vlp")
  [[ $status -eq 2 ]] || fail "a project folder that is not there ended the tour with $status, not 2"
  grep -q "cannot copy" "$work/bad.log" || fail "the tour did not say what it could not copy"
}

# Strings of the program, not of a file that merely has its name: the check must be able to fail.
test_product() {
  local installed=$program
  [[ -x $installed ]] || { fail "no installed program $installed"; return; }
  strings "$installed" >"$work/strings"
  grep -q 'VELORADIR has not been set' "$work/strings" || fail "$installed is not VeloraBuild"
  local found
  found=$(grep -e VL_SCREENSHOTS -e ScreenshotTour -e 'screenshots: ' "$work/strings")
  [[ -z $found ]] || fail "VeloraBuild holds tour code: $found"
  [[ ! -e $(dirname "$installed")/screenshot_tour ]] || fail "the tour is installed"
}

test_script() {
  local script=$1 build=$work/build status=0 path pid
  mkdir -p "$build/gui" "$build/tests/gui/tour" "$work/tmp"
  ln -s "$2" "$build/gui/VeloraBuild"
  ln -s "$program" "$build/tests/gui/tour/screenshot_tour"
  cp -r "$built_kit" "$build/kit"
  VL_BUILD_DIR=$build VELORADIR=$source_kit TMPDIR=$work/tmp \
    timeout -k 5 400 bash "$script" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -ne 124 && $status -ne 137 ]] || fail "screenshots.sh did not end within 400 s"
  [[ -s $work/out ]] || fail "screenshots.sh printed no path"
  while read -r path; do
    [[ $path == "$build/screenshots/"*.png && -s $path ]] || fail "printed $path, not a picture"
  done <"$work/out"
  grep -qx "$build/screenshots/error-no-veloradir.png" "$work/out" ||
    fail "no picture of the refusal without VELORADIR"
  [[ -s $build/screenshots/error-no-veloradir.png ]] &&
    check_picture "$build/screenshots/error-no-veloradir.png"
  check_scenes "$build/screenshots" "$work/err"
  if [[ $missing -eq 0 && $status -ne 0 ]] || [[ $missing -ne 0 && $status -ne 1 ]]; then
    fail "exit code $status with $missing scenes missing"
  fi
  # Xvfb has the script's temporary folder on its command line, openbox in its HOME.
  if pgrep -f "$work/tmp" >/dev/null; then
    fail "processes left behind: $(pgrep -af "$work/tmp")"
  fi
  for pid in $(pgrep -x openbox); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^HOME=$work/tmp/" &&
      fail "openbox $pid left behind"
  done
  [[ -z $(ls -A "$work/tmp") ]] || fail "temporary files left behind: $(ls -A "$work/tmp")"
}

case $mode in
tour) test_tour ;;
script) test_script "$5" "$6" ;;
product) test_product ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
if [[ $failures -ne 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "screenshots $mode: all checks passed"
