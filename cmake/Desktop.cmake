# The desktop side of the installation: the menu entry, its icons in the hicolor theme, the
# project file type, and the manual pages. Included by cmake/Install.cmake.

install(FILES ${VL_PACKAGING_SOURCE_DIR}/velora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${VL_DATA_PERMISSIONS})
install(FILES ${VL_PACKAGING_SOURCE_DIR}/velora.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages PERMISSIONS ${VL_DATA_PERMISSIONS})

# The AppStream metadata software centres read. The id must be reverse-DNS and the screenshot
# is a web address: both are the packager's to give, as the maintainer is.
set(VL_APPSTREAM_ID "org.velora.velorabuild" CACHE STRING
    "AppStream component id (reverse-DNS) of VeloraBuild")
set(VL_APPSTREAM_SCREENSHOT "https://velora.invalid/screenshots/window-settings.png" CACHE STRING
    "Address of the screenshot the AppStream metadata shows")
string(TIMESTAMP VL_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${VL_PACKAGING_SOURCE_DIR}/velora.metainfo.xml.in
               ${VL_PACKAGING_DIR}/${VL_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${VL_PACKAGING_DIR}/${VL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo PERMISSIONS ${VL_DATA_PERMISSIONS})

# The application icon: drawn once as an SVG (packaging/velora.svg), installed as the theme's
# scalable icon, and rendered by rsvg-convert in the sizes desktops ask for, each from the
# drawing itself so that no size is a blurred scaling of another.
set(VL_DESKTOP_ICON_SIZES 16 24 32 48 64 128)
set(VL_DESKTOP_ICON_SOURCE ${VL_PACKAGING_SOURCE_DIR}/velora.svg)
install(FILES ${VL_DESKTOP_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        PERMISSIONS ${VL_DATA_PERMISSIONS})
if(VL_RSVG_CONVERT)
  set(icons "")
  foreach(size IN LISTS VL_DESKTOP_ICON_SIZES)
    set(icon ${VL_PACKAGING_DIR}/icons/${size}x${size}/velora.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_PACKAGING_DIR}/icons/${size}x${size}
      COMMAND ${VL_RSVG_CONVERT} -w ${size} -h ${size} ${VL_DESKTOP_ICON_SOURCE} -o ${icon}
      DEPENDS ${VL_DESKTOP_ICON_SOURCE}
      VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            PERMISSIONS ${VL_DATA_PERMISSIONS})
  endforeach()
  add_custom_target(vl_desktop_icons ALL DEPENDS ${icons})
endif()

# Manual pages: packaging/man/<page>.md turned into roff by scripts/md2man.py at build time,
# dated by the build's source date. The folders they name depend on the prefix, which is known
# only when installing (cmake --install --prefix, the package's /usr): the install step writes
# it where the page says @kitdir@, then compresses the page as Debian keeps them (gzip -9n: no
# name or time stamp, the same bytes every build).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VL_GZIP gzip REQUIRED)
set(VL_MAN_PAGES VeloraBuild.1 vlbuild.1 obexpush.1 runtimehost.1)
set(VL_MAN_KIT_TOKEN "@kitdir@")
list(JOIN VL_DATA_PERMISSIONS " " VL_DATA_PERMISSIONS_WORDS)
set(pages "")
foreach(page IN LISTS VL_MAN_PAGES)
  set(source ${VL_PACKAGING_SOURCE_DIR}/man/${page}.md)
  set(roff ${VL_PACKAGING_DIR}/man/${page})
  string(REGEX REPLACE ".*\\." "" section ${page})
  add_custom_command(OUTPUT ${roff}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_PACKAGING_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VL_SOURCE_DATE_EPOCH}
            ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/md2man.py ${source} ${roff}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/scripts/md2man.py
    COMMENT "Making the manual page ${page}"
    VERBATIM)
  list(APPEND pages ${roff})
  set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
  string(CONFIGURE [[
    # Installs and stage builds may run side by side: each its own work folder.
    string(RANDOM LENGTH 12 tag)
    set(work "@VL_PACKAGING_DIR@/man/install-${tag}")
    file(READ "@roff@" text)
    set(kit "${CMAKE_INSTALL_PREFIX}/@VL_INSTALL_KITDIR@")
    string(REPLACE "-" "\\-" kit "${kit}")
    string(REPLACE "@VL_MAN_KIT_TOKEN@" "${kit}" text "${text}")
    file(WRITE "${work}/@page@" "${text}")
    execute_process(COMMAND "@VL_GZIP@" -9nf "${work}/@page@" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@destination@" TYPE FILE
         PERMISSIONS @VL_DATA_PERMISSIONS_WORDS@ FILES "${work}/@page@.gz")
    file(REMOVE_RECURSE "${work}")
  ]] code @ONLY)
  install(CODE "${code}")
endforeach()
add_custom_target(vl_man_pages ALL DEPENDS ${pages})
