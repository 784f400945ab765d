# The window's icons, made at build time into the build tree's kit: ${VL_KIT_DIR}/bin/gfx.
# scripts/make-icons.sh takes them from Debian's icon themes or draws them; the list below is
# every file the window loads.

set(VL_ICON_NAMES
  ikon16x16 c s cpp h folder_open folder_closed pacman phone phoneTarget
  new open save play send2 search_mobile2 help0 orange)

find_program(VL_RSVG_CONVERT rsvg-convert)
find_program(VL_IM_CONVERT convert)
if(NOT VL_RSVG_CONVERT OR NOT VL_IM_CONVERT)
  message(WARNING "rsvg-convert or ImageMagick's convert not found: the kit gets no icons "
                  "(scripts/packages/gui-look.txt lists the packages)")
  return()
endif()

set(VL_ICON_FILES "")
foreach(name IN LISTS VL_ICON_NAMES)
  list(APPEND VL_ICON_FILES ${VL_KIT_DIR}/bin/gfx/${name}.png)
endforeach()

add_custom_command(
  OUTPUT ${VL_ICON_FILES}
  COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/make-icons.sh ${VL_KIT_DIR}/bin
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-icons.sh ${PROJECT_SOURCE_DIR}/packaging/velora.svg
  COMMENT "Making the window's icons in ${VL_KIT_DIR}/bin/gfx"
  VERBATIM)
add_custom_target(vl_kit_icons ALL DEPENDS ${VL_ICON_FILES})
list(TRANSFORM VL_ICON_NAMES REPLACE "(.+)" "bin/gfx/\\1.png" OUTPUT_VARIABLE vl_icon_paths)
vl_kit_add_generated(vl_kit_icons OUTPUTS ${vl_icon_paths})
