#!/usr/bin/env bash
# Peak memory of a build whose tools print a lot: `vlbuild -j3` on a library of three sources,
# each compiled by a kit whose xgcc first prints 400 MiB of 79-character lines and then compiles.
# vlbuild's standard output goes to a reader that only counts it, so all 1.2 GiB must come
# through. Goal: vlbuild's peak RSS under 100 MB. References in the same run, each the peak RSS
# of what /usr/bin/time starts (the largest of it and its children, RUSAGE_CHILDREN): `cat` moving
# the same three outputs, and the three stand-in compiles alone. Both sides must move as many
# bytes of the tools' output as the stand-ins alone print, line ends aside (vlbuild's own lines,
# counted from a quiet run of the same build, taken off its count; the three tools' lines
# interleave, so bytes are what can be compared, not lines), and compile every source. Prints
# the figures and "ratio output_memory: vlbuild / cat" with what was checked; a build that fails
# or a count that differs prints no ratio and exits 1.
# Needs a built vlbuild (VLBUILD, or $VL_BUILD_DIR/console/vlbuild) and its kit
# ($VL_BUILD_DIR/kit); VL_BENCH_MIB changes the 400 MiB per compile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
vlbuild=${VLBUILD:-$build/console/vlbuild}
mib=${VL_BENCH_MIB:-400}
goal_kb=$((100 * 1000))
[[ -x $vlbuild ]] || { echo "No $vlbuild: build it first" >&2; exit 1; }
[[ -d $build/kit/bin ]] || { echo "No kit in $build/kit: build the vl_kit target first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
kit=$scratch/kit
cp -r "$build/kit" "$kit"
rm -f "$kit/bin/config.xml"
mv "$kit/bin/xgcc" "$kit/bin/xgcc.compile"
# The stand-in: a chatty compiler, then the kit's own; VL_BENCH_QUIET leaves the talk out.
cat >"$kit/bin/xgcc" <<EOF
#!/bin/sh
[ -n "\${VL_BENCH_QUIET:-}" ] ||
  yes 'warning: a compiler that talks a great deal, line after line of the same length....' |
  head -c $((mib * 1024 * 1024))
exec "\$(dirname "\$0")/xgcc.compile" "\$@"
EOF
chmod +x "$kit/bin/xgcc"

project=$scratch/project
sh "$root/tests/console/make_project.sh" "$project" bench 3
# A library: the compiles and one archive step, no packaging.
sed -i 's|<Property name="configType" value="app"/>|<Property name="configType" value="lib"/><Property name="outputPath" value="bench.lib"/>|' \
  "$project/bench.vlp"
export VELORADIR=$kit
unset VELORA_JOBS VELORA_COMPILER_LAUNCHER

# count: the bytes read, line ends aside (vlbuild ends a tool's last line when the tool did not).
count() { tr -d '\n' | wc -c; }

# peak FILE CMD...: runs CMD under /usr/bin/time, its standard output counted into FILE.count,
# its peak RSS in kB into FILE.kb; the command's own status is returned.
peak() {
  local file=$1 status=0
  shift
  /usr/bin/time -f '%M' -o "$file.kb" "$@" | count >"$file.count" || status=$?
  return "$status"
}

# The three stand-ins at once, as the build runs them (the compiles' objects go to scratch).
three_tools() {
  local i
  rm -rf "$scratch/objects"
  mkdir -p "$scratch/objects"
  for i in 0 1 2; do
    "$kit/bin/xgcc" -c "$(find "$project" -name "f$i.c")" -o "$scratch/objects/f$i.o" &
  done
  wait
}
# compiled FOLDER: how many compiled files the last run left in FOLDER.
compiled() { find "$1" -maxdepth 1 -name 'f[0-9]*.[so]' -size +0 | wc -l; }
export -f three_tools
export kit project scratch

# vlbuild's own lines: the same build with quiet tools.
rm -rf "$project/Output"
if ! VL_BENCH_QUIET=1 "$vlbuild" -j3 "$project/bench.vlp" >"$scratch/quiet.out" 2>"$scratch/vlbuild.err"; then
  echo "vlbuild -j3 with quiet tools failed:" >&2
  tail -n 20 "$scratch/vlbuild.err" >&2
  exit 1
fi
rm -rf "$project/Output"
if ! peak "$scratch/vlbuild" "$vlbuild" -j3 "$project/bench.vlp" 2>"$scratch/vlbuild.err"; then
  echo "vlbuild -j3 failed:" >&2
  tail -n 20 "$scratch/vlbuild.err" >&2
  exit 1
fi
vl_compiled=$(compiled "$project/Output")
peak "$scratch/tools" bash -c three_tools
three_tools | peak "$scratch/cat" cat
cat_compiled=$(compiled "$scratch/objects")

vl_kb=$(tail -n 1 "$scratch/vlbuild.kb") vl_bytes=$(cat "$scratch/vlbuild.count")
vl_own=$(count <"$scratch/quiet.out")
tools_kb=$(tail -n 1 "$scratch/tools.kb") tools_bytes=$(cat "$scratch/tools.count")
cat_kb=$(tail -n 1 "$scratch/cat.kb") cat_bytes=$(cat "$scratch/cat.count")
vl_moved=$((vl_bytes - vl_own))
echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vlbuild -j3: peak RSS $((vl_kb / 1024)) MiB ($vl_kb kB), standard output $vl_bytes bytes ($vl_own its own), line ends aside"
echo "cat moving the same output: peak RSS $((cat_kb / 1024)) MiB ($cat_kb kB), $cat_bytes bytes"
echo "the three stand-in compiles alone: peak RSS $((tools_kb / 1024)) MiB ($tools_kb kB), $tools_bytes bytes"
if ((tools_bytes == 0 || vl_moved != tools_bytes || cat_bytes != tools_bytes)); then
  echo "ratio output_memory: none, the stand-ins alone printed $tools_bytes bytes (line ends aside), through vlbuild $vl_moved arrived, through cat $cat_bytes"
  exit 1
fi
sources=$(find "$project" -name '*.c' | wc -l)
if ((vl_compiled != sources || cat_compiled != sources)); then
  echo "ratio output_memory: none, of $sources sources vlbuild compiled $vl_compiled, the tools under cat $cat_compiled"
  exit 1
fi
echo "ratio output_memory: $(awk -v a="$vl_kb" -v b="$cat_kb" 'BEGIN { printf "%.1f", a / b }')x cat's peak RSS, same work each: $tools_bytes bytes of the tools' output (line ends aside), $sources compiles"
if ((vl_kb < goal_kb)); then
  echo "goal met: under 100 MB"
else
  echo "goal missed: $((vl_kb / 1000)) MB, not under 100 MB"
fi
