#!/usr/bin/env bash
# The installation (cmake/Install.cmake), run from a temporary DESTDIR:
#
#   install_test.sh stage   <cmake> <build folder> <stage>     installs into <stage> (the fixture)
#   install_test.sh run     <stage>                            the installed programs, the user kit
#   install_test.sh kit     <stage>                            the user's kit across upgrades and moves
#   install_test.sh files   <stage> <source> <build>           desktop entry, file type, icons, pages
#   install_test.sh desktop <stage>                            the window matches its menu entry
#   install_test.sh package_build <cpack> <build> <folder>     builds the package into <folder>
#   install_test.sh package <build folder> <stage> <folder>    the Debian package
#   install_test.sh lintian <folder>                           Debian's checks on the package
#   install_test.sh upgrade <folder>                           the package upgraded, removed
#   install_test.sh reproducible <cpack> <build> <folder>      a second package build, compared
#
# The stage is installed with the prefix /usr, as the package is. Each check prints what failed;
# the script ends with 1 when any did.
set -uo pipefail
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
prefix=/usr

# Every file and link below a folder, relative to it, sorted.
listing() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }

# modes <listing of "mode path" lines>: the entries whose modes are not those of an
# installation every user can read: 0755 folders and programs, 0644 data.
wrong_modes() {
  awk '$1 != "755" && $1 != "644" && $1 != "777"' "$1"
}

