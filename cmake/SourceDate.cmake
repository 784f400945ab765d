# The date every generated file of the installation carries (archive time stamps, the manual
# pages' dates, the changelog's), so that two builds of the same commit give the same bytes:
# SOURCE_DATE_EPOCH when it is set, else the time of the last commit. A new commit configures
# the build again. Outside a git checkout, without SOURCE_DATE_EPOCH, it is the configure time.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  set(VL_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE VL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${git_dir}/logs/HEAD")
    endif()
  endif()
  if(NOT VL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    string(TIMESTAMP VL_SOURCE_DATE_EPOCH "%s" UTC)
    message(STATUS "No commit and no SOURCE_DATE_EPOCH: the build's date is the configure time")
  endif()
endif()
if(NOT VL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${VL_SOURCE_DATE_EPOCH}")
endif()
# string(TIMESTAMP) reads it from the environment.
set(ENV{SOURCE_DATE_EPOCH} ${VL_SOURCE_DATE_EPOCH})
