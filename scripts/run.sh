#!/usr/bin/env bash
# The main job on the bundled kit: installs what is missing, builds everything, then runs each
# step in scripts/run.d/ in name order with VELORADIR set to the build tree's kit (the source kit/
# mirrored with the generated files such as bin/vlspec.fon); a VELORADIR of your own wins.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VL_BUILD_DIR=${VL_BUILD_DIR:-$root/build}
export VELORADIR=${VELORADIR:-$VL_BUILD_DIR/kit}
"$root/scripts/build.sh" "$@"
echo "Built everything into $VL_BUILD_DIR; VELORADIR is $VELORADIR"
shopt -s nullglob
steps=("$root"/scripts/run.d/*.sh)
if [[ ${#steps[@]} -eq 0 ]]; then
  echo "No program to run yet: the build library and its tests are all there is."
fi
for step in "${steps[@]}"; do
  echo "== $(basename "$step" .sh)"
  bash "$step"
done
