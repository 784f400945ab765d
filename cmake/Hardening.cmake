# The hardening flags Debian builds its packages with (fortified functions, stack protector,
# read-only relocations bound at start), asked of dpkg-buildflags so that the flags follow the
# distribution. They apply to every build that is not a sanitizer or fuzzer build, so that the
# package (made from the ordinary build with cpack) and the tests run the same binaries.
# -g and -O2 come from the build type; the file prefix map dpkg-buildflags derives from the
# folder it is asked in is replaced by maps of the source and build folders, so that the debug
# information, and with it the build id the stripped programs keep, is the same wherever the
# build ran.

option(VL_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
# Whether this build is hardened, for the package checks (a sanitizer build's package is not).
set(VL_HARDENED OFF)
if(NOT VL_HARDENING OR VL_SANITIZE OR VL_SANITIZE_THREAD OR VL_BUILD_FUZZ)
  return()
endif()
find_program(VL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VL_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (dpkg-dev): the build is not hardened")
  return()
endif()

# vl_buildflags(<variable> <dpkg-buildflags name>): the flags as a list, without the ones the
# build type decides.
function(vl_buildflags variable name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${VL_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*)$")
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()

vl_buildflags(vl_cppflags CPPFLAGS)
vl_buildflags(vl_cflags CFLAGS)
vl_buildflags(vl_cxxflags CXXFLAGS)
vl_buildflags(vl_ldflags LDFLAGS)
# Fortified functions need the optimiser: without it glibc warns in every file.
list(TRANSFORM vl_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${vl_cppflags} "$<$<COMPILE_LANGUAGE:C>:${vl_cflags}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${vl_cxxflags}>")
add_link_options(${vl_ldflags})
# The later map wins for the build folder, which may lie inside the source folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=./build)
set(VL_HARDENED ON)
