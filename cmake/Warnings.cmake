# vl_warnings carries the warning flags (and the sanitizer flags when asked) for every target
# of the project's own code. Link it PRIVATE so that nothing leaks to consumers.
add_library(vl_warnings INTERFACE)
target_compile_options(vl_warnings INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
if(VL_WERROR)
  target_compile_options(vl_warnings INTERFACE -Werror)
endif()

if(VL_SANITIZE AND VL_SANITIZE_THREAD)
  # The two runtimes cannot share a process, and one build folder keeps one set of objects.
  message(FATAL_ERROR "VL_SANITIZE and VL_SANITIZE_THREAD exclude each other: "
                      "build each in a folder of its own (build-asan, build-tsan)")
endif()

if(VL_SANITIZE)
  # Sanitizers apply to the whole build, dependencies' headers included, so that every
  # translation unit agrees on the instrumented layout.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VL_SANITIZE_THREAD)
  # As above, the whole build; only Qt and the system libraries stay uninstrumented, which is
  # why tests/support/tsan.supp exists.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VL_BUILD_FUZZ)
  # Coverage instrumentation for every library the fuzz targets link, so the fuzzer sees into
  # the code under test and not only into the target itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vl_add_test(NAME SOURCES... LIBS ... [LABEL label...]): one GoogleTest executable, registered
# with CTest. Its tests find the source tree in $VL_SOURCE_DIR and the build tree's kit in
# $VL_KIT_DIR, which is brought up to date before the executable is built. LABEL (default: the
# folder's VL_TEST_LABEL) marks its tests for `ctest -L label`, and the target vl_LABEL_tests
# builds every executable so marked: `tsan` is the ThreadSanitizer step's set, `gui` the window's.
function(vl_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABEL" ${ARGN})
  if(NOT T_LABEL AND VL_TEST_LABEL)
    set(T_LABEL ${VL_TEST_LABEL})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vl_test_support GTest::gtest_main vl_warnings)
  add_dependencies(${name} vl_kit)
  foreach(label IN LISTS T_LABEL)
    if(NOT TARGET vl_${label}_tests)
      add_custom_target(vl_${label}_tests)
    endif()
    add_dependencies(vl_${label}_tests ${name})
  endforeach()
  # One value per property: a list would not survive the discovery step.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  ENVIRONMENT_MODIFICATION "VL_KIT_DIR=set:${VL_KIT_DIR}")
  # The labels, a list, go on the discovered tests (${name}_TESTS) from a file CTest reads after
  # the discovery's own.
  if(T_LABEL)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABEL}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
