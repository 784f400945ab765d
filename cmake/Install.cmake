# Installation as a Linux desktop program (cmake --install, DESTDIR, CPack's Debian package).
#
#   bin/VeloraBuild, bin/vlbuild        the launcher (packaging/velora-launcher.sh.in): makes the
#                                       per-user kit once, then starts the program below
#   bin/obexpush, bin/runtimehost       the programs themselves
#   lib/velora/                         VeloraBuild, vlbuild and vlrespack, which need VELORADIR
#   lib/velora/links/                   the window's network and Bluetooth parts, opened on use
#   share/velora/                       the kit, read-only: the build tree's kit, generated files
#                                       included, and the runtime archives
#   share/applications, share/icons/hicolor, share/mime/packages, share/man/man1
#
# Every installed file comes from the build tree (the kit from ${VL_KIT_DIR}, the icons, manual
# pages and launcher from ${VL_PACKAGING_DIR}) or is a checked-in packaging source; nothing the
# build generates is taken from the source tree.

include(GNUInstallDirs)

set(VL_INSTALL_NAME velora)
# Private programs go where Debian puts them, /usr/lib/<package>, not on PATH.
set(VL_INSTALL_PROGRAMDIR lib/${VL_INSTALL_NAME} CACHE STRING
    "Folder (below the prefix) of the programs the launchers start")
set(VL_INSTALL_KITDIR ${CMAKE_INSTALL_DATADIR}/${VL_INSTALL_NAME} CACHE STRING
    "Folder (below the prefix) of the read-only kit")
set(VL_PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Modes are set here, not taken from the umask of whoever builds or installs: under umask 027
# the folders would be 0750 and other users could not read the installed kit.
set(VL_DATA_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VL_PROGRAM_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${VL_PROGRAM_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${VL_PROGRAM_PERMISSIONS})

# CMake 3.25 still makes the folders above installed files with the umask's mode, so the last
# install step opens every folder that holds an installed file to reading by all: below
# DESTDIR every folder up to it (the stage is the installation's own), else the folders from
# the prefix down. Only the read and search bits are added; other bits a folder has stay.
function(vl_install_open_folders)
  install(CODE [[
    # The manifest names the files without DESTDIR.
    set(top "$ENV{DESTDIR}")
    if(top STREQUAL "")
      get_filename_component(top "${CMAKE_INSTALL_PREFIX}" DIRECTORY)
    endif()
    set(folders "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      get_filename_component(folder "$ENV{DESTDIR}${file}" DIRECTORY)
      string(FIND "${folder}" "${top}/" at)
      while(at EQUAL 0)
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
        string(FIND "${folder}" "${top}/" at)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    if(folders)
      execute_process(COMMAND chmod go+rx ${folders} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ]])
endfunction()
set(VL_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS obexpush runtimehost DESTINATION ${CMAKE_INSTALL_BINDIR}
        PERMISSIONS ${VL_PROGRAM_PERMISSIONS})
install(TARGETS VeloraBuild vlbuild vlrespack DESTINATION ${VL_INSTALL_PROGRAMDIR}
        PERMISSIONS ${VL_PROGRAM_PERMISSIONS})
# The window opens it from links/ beside itself. A library, not a program: not executable.
install(TARGETS vl_gui_links LIBRARY DESTINATION ${VL_INSTALL_PROGRAMDIR}/links
        PERMISSIONS ${VL_DATA_PERMISSIONS})

# The launcher finds the program folder and the kit relative to its own folder, so the same
# script works under any prefix and below DESTDIR.
file(RELATIVE_PATH VL_LAUNCHER_TO_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${VL_INSTALL_PROGRAMDIR})
file(RELATIVE_PATH VL_LAUNCHER_TO_KIT /${CMAKE_INSTALL_BINDIR} /${VL_INSTALL_KITDIR})
configure_file(${VL_PACKAGING_SOURCE_DIR}/velora-launcher.sh.in ${VL_PACKAGING_DIR}/velora-launcher
               @ONLY)
foreach(program VeloraBuild vlbuild)
  install(PROGRAMS ${VL_PACKAGING_DIR}/velora-launcher DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME ${program} PERMISSIONS ${VL_PROGRAM_PERMISSIONS})
endforeach()

# Relative links, made in the build tree and installed as links: VeloraBuild looks for obexpush
# beside itself first, and VeloraEmu for runtimehost in the kit's bin folder first.
function(vl_install_link name target destination)
  set(link ${VL_PACKAGING_DIR}/links/${destination}/${name})
  get_filename_component(folder ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${destination})
endfunction()
file(RELATIVE_PATH to_bin /${VL_INSTALL_PROGRAMDIR} /${CMAKE_INSTALL_BINDIR})
vl_install_link(obexpush ${to_bin}/obexpush ${VL_INSTALL_PROGRAMDIR})
file(RELATIVE_PATH to_bin /${VL_INSTALL_KITDIR}/bin /${CMAKE_INSTALL_BINDIR})
vl_install_link(runtimehost ${to_bin}/runtimehost ${VL_INSTALL_KITDIR}/bin)

# The kit: every file of the build tree's kit that the build put there (the mirrored source kit
# and the generated files, the runtime archives among them), never what a run or a test left in
# it (bin/config.xml, update.zip). Run at the end of the configure, when every generated file is
# known.
function(vl_install_kit)
  get_property(generated GLOBAL PROPERTY VL_KIT_GENERATED)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${VL_KIT_SOURCE_DIR} ${VL_KIT_SOURCE_DIR}/*)
  list(REMOVE_ITEM files .clang-format)
  # Hidden folders of the source kit (profiles/vendors/.attic, .drafts) are fixtures of the
  # profile database's tests, which show that such folders are skipped; the build tree's kit
  # keeps them for those tests, an installed kit has no use for them.
  list(FILTER files EXCLUDE REGEX "(^|/)\\.[^/]+/")
  list(APPEND files ${generated})
  list(REMOVE_DUPLICATES files)
  # The kit's tools keep their execute bit (CMake 3.25 cannot ask for it itself).
  execute_process(COMMAND find . -type f -perm -u+x WORKING_DIRECTORY ${VL_KIT_SOURCE_DIR}
                  OUTPUT_VARIABLE programs)
  string(REPLACE "./" "" programs "${programs}")
  string(REPLACE "\n" ";" programs "${programs}")
  foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    set(kind FILES)
    set(modes ${VL_DATA_PERMISSIONS})
    if(file IN_LIST programs)
      set(kind PROGRAMS)
      set(modes ${VL_PROGRAM_PERMISSIONS})
    endif()
    install(${kind} ${VL_KIT_DIR}/${file} DESTINATION ${VL_INSTALL_KITDIR}/${folder}
            PERMISSIONS ${modes})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vl_install_kit)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vl_install_open_folders)

include(${PROJECT_SOURCE_DIR}/cmake/Desktop.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)
