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

# What a program under qemu's user-mode emulation cannot be tested on:
# after SIGQUIT qemu itself reports the signal on standard error; qemu
# takes every signal itself, so a read that one it inherited as ignored
# interrupts may fail with EIO (seen once in a loaded run); qemu ignores an
# address-space limit the program sets itself, as it would bind qemu's own
# memory too, while one set before it starts binds qemu's mappings, which
# may then fail or take minutes; a stack limit binds qemu's own stack as
# well as the program's.
set(quarnel_emulator_skips
  "OutOfMemory.*" "*/OutOfMemory.*" "UnderAMemoryLimit.*" "*/UnderAMemoryLimit.*"
  "UnderAStackLimit.*" "*/UnderAStackLimit.*" "Signals/Interrupted.*/Quit"
  "Interrupted.AnIgnoredSignalStaysIgnored")
list(JOIN quarnel_emulator_skips ":" quarnel_emulator_skips)
# The shards each program runs in under qemu.
set(quarnel_emulator_shards 8)

# quarnel_gtest(<target> [PROPERTIES ...]): one test per test case, as
# GoogleTest lists them. A program under an emulator costs a fraction of a
# second to start, a fifth of a second under qemu, more than most test
# cases take: under wine each program runs once as a whole, under qemu in
# a few shards (GoogleTest's own sharding), less what qemu cannot run.
function(quarnel_gtest target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(ARGN)
      set_tests_properties(${target} ${ARGN})
    endif()
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    math(EXPR last "${quarnel_emulator_shards} - 1")
    foreach(shard RANGE ${last})
      set(name ${target}/shard-${shard})
      add_test(NAME ${name} COMMAND ${target} "--gtest_filter=-${quarnel_emulator_skips}")
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${quarnel_emulator_shards};GTEST_SHARD_INDEX=${shard}")
      if(ARGN)
        set_tests_properties(${name} ${ARGN})
      endif()
    endforeach()
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()

# quarnel_gtest_e2e(<target> <label> <pattern>...): an end-to-end test
# program whose test cases the GoogleTest patterns match are labelled
# <label>-posix-only and the rest <label>, so that the Windows programs can
# be run on the rest (scripts/test.sh). Under qemu, where no such run is
# made, the program runs in shards, all labelled <label>.
function(quarnel_gtest_e2e target label)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    quarnel_gtest(${target} PROPERTIES LABELS ${label})
    return()
  endif()
  list(JOIN ARGN ":" filter)
  gtest_discover_tests(${target} TEST_FILTER "${filter}" PROPERTIES LABELS ${label}-posix-only)
  gtest_discover_tests(${target} TEST_FILTER "-${filter}" PROPERTIES LABELS ${label})
endfunction()
