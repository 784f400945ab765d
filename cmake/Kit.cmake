# The kit in the build tree. ${VL_KIT_DIR} (${PROJECT_BINARY_DIR}/kit) is the source kit/
# mirrored file by file plus the files the build generates (bin/vlspec.fon, ...). The programs,
# tests, benchmarks and scripts use it as VELORADIR; nothing is ever written into the source kit/.
#
# Target vl_kit (part of ALL) brings it up to date: a kit file is copied again when it changes in
# the source, and a file added to kit/ joins at the next build (the list is globbed with
# CONFIGURE_DEPENDS). A file removed from kit/ stays in the build kit until that is removed.
#
# A generated kit file is made by a target of its own that writes it under ${VL_KIT_DIR}; one
# line then makes it part of the kit:
#
#   vl_kit_add_generated(my_icons OUTPUTS bin/gfx/open.png bin/gfx/save.png)
#
# vl_kit then depends on my_icons, and the listed paths (relative to the kit) are never copied
# from the source kit over what the target made. Call it anywhere after this file is included
# (the mirror is set up at the end of the top-level configure, when every call has been seen).

set(VL_KIT_SOURCE_DIR ${PROJECT_SOURCE_DIR}/kit)
set(VL_KIT_DIR ${PROJECT_BINARY_DIR}/kit)

add_custom_target(vl_kit ALL)
set_property(GLOBAL PROPERTY VL_KIT_GENERATED "")

# vl_kit_add_generated(TARGET [OUTPUTS kit-relative paths...])
function(vl_kit_add_generated target)
  cmake_parse_arguments(G "" "" "OUTPUTS" ${ARGN})
  add_dependencies(vl_kit ${target})
  set_property(GLOBAL APPEND PROPERTY VL_KIT_GENERATED ${G_OUTPUTS})
endfunction()

# One copy step per source kit file, each re-run when its file changes.
function(vl_kit_mirror)
  get_property(generated GLOBAL PROPERTY VL_KIT_GENERATED)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${VL_KIT_SOURCE_DIR} ${VL_KIT_SOURCE_DIR}/*)
  set(copies)
  foreach(file IN LISTS files)
    if(file IN_LIST generated)
      continue()
    endif()
    add_custom_command(OUTPUT ${VL_KIT_DIR}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${VL_KIT_SOURCE_DIR}/${file} ${VL_KIT_DIR}/${file}
      DEPENDS ${VL_KIT_SOURCE_DIR}/${file}
      VERBATIM)
    list(APPEND copies ${VL_KIT_DIR}/${file})
  endforeach()
  add_custom_target(vl_kit_mirror DEPENDS ${copies})
  add_dependencies(vl_kit vl_kit_mirror)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vl_kit_mirror)

# The runtime archives the Java ME packages are made from (profiles/runtimes/*/VeloraRuntime.jar,
# not kept in git), made by the kit's own script in every runtime folder with a devices.txt, so
# that a build against this kit packages right after `cmake --build`. One command makes them
# all: the script goes over every runtime folder, and two runs side by side would write the same
# archive. It runs after the mirror has put the devices.txt files in place.
file(GLOB vl_kit_runtime_lists CONFIGURE_DEPENDS RELATIVE ${VL_KIT_SOURCE_DIR}
     ${VL_KIT_SOURCE_DIR}/profiles/runtimes/*/devices.txt)
set(vl_kit_runtime_archives "")
set(vl_kit_runtime_list_sources "")
foreach(list IN LISTS vl_kit_runtime_lists)
  get_filename_component(runtime ${list} DIRECTORY)
  list(APPEND vl_kit_runtime_archives ${runtime}/VeloraRuntime.jar)
  list(APPEND vl_kit_runtime_list_sources ${VL_KIT_SOURCE_DIR}/${list})
endforeach()
if(vl_kit_runtime_archives)
  list(TRANSFORM vl_kit_runtime_archives PREPEND ${VL_KIT_DIR}/ OUTPUT_VARIABLE archive_paths)
  add_custom_command(OUTPUT ${archive_paths}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive_paths}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VL_SOURCE_DATE_EPOCH}
            sh ${VL_KIT_SOURCE_DIR}/bin/make-runtime-archives ${VL_KIT_DIR} > /dev/null
    DEPENDS ${vl_kit_runtime_list_sources} ${VL_KIT_SOURCE_DIR}/bin/make-runtime-archives
    VERBATIM)
  add_custom_target(vl_kit_runtimes DEPENDS ${archive_paths})
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
                 CALL add_dependencies vl_kit_runtimes vl_kit_mirror)
  vl_kit_add_generated(vl_kit_runtimes OUTPUTS ${vl_kit_runtime_archives})
endif()

# The kit's font, bin/vlspec.fon, is DejaVu Sans Mono from the Debian font package.
set(VL_KIT_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
if(EXISTS ${VL_KIT_FONT_SOURCE})
  add_custom_command(OUTPUT ${VL_KIT_DIR}/bin/vlspec.fon
    COMMAND ${CMAKE_COMMAND} -E copy ${VL_KIT_FONT_SOURCE} ${VL_KIT_DIR}/bin/vlspec.fon
    DEPENDS ${VL_KIT_FONT_SOURCE}
    VERBATIM)
  add_custom_target(vl_kit_font DEPENDS ${VL_KIT_DIR}/bin/vlspec.fon)
  vl_kit_add_generated(vl_kit_font OUTPUTS bin/vlspec.fon)
else()
  message(WARNING "fonts-dejavu-core is missing: the kit has no bin/vlspec.fon")
endif()
