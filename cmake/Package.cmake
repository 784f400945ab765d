# The Debian package: cpack -G DEB in the build folder (or cpack --config <build>/CPackConfig.cmake).
# Its dependencies on libraries are computed from the installed binaries by dpkg-shlibdeps; the
# kit's tools add the programs they run.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VL_INSTALL_NAME})
# The package's version is the project's (CPack's default), the one vlbuild --version prints.
# The maintainer is the packager's to give (cmake -DVL_PACKAGE_MAINTAINER="Name <mail>").
set(VL_PACKAGE_MAINTAINER "Velora developers <velora@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${VL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop build tool for mobile applications in C and C++")
set(CPACK_PACKAGE_DESCRIPTION
    "VeloraBuild keeps projects, chooses target phones from the kit's device
profiles by criteria, builds with the kit's compiler and linker, packages the
program once per device runtime, runs it in the emulator and sends it to a
phone over Bluetooth. The package also holds vlbuild (the build without a
window), obexpush (the OBEX sender), runtimehost (the emulator's runtime) and
the kit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed below DESTDIR with the prefix /usr, as cmake --install does it: the install steps
# that write the prefix into files (the manual pages) then see /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
configure_file(${VL_PACKAGING_SOURCE_DIR}/cpack-project.cmake.in
               ${VL_PACKAGING_DIR}/cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${VL_PACKAGING_DIR}/cpack-project.cmake)
configure_file(${VL_PACKAGING_SOURCE_DIR}/cpack-post-build.cmake.in
               ${VL_PACKAGING_DIR}/cpack-post-build.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${VL_PACKAGING_DIR}/cpack-post-build.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vmlinker is a Python script, xgcc the host's C compiler, zip and unzip Info-ZIP's; libzip is
# opened when an update is unpacked, so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, gcc | c-compiler, zip, unzip, ${VL_LIBZIP_PACKAGE}")
# xdg-open opens files without an editor of their own; C++ sources need the C++ compiler;
# Wayland desktops need the platform plugin of their own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, g++ | c++-compiler, qt6-wayland")

# The package's documents, as Debian keeps them: the machine-readable copyright with the
# licences of what the kit bundles, the changelog (changelog.gz: the package is native, its
# version the program's), and the lintian override with its reason.
set(VL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VL_INSTALL_NAME})
string(TIMESTAMP VL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${VL_PACKAGING_SOURCE_DIR}/changelog.in ${VL_PACKAGING_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${VL_PACKAGING_DIR}/changelog.gz
  COMMAND ${VL_GZIP} -9nkf ${VL_PACKAGING_DIR}/changelog
  DEPENDS ${VL_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(vl_changelog ALL DEPENDS ${VL_PACKAGING_DIR}/changelog.gz)
install(FILES ${VL_PACKAGING_SOURCE_DIR}/copyright ${VL_PACKAGING_DIR}/changelog.gz
        DESTINATION ${VL_DOC_DIR} PERMISSIONS ${VL_DATA_PERMISSIONS})
configure_file(${VL_PACKAGING_SOURCE_DIR}/lintian-overrides
               ${VL_PACKAGING_DIR}/lintian/${VL_INSTALL_NAME} @ONLY)
install(FILES ${VL_PACKAGING_DIR}/lintian/${VL_INSTALL_NAME}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides PERMISSIONS ${VL_DATA_PERMISSIONS})

include(CPack)
