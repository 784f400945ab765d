#!/usr/bin/env bash
# Builds the kit's sample project with the console front end (vlbuild) in a copy under the
# build folder, then lists what its packages hold.
set -euo pipefail
: "${VELORADIR:?}" "${VL_BUILD_DIR:?}"
# The build tree's kit has its runtime archives from the build; another kit gets those it lacks.
[[ $VELORADIR -ef $VL_BUILD_DIR/kit ]] || "$VELORADIR/bin/make-runtime-archives" "$VELORADIR"
sample=$VL_BUILD_DIR/sample/Demo
rm -rf "$sample"
mkdir -p "$(dirname "$sample")"
cp -r "$VELORADIR/projects/Demo" "$sample"
# The build's own trace lines are many; the commands, tool output and result are what matter.
status=0
"$VL_BUILD_DIR/console/vlbuild" "$sample/Demo.vlp" > "$sample.log" || status=$?
grep -E '^(Running: |Build |  adding|Error )|error|warning' "$sample.log" || true
[[ $status -eq 0 ]] || { echo "vlbuild failed with $status"; exit "$status"; }
for package in "$sample"/Output/*/Demo.jar; do
  echo "== $package"
  unzip -l "$package"
done
