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

# vl_add_test(NAME SOURCES... LIBS ... [SET_ENVIRONMENT VAR=value]): one GoogleTest executable,
# registered with CTest. Its tests run with VL_SOURCE_DIR and the one variable SET_ENVIRONMENT
# names (one only: CMake 3.25's test discovery splits a list of values into separate properties).
function(vl_add_test name)
  cmake_parse_arguments(T "" "SET_ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vl_test_support GTest::gtest_main vl_warnings)
  set(properties ENVIRONMENT "VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_SET_ENVIRONMENT)
    string(REPLACE "=" "=set:" modification "${T_SET_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
