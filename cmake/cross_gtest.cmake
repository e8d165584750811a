# A cross build cannot link the build machine's GoogleTest: it builds its
# own from the sources Debian ships (package googletest), with this tree's
# compiler, and skips the warnings this tree asks of its own code.
if(CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    set(QUARNEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
    if(NOT EXISTS ${QUARNEL_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "no GoogleTest for the target: install googletest or set QUARNEL_GTEST_SOURCE")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${QUARNEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    # Its sources do not build under -Werror with this tree's warning set.
    foreach(target gtest gtest_main)
      target_compile_options(${target} PRIVATE -w)
    endforeach()
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# quarnel_gtest(<target> [PROPERTIES ...]): one test per test case, as
# GoogleTest lists them. Under wine a process costs a fraction of a second
# to start, so there each program runs once as a whole.
function(quarnel_gtest target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(ARGN)
      set_tests_properties(${target} ${ARGN})
    endif()
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
