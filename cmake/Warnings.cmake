# vl_warnings carries the warning flags (and the sanitizer flags when asked) for every target
# of the project's own code. Link it PRIVATE so that nothing leaks to consumers.
add_library(vl_warnings INTERFACE)
target_compile_options(vl_warnings INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
if(VL_WERROR)
  target_compile_options(vl_warnings INTERFACE -Werror)
endif()

if(VL_SANITIZE)
  # Sanitizers apply to the whole build, dependencies' headers included, so that every
  # translation unit agrees on the instrumented layout.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VL_BUILD_FUZZ)
  # Coverage instrumentation for every library the fuzz targets link, so the fuzzer sees into
  # the code under test and not only into the target itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vl_add_test(NAME SOURCES... LIBS ... [ENVIRONMENT NAME=VALUE...]): one GoogleTest
# executable, registered with CTest. The ENVIRONMENT entries are set for every test of it.
function(vl_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vl_test_support GTest::gtest_main vl_warnings)
  # ENVIRONMENT_MODIFICATION takes one "NAME=set:VALUE" per entry; a plain ENVIRONMENT list
  # would be split apart on its way through test discovery.
  set(modifications "")
  foreach(entry IN LISTS T_ENVIRONMENT)
    string(REGEX REPLACE "^([^=]*)=(.*)$" "\\1=set:\\2" entry "${entry}")
    list(APPEND modifications "${entry}")
  endforeach()
  set(extra "")
  if(modifications)
    list(JOIN modifications "\\;" modifications)
    set(extra ENVIRONMENT_MODIFICATION "${modifications}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${extra})
endfunction()
