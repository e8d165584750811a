# Cross build for 64-bit Windows with Debian's mingw-w64 compilers, the
# variants on POSIX threads (std::thread needs them). The tests run under
# wine, in a prefix of the build's own, with the compilers' runtime DLLs
# (libstdc++, libgcc, winpthread) found on WINEPATH, through wine-run.sh,
# which runs again a test whose wine process failed in its own exit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)




execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE quarnel_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(quarnel_gcc_runtime "${quarnel_libgcc}" DIRECTORY)
find_program(QUARNEL_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
  "WINEPATH=${quarnel_gcc_runtime}\;/usr/x86_64-w64-mingw32/lib"
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${QUARNEL_WINE})
# The same as a shell command, for launchers that leave the standard
# streams as they are (see tests/CMakeLists.txt).
set(QUARNEL_WINE_COMMAND
  "env LC_ALL=C.UTF-8 WINEDEBUG=-all 'WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix' 'WINEPATH=${quarnel_gcc_runtime};/usr/x86_64-w64-mingw32/lib' '${QUARNEL_WINE}'")
