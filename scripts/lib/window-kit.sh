# Sourced by the scripts that start VeloraBuild. make_window_kit DEST copies a kit the window can
# run on to DEST: the build tree's kit when it is a whole one (it has profiles/), otherwise the
# source kit ($VELORADIR, or kit/ of this repository) with the build tree's generated files
# (the window's icons in bin/gfx) laid over it. Needs $root and $build.
make_window_kit() {
  local dest=$1 generated=$build/kit
  if [[ -d $generated/profiles ]]; then
    cp -r "$generated" "$dest"
  else
    cp -r "${VELORADIR:-$root/kit}" "$dest"
    [[ -d $generated ]] && cp -r "$generated/." "$dest/"
  fi
  if [[ ! -d $dest/bin/gfx ]]; then
    echo "warning: no icons in $generated/bin/gfx (the vl_kit_icons target makes them)" >&2
  fi
}
