#!/usr/bin/env bash
# Peak memory of a build whose tools print a lot: `vlbuild -j3` on a library of three sources,
# each compiled by a kit whose xgcc first prints 400 MiB of 79-character lines and then compiles.
# vlbuild's standard output goes to a reader that only counts it (wc -c), so all 1.2 GiB must come
# through. Goal: vlbuild's peak RSS under 100 MB. References in the same run, each the peak RSS
# of what /usr/bin/time starts (the largest of it and its children, RUSAGE_CHILDREN): `cat` moving
# the same three outputs, and the three stand-in compiles alone. Prints the figures and
# "ratio output_memory: vlbuild / cat"; exits 1 only when a build fails or output goes missing.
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
# The stand-in: a chatty compiler, then the kit's own.
cat >"$kit/bin/xgcc" <<EOF
#!/bin/sh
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

tool_bytes=$((3 * mib * 1024 * 1024))

# peak FILE CMD...: runs CMD under /usr/bin/time, its standard output counted into FILE.count,
# its peak RSS in kB into FILE.kb; the command's own status is returned.
peak() {
  local file=$1 status=0
  shift
  /usr/bin/time -f '%M' -o "$file.kb" "$@" | wc -c >"$file.count" || status=$?
  return "$status"
}

# The three stand-ins at once, as the build runs them (the compiles' objects go to scratch).
three_tools() {
  local i
  for i in 0 1 2; do
    "$kit/bin/xgcc" -c "$(find "$project" -name "f$i.c")" -o "$scratch/f$i.o" &
  done
  wait
}
export -f three_tools
export kit project scratch

rm -rf "$project/Output"
if ! peak "$scratch/vlbuild" "$vlbuild" -j3 "$project/bench.vlp" 2>"$scratch/vlbuild.err"; then
  echo "vlbuild -j3 failed:" >&2
  tail -n 20 "$scratch/vlbuild.err" >&2
  exit 1
fi
peak "$scratch/tools" bash -c three_tools
three_tools | peak "$scratch/cat" cat

vl_kb=$(tail -n 1 "$scratch/vlbuild.kb") vl_bytes=$(cat "$scratch/vlbuild.count")
tools_kb=$(tail -n 1 "$scratch/tools.kb")
cat_kb=$(tail -n 1 "$scratch/cat.kb") cat_bytes=$(cat "$scratch/cat.count")
echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vlbuild -j3: peak RSS $((vl_kb / 1024)) MiB ($vl_kb kB), standard output $vl_bytes bytes"
echo "cat moving the same output: peak RSS $((cat_kb / 1024)) MiB ($cat_kb kB), $cat_bytes bytes"
echo "the three stand-in compiles alone: peak RSS $((tools_kb / 1024)) MiB ($tools_kb kB)"
echo "ratio output_memory: $(awk -v a="$vl_kb" -v b="$cat_kb" 'BEGIN { printf "%.1f", a / b }')x cat's peak RSS"
if ((vl_bytes < tool_bytes || cat_bytes < tool_bytes)); then
  echo "output missing: the tools printed $tool_bytes bytes" >&2
  exit 1
fi
if ((vl_kb < goal_kb)); then
  echo "goal met: under 100 MB"
else
  echo "goal missed: $((vl_kb / 1000)) MB, not under 100 MB"
fi
