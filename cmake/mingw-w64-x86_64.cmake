# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads variant).
# The programs are linked statically, so a test binary runs under wine or on Windows
# without the compiler's run-time DLLs next to it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAMSA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAMSA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAMSA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KAMSA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAMSA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test binaries through wine.
find_program(KAMSA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KAMSA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAMSA_WINE})
endif()