test_stage() {
  local cmake=$1 build=$2 stage=$3
  rm -rf "$stage"
  # Installed by someone whose umask keeps others out: the modes must not follow it.
  (umask 027 && DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix") \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; return; }
  (cd "$stage" && find usr -printf '%m %p\n') >"$work/modes"
  [[ -z $(wrong_modes "$work/modes") ]] || fail "installed with other modes: $(wrong_modes "$work/modes" | head)"
  # Nothing lands beside the prefix, and the manifest names exactly what is there.
  [[ $(ls "$stage") == "${prefix#/}" ]] || fail "installed beside $prefix: $(ls "$stage")"
  sed "s|^/||" "$build/install_manifest.txt" | LC_ALL=C sort >"$work/manifest"
  listing "$stage" >"$work/files"
  diff "$work/manifest" "$work/files" >&2 || fail "the install manifest and the stage differ"
  local file
  for file in bin/VeloraBuild bin/vlbuild bin/obexpush bin/runtimehost lib/velora/VeloraBuild \
              lib/velora/vlbuild lib/velora/vlrespack share/velora/bin/xgcc \
              share/velora/bin/VeloraEmu share/velora/bin/vmlinker; do
    [[ -x $stage$prefix/$file ]] || fail "$prefix/$file is not an installed program"
  done
  # The window's network and Bluetooth parts, which it opens from its own folder.
  [[ -f $stage$prefix/lib/velora/links/libvl_gui_links.so ]] ||
    fail "$prefix/lib/velora/links/libvl_gui_links.so is not installed"
  for file in bin/vlspec.fon bin/gfx/ikon16x16.png bin/gfx/orange.png bin/version.dat \
              profiles/runtimes/1/VeloraRuntime.jar profiles/vendors/definitions.txt \
              projects/Demo/Demo.vlp include/velora.h docs/index.html; do
    [[ -f $stage$prefix/share/velora/$file && ! -x $stage$prefix/share/velora/$file ]] ||
      fail "the installed kit lacks the data file $file"
  done
  # Generated files come from the build, with the build's bytes.
  cmp -s "$build/kit/bin/vlspec.fon" "$stage$prefix/share/velora/bin/vlspec.fon" ||
    fail "the kit's font is not the build's"
  for file in bin/config.xml update.zip .clang-format; do
    [[ ! -e $stage$prefix/share/velora/$file ]] || fail "the installed kit holds $file"
  done
  [[ -z $(find "$stage" -path '*/Output/*' -o -name '*.md.in') ]] || fail "build outputs installed"
  # The profile database's test fixtures stay in the build tree's kit, out of the installed one.
  [[ -d $build/kit/profiles/vendors/.attic && -d $build/kit/profiles/vendors/Norvik/.drafts ]] ||
    fail "the build tree's kit lost its test fixtures"
  [[ -z $(find "$stage" -name '.attic' -o -name '.drafts') ]] ||
    fail "the kit's test fixtures were installed: $(find "$stage" -name '.attic' -o -name '.drafts')"
  [[ $(readlink "$stage$prefix/share/velora/bin/runtimehost") == ../../../bin/runtimehost ]] ||
    fail "the kit's runtimehost does not lead to bin/runtimehost"
  [[ -x $stage$prefix/share/velora/bin/runtimehost ]] || fail "the kit's runtimehost link is broken"

  # Another prefix: everything lands below it, and the launcher finds its programs and kit there.
  DESTDIR=$work/opt "$cmake" --install "$build" --prefix /opt/vl >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install --prefix /opt/vl failed"; return; }
  [[ $(cd "$work/opt" && ls -d opt/*) == opt/vl ]] || fail "installed beside /opt/vl"
  mkdir -p "$work/home"
  env -u VELORADIR -u XDG_DATA_HOME HOME="$work/home" "$work/opt/opt/vl/bin/vlbuild" --devices \
    "$work/opt/opt/vl/share/velora/projects/Demo/Demo.vlp" >"$work/devices.log" 2>&1 ||
    fail "vlbuild under /opt/vl: $(cat "$work/devices.log")"
  [[ -L $work/home/.local/share/velora/bin/xgcc ]] || fail "no user kit from /opt/vl"
  # The manual pages name the kit where this installation put it.
  files_section "$stage$prefix" vlbuild | grep -qx '       /usr/share/velora' ||
    fail "vlbuild.1 under /usr does not name /usr/share/velora: $(files_section "$stage$prefix" vlbuild)"
  local page
  for page in vlbuild VeloraBuild; do
    files_section "$work/opt/opt/vl" $page | grep -qx '       /opt/vl/share/velora' ||
      fail "$page.1 under /opt/vl does not name /opt/vl/share/velora: $(files_section "$work/opt/opt/vl" $page)"
  done
  MANWIDTH=80 man -l "$work/opt/opt/vl/share/man/man1/runtimehost.1.gz" 2>/dev/null |
    grep -q 'VELORADIR=/opt/vl/share/velora runtimehost' || fail "runtimehost.1's example names another kit"
  [[ -z $(zgrep -l 'kitdir' "$work"/opt/opt/vl/share/man/man1/*.gz) ]] || fail "a page kept its placeholder"
}

# files_section <prefix> <page>: the FILES section of an installed manual page as man shows it.
files_section() {
  MANWIDTH=80 man -l "$1/share/man/man1/$2.1.gz" 2>/dev/null | sed -n '/^FILES$/,/^[A-Z]/p'
}

# The installed window on the offscreen platform, kept open as a user would: started with
# fresh_user's arguments, left until its trace (--verbose) on standard output holds LINE (at most
# 60 s) and a moment longer, then ended with SIGTERM. Sets status, 143 when the window was still
# running then.
#   window_until LINE OUT ERR HOME PROGRAM [ARGUMENTS...]
window_until() {
  local line=$1 out=$2 err=$3 pid
  shift 3
  fresh_user "$@" >"$out" 2>"$err" &
  pid=$!
  for _ in $(seq 600); do
    grep -qF -- "$line" "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  # The subshell's program (env has run the launcher, which runs VeloraBuild in its place).
  kill -TERM $(pgrep -P "$pid") "$pid" 2>/dev/null
  status=0
  wait "$pid" || status=$?
}

# The environment of a user who has never run the programs: no kit named, a home of its own.
fresh_user() {
  local home=$1
  mkdir -p "$home" "$home/runtime"
  chmod 700 "$home/runtime"
  env -u VELORADIR -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    VELORA_SERVICE_HOST=127.0.0.1:9 VELORA_NET_TIMEOUT=2 "${@:2}"
}

test_run() {
  # A copy of the stage at another place: the installation must not depend on where it sits.
  cp -a "$1" "$work/root"
  local usr=$work/root$prefix home=$work/home data=$work/home/.local/share status=0
  local kit=$data/velora
  cp -r "$usr/share/velora/projects/Demo" "$work/Demo"

  # First run: the user kit is made, and the sample builds into one package per runtime.
  fresh_user "$home" "$usr/bin/vlbuild" "$work/Demo/Demo.vlp" >"$work/build.log" 2>"$work/build.err" ||
    status=$?
  [[ $status -eq 0 ]] || { tail -20 "$work/build.log"; fail "vlbuild ended with $status"; }
  grep -qx "vlbuild: made your kit in $kit from $usr/share/velora" "$work/build.err" ||
    fail "the first run did not say it made the kit: $(cat "$work/build.err")"
  grep -q '^Build complete!$' "$work/build.log" || fail "no 'Build complete!'"
  local packages=("$work"/Demo/Output/*/Demo.jar)
  [[ ${#packages[@]} -eq 2 && -f ${packages[0]} ]] || fail "packages made: ${packages[*]}"
  local package
  for package in "${packages[@]}"; do
    unzip -l "$package" >"$work/list" || fail "$package is not a zip archive"
    grep -q ' META-INF/MANIFEST.MF$' "$work/list" || fail "$package has no manifest"
    grep -q ' velora/VLMidlet.class$' "$work/list" || fail "$package lacks the runtime"
  done

  # The user kit: its own copies of what is written or replaced, links for the rest.
  local entry
  for entry in bin profiles projects profiles/runtimes/1/VeloraRuntime.jar; do
    [[ -e $kit/$entry && ! -L $kit/$entry ]] || fail "$entry is not the user's own"
  done
  for entry in bin/xgcc bin/gfx bin/vlspec.fon bin/runtimehost bin/version.dat docs include lib; do
    [[ $(readlink "$kit/$entry") == "$usr/share/velora/$entry" ]] ||
      fail "$entry does not link to the installed kit: $(readlink "$kit/$entry")"
  done
  [[ -z $(find "$kit" ! -perm -u+w ! -type l) ]] || fail "the user kit has read-only files"
  [[ -z $(find "$data" -maxdepth 1 -name 'velora.new.*') ]] || fail "a half kit was left behind"

  # The user edits the configuration (no update checks at start-up) and the profiles.
  printf '<Config version="1">\n\t<Property name="autoUpdates" value="false"/>\n</Config>' \
    >"$kit/bin/config.xml"
  cp "$kit/bin/config.xml" "$work/config.xml"
  echo 7 >"$kit/profiles/version.dat"
  local inode
  inode=$(stat -c %i "$kit")

  # Second run, the window on the offscreen platform, until it has filled its profile tree. Its
  # trace lines (--verbose) show what it read.
  window_until 'END Buildtool::buildProfileTree()' "$work/window.log" "$work/window.err" "$home" \
    env QT_QPA_PLATFORM=offscreen "$usr/bin/VeloraBuild" --verbose
  [[ $status -eq 143 ]] ||
    { tail "$work/window.log" "$work/window.err"; fail "VeloraBuild ended with $status on its own"; }
  grep -qx 'END Buildtool::buildProfileTree()' "$work/window.log" || fail "the window did not start"
  grep -q "ConfigParser::ConfigParser($kit/bin/config.xml)" "$work/window.log" ||
    fail "the window did not read the user kit's configuration"
  grep -q 'VLHttpGet' "$work/window.log" && fail "the user's autoUpdates=false was not read"
  grep -q 'made your kit' "$work/window.err" && fail "the second run made the kit again"
  [[ $(stat -c %i "$kit") == "$inode" ]] || fail "the user kit was replaced"
  cmp -s "$work/config.xml" "$kit/bin/config.xml" || fail "the user's config.xml changed"
  [[ $(cat "$kit/profiles/version.dat") == 7 ]] || fail "the user's profiles were copied again"

  # A profile update is unpacked over the user's kit as the tool does it (the kit's unzip, -o,
  # into VELORADIR): the user's files change, the installed kit does not, also where the
  # archive replaces a linked tool.
  mkdir -p "$work/update/profiles" "$work/update/bin"
  echo 8 >"$work/update/profiles/version.dat"
  printf '#!/bin/sh\necho updated\n' >"$work/update/bin/xgcc"
  (cd "$work/update" && zip -q -r "$kit/update.zip" profiles bin)
  cp "$usr/share/velora/bin/xgcc" "$work/xgcc.installed"
  VELORADIR=$kit "$kit/bin/unzip" -o "$kit/update.zip" -d "$kit" >/dev/null ||
    fail "the update did not unpack into the user's kit"
  [[ $(cat "$kit/profiles/version.dat") == 8 && ! -L $kit/bin/xgcc ]] ||
    fail "the update did not reach the user's kit"
  cmp -s "$work/xgcc.installed" "$usr/share/velora/bin/xgcc" || fail "the update changed the installed kit"
  [[ $(cat "$usr/share/velora/profiles/version.dat") != 8 ]] || fail "the update reached the installed profiles"
  rm "$kit/update.zip"
  echo 7 >"$kit/profiles/version.dat"

  # A newer installation's new tool reaches the existing kit as a link; nothing else changes.
  printf '#!/bin/sh\n' >"$usr/share/velora/bin/newtool"
  fresh_user "$home" "$usr/bin/vlbuild" --help >/dev/null 2>&1 || fail "vlbuild --help failed"
  [[ $(readlink "$kit/bin/newtool") == "$usr/share/velora/bin/newtool" ]] ||
    fail "a new tool of the installed kit was not linked"
  cmp -s "$work/config.xml" "$kit/bin/config.xml" || fail "the user's config.xml changed"

  # The desktop entry's file (%f) reaches the window: it opens the project, here one in a
  # folder whose name has a space, and prints it. The user of this kit has turned the update
  # checks off, whose failure boxes would wait for an answer before the project opens.
  mkdir -p "$work/My Projects"
  cp -r "$work/Demo" "$work/My Projects/Demo"
  fresh_user "$work/home7" "$usr/bin/vlbuild" --help >/dev/null 2>&1 || fail "vlbuild --help failed"
  cp "$work/config.xml" "$work/home7/.local/share/velora/bin/config.xml"
  window_until '<Project name="Demo">' "$work/project.log" "$work/project.err" "$work/home7" \
    env QT_QPA_PLATFORM=offscreen "$usr/bin/VeloraBuild" --verbose "$work/My Projects/Demo/Demo.vlp"
  [[ $status -eq 143 ]] || fail "VeloraBuild on the project ended with $status on its own"
  grep -qx 'result: '"$work"'/My Projects/Demo/' "$work/project.log" ||
    fail "the window was not given the project"
  grep -qx '<Project name="Demo">' "$work/project.log" || fail "the window did not open the project"

  # A link to the launcher, of another name and elsewhere, starts the same installation.
  mkdir "$work/links"
  ln -s "$usr/bin/vlbuild" "$work/links/vb"
  status=0
  fresh_user "$home" "$work/links/vb" --devices "$work/Demo/Demo.vlp" >"$work/link.log" 2>&1 ||
    status=$?
  [[ $status -eq 0 ]] || fail "vlbuild started by a link ended with $status: $(cat "$work/link.log")"

  # VELORADIR set by the user wins: no user kit is made.
  status=0
  fresh_user "$work/home2" env VELORADIR="$usr/share/velora" "$usr/bin/vlbuild" --devices \
    "$work/Demo/Demo.vlp" >"$work/devices.log" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "vlbuild --devices on VELORADIR ended with $status"
  grep -q '^[0-9]* devices$' "$work/devices.log" || fail "no device list: $(cat "$work/devices.log")"
  [[ ! -e $work/home2/.local/share/velora ]] || fail "a user kit was made despite VELORADIR"

  # XDG_DATA_HOME names the place; a relative one is ignored.
  fresh_user "$work/home3" env XDG_DATA_HOME="$work/xdg" "$usr/bin/vlbuild" --help >/dev/null 2>&1
  [[ -d $work/xdg/velora/profiles ]] || fail "the kit was not made in XDG_DATA_HOME"
  fresh_user "$work/home4" env XDG_DATA_HOME=relative "$usr/bin/vlbuild" --help >/dev/null 2>&1
  [[ -d $work/home4/.local/share/velora/profiles && ! -e relative ]] ||
    fail "a relative XDG_DATA_HOME was not ignored"

  # No place for the kit: the reason, then the program's own refusal.
  : >"$work/file"
  status=0
  fresh_user "$work/home5" env XDG_DATA_HOME="$work/file/data" "$usr/bin/vlbuild" \
    "$work/Demo/Demo.vlp" >"$work/nokit.log" 2>&1 || status=$?
  [[ $status -eq 64 ]] || fail "vlbuild without a place for the kit ended with $status"
  grep -q "could not make your kit in $work/file/data/velora" "$work/nokit.log" ||
    fail "no reason given: $(cat "$work/nokit.log")"
  grep -q 'VELORADIR is not set' "$work/nokit.log" || fail "vlbuild's own refusal is missing"

  # Started without the launcher, the programs refuse as they always did.
  status=0
  fresh_user "$work/home6" "$usr/lib/velora/vlbuild" "$work/Demo/Demo.vlp" >"$work/bare.log" 2>&1 ||
    status=$?
  [[ $status -eq 64 ]] && grep -q 'VELORADIR is not set' "$work/bare.log" ||
    fail "vlbuild without the launcher: $status, $(cat "$work/bare.log")"
  status=0
  fresh_user "$work/home6" env QT_QPA_PLATFORM=offscreen timeout -k 5 60 \
    "$usr/lib/velora/VeloraBuild" >"$work/bare.log" 2>&1 || status=$?
  [[ $status -eq 1 ]] || fail "VeloraBuild without the launcher ended with $status"
  grep -qx 'Error: The VELORADIR has not been set. Please reinstall Velora.' "$work/bare.log" ||
    fail "VeloraBuild without the launcher: $(cat "$work/bare.log")"
  [[ ! -e $work/home6/.local ]] || fail "a program without the launcher made a user kit"
}

# start <home> <launcher> [arguments]: one start of a fresh user's program, its standard error
# kept in <home>/start.err.<pid>.
start() {
  fresh_user "$1" "${@:2}" >/dev/null 2>"$1/start.err.$BASHPID"
}

# starts_at_once <count> <home> <launcher>: as many starts side by side, as many windows
# opened at once would be.
starts_at_once() {
  local i
  for ((i = 0; i < $1; i++)); do
    start "$2" "$3" --help &
  done
  wait
}

# The user's kit follows the installation: the release it reports, the links into it, and the
# folders made again where the user removed them.
test_kit() {
  cp -a "$1" "$work/root"
  local usr=$work/root$prefix home=$work/home
  local kit=$home/.local/share/velora installed=$work/root$prefix/share/velora
  mkdir -p "$home"
  start "$home" "$usr/bin/vlbuild" --help || fail "the first start failed"

  # The release: the installed one, also after an upgrade brought a newer one.
  [[ $(readlink "$kit/bin/version.dat") == "$installed/bin/version.dat" ]] ||
    fail "bin/version.dat does not lead to the installed release"
  echo 9 >"$installed/bin/version.dat"
  [[ $(cat "$kit/bin/version.dat") == 9 ]] || fail "the kit does not report the installed release"
  # A copy an older launcher made is replaced once the installed release is newer; a copy
  # naming a newer release than the installed one is the user's and stays.
  rm "$kit/bin/version.dat"
  echo 3 >"$kit/bin/version.dat"
  start "$home" "$usr/bin/vlbuild" --help
  [[ -L $kit/bin/version.dat && $(cat "$kit/bin/version.dat") == 9 ]] ||
    fail "an old copy of bin/version.dat was kept: $(cat "$kit/bin/version.dat")"
  rm "$kit/bin/version.dat"
  echo 12 >"$kit/bin/version.dat"
  start "$home" "$usr/bin/vlbuild" --help
  [[ ! -L $kit/bin/version.dat && $(cat "$kit/bin/version.dat") == 12 ]] ||
    fail "the user's own bin/version.dat was replaced"
  rm "$kit/bin/version.dat"

  # The installation moves (removed, installed again at another prefix): the links the launcher
  # made are made again, the user's own files and links stay as they are, and the sample builds.
  rm "$kit/bin/README.md"
  echo mine >"$kit/bin/README.md"
  ln -s /nonexistent/mine "$kit/bin/mylink"
  ln -s "$installed/bin/xgcc" "$kit/bin/xgcc-old-name"
  mv "$work/root" "$work/moved"
  usr=$work/moved$prefix installed=$work/moved$prefix/share/velora
  cp -r "$installed/projects/Demo" "$work/Demo"
  fresh_user "$home" "$usr/bin/vlbuild" "$work/Demo/Demo.vlp" >"$work/moved.log" 2>&1 ||
    fail "vlbuild after the move: $(tail -5 "$work/moved.log")"
  local entry
  for entry in bin/xgcc bin/vmlinker bin/gfx bin/version.dat docs include lib; do
    [[ $(readlink "$kit/$entry") == "$installed/$entry" ]] ||
      fail "$entry was not linked again after the move: $(readlink "$kit/$entry")"
  done
  [[ ! -L $kit/bin/README.md && $(cat "$kit/bin/README.md") == mine ]] ||
    fail "the user's own file was touched"
  [[ $(readlink "$kit/bin/mylink") == /nonexistent/mine ]] || fail "the user's own link was touched"
  [[ $(readlink "$kit/bin/xgcc-old-name") == "$work/root$prefix/share/velora/bin/xgcc" ]] ||
    fail "a link of the user's own name was touched"
  [[ -z $(find "$kit" -name '*.relink.*') ]] || fail "a temporary link was left behind"

  # Twelve windows at once on a new user: one kit, made by one of them, and nothing left over.
  local crowd=$work/crowd data=$work/crowd/.local/share
  mkdir -p "$crowd"
  starts_at_once 12 "$crowd" "$usr/bin/vlbuild"
  [[ $(cat "$crowd"/start.err.* | grep -c 'made your kit') -eq 1 ]] ||
    fail "not one start said it made the kit: $(cat "$crowd"/start.err.*)"
  grep -h -v 'made your kit' "$crowd"/start.err.* >&2 && fail "the starts at once complained"
  [[ -z $(find "$data" -maxdepth 1 -name 'velora.new.*') ]] || fail "a half kit was left behind"
  diff -r "$installed/profiles" "$data/velora/profiles" >&2 || fail "the crowd's profiles differ"

  # The user removes both copied folders, and twelve windows open at once: each folder comes
  # back once, whole, without a trace of the others' copies.
  rm -f "$crowd"/start.err.*
  rm -rf "$data/velora/profiles" "$data/velora/projects"
  starts_at_once 12 "$crowd" "$usr/bin/vlbuild"
  grep -h . "$crowd"/start.err.* >&2 && fail "the starts restoring the folders complained"
  for entry in profiles projects; do
    diff -r "$installed/$entry" "$data/velora/$entry" >&2 || fail "$entry was not restored whole"
    [[ ! -e $data/velora/$entry/$entry ]] || fail "$entry was copied into itself"
  done
  [[ -z $(find "$data/velora" -maxdepth 1 -name '.*.new.*') ]] || fail "a copy was left behind"

  # A full disk: the copy fails, says why, and leaves nothing a later start would keep.
  rm -rf "$data/velora/profiles"
  # A disk of its own for the user's data, filled but for 48 kB, less than the profiles need.
  unshare -m bash -c '
    set -e
    cp -a "$1" "$1.full"
    mount -t tmpfs -o size=4m tmpfs "$1"
    cp -a "$1.full/." "$1"
    rm -rf "$1.full"
    dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true
    truncate -s -48k "$1/filler"
    env -u VELORADIR -u XDG_DATA_HOME HOME="$2" "$3" --help >/dev/null 2>"$2/full.err" || true
    ls -A "$1/velora" >"$2/full.ls"' _ "$data" "$crowd" "$usr/bin/vlbuild" ||
    fail "no small disk for the test"
  grep -q 'No space left on device' "$crowd/full.err" || fail "no reason given: $(cat "$crowd/full.err")"
  grep -q "could not copy $installed/profiles to $data/velora/profiles" "$crowd/full.err" ||
    fail "the failed copy was not named: $(cat "$crowd/full.err")"
  grep -q 'profiles' "$crowd/full.ls" && fail "the full disk left a copy: $(cat "$crowd/full.ls")"
  start "$crowd" "$usr/bin/vlbuild" --help
  diff -r "$installed/profiles" "$data/velora/profiles" >&2 ||
    fail "the next start did not restore the profiles"
}

# test_icons <hicolor folder> <screenshot folder>: the scalable drawing and every size rendered
# from it, not scaled from another size; the 16 and 32 pixel icons in a picture to look at.
test_icons() {
  local svg=$1/scalable/apps/velora.svg size icon
  xmllint --noout "$svg" || fail "$svg is not well-formed"
  for size in 16 24 32 48 64 128; do
    icon=$1/${size}x$size/apps/velora.png
    [[ $(identify -format '%wx%h' "$icon") == "${size}x$size" ]] || { fail "no ${size}x$size icon"; continue; }
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/drawn.png"
    [[ $(compare -metric AE "$icon" "$work/drawn.png" null: 2>&1) == 0 ]] ||
      fail "the ${size}x$size icon is not the drawing rendered at that size"
  done
  # At their own size and eight times larger, pixel for pixel.
  mkdir -p "$2"
  convert -background '#d0d0d0' -bordercolor '#d0d0d0' -gravity center \
    "$1/16x16/apps/velora.png" "$1/32x32/apps/velora.png" \
    \( "$1/16x16/apps/velora.png" -filter point -resize 800% \) \
    \( "$1/32x32/apps/velora.png" -filter point -resize 800% \) \
    -border 8 +append -strip "$2/icons-16-32.png" || fail "no picture of the icons"
  echo "the 16 and 32 pixel icons: $2/icons-16-32.png"
}

# The AppStream metadata: valid, one component whose launchable is the installed entry, with
# the licence and a screenshot.
test_metainfo() {
  local infos=("$1"/share/metainfo/*.metainfo.xml)
  [[ ${#infos[@]} -eq 1 && -f ${infos[0]} ]] || { fail "metainfo files: ${infos[*]}"; return; }
  local info=${infos[0]} id
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$info" >"$work/appstream" 2>&1 ||
      fail "appstreamcli: $(cat "$work/appstream")"
    grep -q '^[EWIP]:' "$work/appstream" && fail "appstreamcli remarks: $(cat "$work/appstream")"
  else
    echo "appstreamcli is not installed: the metadata was not validated"
  fi
  id=$(xmllint --xpath 'string(/component/id)' "$info")
  [[ $(basename "$info") == "$id.metainfo.xml" ]] || fail "$(basename "$info") is not named after its id $id"
  local launchable
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$info")
  [[ -f $1/share/applications/$launchable ]] || fail "the metadata launches $launchable, which is not installed"
  [[ $(xmllint --xpath 'string(/component/project_license)' "$info") == MIT ]] || fail "no MIT licence"
  [[ $(xmllint --xpath 'string(/component/screenshots/screenshot/image)' "$info") == https://* ]] ||
    fail "no screenshot address"
  [[ $(xmllint --xpath 'string(/component/releases/release/@version)' "$info") == \
     "$(VELORADIR=/nonexistent "$1/bin/vlbuild" --version | cut -d' ' -f2)" ]] ||
    fail "the metadata's release is not the program's version"
}

test_files() {
  local usr=$1$prefix source=$2
  local desktop=$usr/share/applications/velora.desktop mime=$usr/share/mime/packages/velora.xml
  desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate: $desktop"
  xmllint --noout "$mime" || fail "$mime is not well-formed"
  # The file type is one the MIME database accepts and the entry offers to open.
  mkdir -p "$work/mime/packages"
  cp "$mime" "$work/mime/packages/"
  XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>"$work/mime.err" || fail "update-mime-database failed"
  [[ ! -s $work/mime.err ]] || fail "update-mime-database: $(cat "$work/mime.err")"
  grep -qx '50:application/x-velora-project:\*\.vlp' "$work/mime/globs2" ||
    fail "*.vlp is not application/x-velora-project"
  grep -qx 'MimeType=application/x-velora-project;' "$desktop" || fail "the entry opens no .vlp"
  grep -qx 'Exec=VeloraBuild %f' "$desktop" || fail "the entry does not pass the file"
  [[ -x $usr/bin/VeloraBuild ]] || fail "the entry's program is not installed"
  test_icons "$usr/share/icons/hicolor" "$3/screenshots"
  test_metainfo "$usr"

  # Every page renders without warnings, under its name.
  local page name
  for name in VeloraBuild vlbuild obexpush runtimehost; do
    page=$usr/share/man/man1/$name.1.gz
    [[ -f $page ]] || { fail "no manual page $name"; continue; }
    [[ -z $(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ]] ||
      fail "$name.1: $(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^       $name - " || fail "$name.1 has no NAME line"
    [[ $(gzip -dc "$page" | head -c 4) == .TH* ]] || fail "$name.1 is not a roff page"
  done
  test_md2man "$source/scripts/md2man.py"
  test_member_modes "$source/packaging/deb-member-modes.py"
}

# The window and its menu entry agree, as docks and task bars match them: on X11 the window's
# class is the entry's StartupWMClass, on Wayland its application id is the entry's file name.
test_desktop() {
  local usr=$1$prefix entry=$1$prefix/share/applications/velora.desktop
  command -v xvfb-run >/dev/null && command -v weston >/dev/null ||
    { echo "xvfb-run or weston is not installed"; exit 77; }
  local class
  class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [[ -n $class ]] || fail "the entry names no StartupWMClass"
  mkdir -p "$work/home"
  cat >"$work/x11.sh" <<'EOF'
"$@" >"$WORK/x11.log" 2>&1 &
program=$!
# Up to 40 s: a first start makes the user's kit, slow under a sanitizer on a busy machine.
for ((i = 0; i < 400; i++)); do
  id=$(xdotool search --name '^VeloraBuild$' 2>/dev/null | head -1)
  [[ -n $id ]] && break
  sleep 0.1
done
[[ -n $id ]] && xprop -id "$id" WM_CLASS
kill $program
wait $program
EOF
  # On the X server whatever the caller's platform (the sanitizer run exports offscreen).
  fresh_user "$work/home" env WORK="$work" QT_QPA_PLATFORM=xcb timeout -k 5 90 xvfb-run -a -s '-nolisten tcp' \
    bash "$work/x11.sh" "$usr/bin/VeloraBuild" >"$work/wm_class" 2>&1
  grep -q "^WM_CLASS(STRING) = \"[^\"]*\", \"$class\"$" "$work/wm_class" ||
    fail "the window's class is not $class: $(cat "$work/wm_class" "$work/x11.log")"

  # Wayland: a headless compositor of the test's own; the client's protocol trace shows the id.
  local runtime=$work/home/runtime socket=velora-test-$$
  mkdir -p "$runtime" && chmod 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  local weston=$! i
  for ((i = 0; i < 100; i++)); do
    [[ -S $runtime/$socket ]] && break
    sleep 0.1
  done
  fresh_user "$work/home" env WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland \
    timeout -k 5 60 "$usr/bin/VeloraBuild" >"$work/wayland.log" 2>&1 &
  local window=$!
  for ((i = 0; i < 400; i++)); do
    grep -q 'set_app_id(' "$work/wayland.log" && break
    sleep 0.1
  done
  kill $window
  wait $window
  kill $weston
  wait $weston
  local id
  id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)")$/\1/p' "$work/wayland.log" | head -1)
  [[ $id == "$(basename "$entry" .desktop)" ]] ||
    fail "the window's application id is '$id', not that of $(basename "$entry"): $(tail -3 "$work/weston.log")"
}

# The package's member modes: set to 0644 in a real archive; what is no archive is refused.
test_member_modes() {
  local tool=$1
  printf 'data\n' >"$work/member"
  chmod 600 "$work/member"
  rm -f "$work/modes.a"
  ar qc "$work/modes.a" "$work/member" 2>/dev/null
  python3 "$tool" "$work/modes.a" || fail "the member modes were not set"
  [[ $(ar tv "$work/modes.a" | cut -d' ' -f1) == rw-r--r-- ]] || fail "member modes: $(ar tv "$work/modes.a")"
  printf 'no archive' >"$work/bad.deb"
  head -c 70 "$work/modes.a" >"$work/short.deb"
  local bad
  for bad in bad short; do
    python3 "$tool" "$work/$bad.deb" 2>"$work/bad.err" && fail "the member modes took $bad.deb"
    grep -q "^deb-member-modes.py: $work/$bad.deb: " "$work/bad.err" || fail "no reason for $bad.deb"
  done
}

# The page maker: roff's control characters in the text stay text; bad sources are refused.
test_md2man() {
  local tool=$1
  printf '%% T 1\n# NAME\nt - a test\n# A\n.in 40\n'"'"'quote\nback\\slash -x **-b**\n\nthe-long-term\n: text\n' \
    >"$work/ok.md"
  SOURCE_DATE_EPOCH=1700000000 python3 "$tool" "$work/ok.md" "$work/ok.1" ||
    fail "md2man refused a good page"
  # The page's date is the source date's day (UTC), so a build gives the same page every time.
  [[ $(head -1 "$work/ok.1") == '.TH T 1 "2023-11-14"' ]] || fail "md2man's date: $(head -1 "$work/ok.1")"
  SOURCE_DATE_EPOCH=soon python3 "$tool" "$work/ok.md" "$work/bad.1" 2>"$work/bad.err" &&
    fail "md2man took a SOURCE_DATE_EPOCH that is no number"
  grep -q 'SOURCE_DATE_EPOCH' "$work/bad.err" || fail "md2man did not say what was wrong with the date"
  local text
  text=$(MANWIDTH=80 man -l "$work/ok.1" 2>/dev/null)
  [[ $text == *".in 40 'quote back\\slash -x -b"* ]] || fail "md2man lost text: $text"
  [[ $text == *"the-long-term"$'\n'"              text"* ]] || fail "md2man lost the definition: $text"
  local bad
  for bad in '# NAME\nno title\n' '%% T 1\n```\nopen\n' '%% T 1\n: text without term\n' '%% T\n'; do
    printf "$bad" >"$work/bad.md"
    python3 "$tool" "$work/bad.md" "$work/bad.1" 2>"$work/bad.err" && fail "md2man took: $bad"
    grep -q "^md2man.py: $work/bad.md: " "$work/bad.err" || fail "md2man gave no reason for: $bad"
  done
}

# make_package <cpack> <build folder> <out folder>: the Debian package, built by someone whose
# umask keeps others out (or with the umask $umask); its path on standard output.
make_package() {
  rm -rf "$3"
  (cd "$work" && umask "${umask:-027}" && "$1" --config "$2/CPackConfig.cmake" -G DEB -B "$3") \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; return 1; }
  local debs=("$3"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { fail "packages made: ${debs[*]}"; return 1; }
  echo "${debs[0]}"
}

# The package the other package tests share (the fixture), built once into <folder>.
test_package_build() {
  make_package "$1" "$2" "$3" >/dev/null
}

test_package() {
  local build=$1 stage=$2 deb
  deb=$(ls "$3"/velora_*.deb) || { fail "no package in $3"; return; }
  # The same files as the installation, links as links, the kit's tools executable.
  dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c failed"
  awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort \
    >"$work/packaged"
  listing "$stage" >"$work/installed"
  diff "$work/installed" "$work/packaged" >&2 || fail "the package's files are not the installed ones"
  grep -q '^l.* \./usr/share/velora/bin/runtimehost -> \.\./\.\./\.\./bin/runtimehost$' \
    "$work/contents" || fail "the kit's runtimehost link is not a link in the package"
  grep -q '^-rwxr-xr-x .* \./usr/share/velora/bin/xgcc$' "$work/contents" ||
    fail "the kit's tools are not executable in the package"
  grep -q '^-rw-r--r-- .* \./usr/share/velora/bin/version.dat$' "$work/contents" ||
    fail "the kit's data files are not plain files in the package"
  awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--|lrwxrwxrwx)$/' "$work/contents" >"$work/modes"
  [[ ! -s $work/modes ]] || fail "packaged with other modes: $(head -3 "$work/modes")"
  # The dependencies computed from the binaries, and those of the kit's tools.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  local wanted
  for wanted in libqt6widgets6 libqt6network6 libqt6core6 libsdl1.2debian libsdl-image1.2 \
                libsdl-ttf2.0-0 libsdl-sound1.2 libexpat1 libbluetooth3 libc6 python3 zip unzip; do
    [[ ", $depends," == *", $wanted "* || ", $depends," == *", $wanted,"* ]] ||
      fail "Depends lacks $wanted: $depends"
  done
  [[ $(dpkg-deb -f "$deb" Package) == velora ]] || fail "the package is not named velora"
  local version
  version=$(VELORADIR=/nonexistent "$stage$prefix/bin/vlbuild" --version)
  [[ "vlbuild $(dpkg-deb -f "$deb" Version)" == "$version" ]] ||
    fail "the package's version is not the program's: $(dpkg-deb -f "$deb" Version), $version"
}

# dpkg_root <root> <dpkg arguments>: dpkg on a system of the test's own below <root>; the
# libraries the package depends on are those of the machine, not of that root.
dpkg_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/log"
  touch "$1/var/lib/dpkg/status" "$1/var/lib/dpkg/available"
  dpkg --root="$1" --force-depends --force-script-chrootless --log="$1/var/log/dpkg.log" "${@:2}" \
    >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg ${*:2} failed"; }
}

# next_release <package> <folder>: the same package as the next release would be: release and
# version one higher, and a new tool in the kit. Its path on standard output.
next_release() {
  local tree=$2/tree release
  dpkg-deb -R "$1" "$tree"
  release=$(( $(head -1 "$tree/usr/share/velora/bin/version.dat") + 1 ))
  echo "$release" >"$tree/usr/share/velora/bin/version.dat"
  printf '#!/bin/sh\necho new\n' >"$tree/usr/share/velora/bin/newtool"
  chmod 755 "$tree/usr/share/velora/bin/newtool"
  sed -i "s/^Version: .*/Version: $(dpkg-deb -f "$1" Version)+next/" "$tree/DEBIAN/control"
  (cd "$tree" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b "$tree" "$2/next.deb" >/dev/null
  echo "$2/next.deb"
}

# An upgrade from one package to the next, then its removal and installation again, with dpkg
# on a root of the test's own: the user's kit reports the release installed at each point.
test_upgrade() {
  local deb root=$work/root home=$work/home next
  deb=$(ls "$1"/velora_*.deb) || { fail "no package in $1"; return; }
  local kit=$home/.local/share/velora installed=$root/usr/share/velora
  mkdir -p "$home" "$work/next"
  dpkg_root "$root" -i "$deb"
  start "$home" "$root/usr/bin/vlbuild" --help || fail "the first start failed"
  local first
  first=$(cat "$installed/bin/version.dat")
  [[ $(cat "$kit/bin/version.dat") == "$first" ]] || fail "the kit does not report release $first"
  printf '<Config version="1">\n</Config>\n' >"$kit/bin/config.xml"
  cp "$kit/bin/config.xml" "$work/config.xml"

  next=$(next_release "$deb" "$work/next")
  dpkg_root "$root" -i "$next"
  [[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' velora) == *+next ]] ||
    fail "the next release was not installed"
  start "$home" "$root/usr/bin/vlbuild" --help || fail "the start after the upgrade failed"
  [[ $(cat "$kit/bin/version.dat") == $((first + 1)) ]] ||
    fail "after the upgrade the kit reports release $(cat "$kit/bin/version.dat"), not $((first + 1))"
  [[ $(readlink "$kit/bin/newtool") == "$installed/bin/newtool" ]] || fail "the new tool was not linked"
  cmp -s "$work/config.xml" "$kit/bin/config.xml" || fail "the upgrade changed the user's config.xml"

  # Removed: the kit's links lead nowhere, the user's files stay; installed again: they work.
  dpkg_root "$root" -r velora
  [[ ! -e $installed/bin/xgcc && -L $kit/bin/xgcc ]] || fail "the removal left the installed kit"
  [[ -f $kit/bin/config.xml ]] || fail "the removal took the user's config.xml"
  dpkg_root "$root" -i "$deb"
  cp -r "$installed/projects/Demo" "$work/Demo"
  fresh_user "$home" "$root/usr/bin/vlbuild" "$work/Demo/Demo.vlp" >"$work/again.log" 2>&1 ||
    fail "vlbuild after installing again: $(tail -5 "$work/again.log")"
  [[ $(cat "$kit/bin/version.dat") == "$first" ]] || fail "the kit does not report release $first again"
}

# Debian's own checks: no error but the made-up host of the default maintainer, no warning, no
# informational tag on missing hardening.
test_lintian() {
  local deb
  deb=$(ls "$1"/velora_*.deb) || { fail "no package in $1"; return; }
  command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
  lintian -I "$deb" >"$work/lintian" 2>"$work/lintian.err"
  local allowed='^$'
  if [[ $(dpkg-deb -f "$deb" Maintainer) == "Velora developers <velora@localhost>" ]]; then
    allowed='^E: velora: bogus-mail-host(-in-debian-changelog)? '
  fi
  grep -E '^[EW]: ' "$work/lintian" | grep -Ev "$allowed" >"$work/lintian.bad"
  # A sanitizer build is not hardened (the sanitizers and fortify do not mix); its package is
  # checked for everything else.
  if [[ $2 == hardened ]]; then
    grep -E '^[IX]: velora: hardening-' "$work/lintian" >>"$work/lintian.bad"
  fi
  [[ ! -s $work/lintian.bad ]] || fail "lintian: $(cat "$work/lintian.bad")"
  grep -q '^E: velora: bogus-mail-host Maintainer' "$work/lintian" ||
    [[ $allowed == '^$' ]] || fail "lintian did not check the maintainer: $(cat "$work/lintian" "$work/lintian.err")"
  # The package documents itself as Debian asks.
  dpkg-deb -x "$deb" "$work/root"
  local doc=$work/root/usr/share/doc/velora
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" || fail "the copyright file is not machine-readable"
  grep -qx 'License: MIT' "$doc/copyright" || fail "the copyright file does not name MIT"
  [[ $(gzip -dc "$doc/changelog.gz" | head -1) == "velora ($(dpkg-deb -f "$deb" Version)) "* ]] ||
    fail "the changelog does not name the package's version"
}

# Two package builds of the same commit, at different times, give the same bytes.
test_reproducible() {
  local cpack=$1 build=$2 first again
  first=$(ls "$3"/velora_*.deb) || { fail "no package in $3"; return; }
  # A later build: other time stamps on the build's files, another time zone and umask.
  sleep 2
  touch "$build/packaging/velora-launcher" "$build/kit/bin/version.dat" "$build/kit/bin/vlspec.fon"
  again=$(TZ=Asia/Tokyo umask=022 make_package "$cpack" "$build" "$work/again") || return
  cmp "$first" "$again" >&2 || {
    dpkg-deb -c "$first" >"$work/first.list"; dpkg-deb -c "$again" >"$work/again.list"
    diff "$work/first.list" "$work/again.list" | head >&2
    fail "two package builds differ"
  }
  # Every time stamp in the package is the source date.
  dpkg-deb --fsys-tarfile "$first" | tar -tv --full-time 2>/dev/null | awk '{ print $4 " " $5 }' |
    sort -u >"$work/times"
  [[ $(wc -l <"$work/times") -eq 1 ]] || fail "the package holds several times: $(head -3 "$work/times")"

  # The runtime archives: made twice, in two time zones, at two moments, the same bytes, and
  # each entry carries the source date.
  local kit
  for kit in one two; do
    mkdir -p "$work/$kit/profiles/runtimes/1"
    cp "$build/kit/profiles/runtimes/1/devices.txt" "$work/$kit/profiles/runtimes/1/"
  done
  SOURCE_DATE_EPOCH=1700000000 TZ=UTC sh "$build/kit/bin/make-runtime-archives" "$work/one" >/dev/null
  sleep 2
  SOURCE_DATE_EPOCH=1700000000 TZ=Asia/Tokyo sh "$build/kit/bin/make-runtime-archives" "$work/two" \
    >/dev/null
  local jar=profiles/runtimes/1/VeloraRuntime.jar
  cmp "$work/one/$jar" "$work/two/$jar" >&2 || fail "two runtime archives of the same kit differ"
  [[ $(zipinfo -T "$work/one/$jar" velora/runtime.txt | awk '{ print $7 }') == 20231114.221320 ]] ||
    fail "the runtime archive's entries do not carry the source date: $(zipinfo -T "$work/one/$jar")"
}

case "${1:-}" in
stage) test_stage "$2" "$3" "$4" ;;
run) test_run "$2" ;;
kit) test_kit "$2" ;;
files) test_files "$2" "$3" "$4" ;;
desktop) test_desktop "$2" ;;
package_build) test_package_build "$2" "$3" "$4" ;;
package) test_package "$2" "$3" "$4" ;;
lintian) test_lintian "$2" "$3" ;;
upgrade) test_upgrade "$2" ;;
reproducible) test_reproducible "$2" "$3" "$4" ;;
*) echo "usage: $0 stage|run|kit|files|desktop|package_build|package|lintian|upgrade|reproducible ..." >&2; exit 2 ;;
esac
[[ $failures -eq 0 ]] || { echo "$failures checks failed" >&2; exit 1; }
echo "all checks passed"
