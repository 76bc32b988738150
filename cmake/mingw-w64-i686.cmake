# Cross-compiles for 32-bit x86 Windows with Debian's mingw-w64 (posix thread
# model), for the VST2 Sorvane.dll.
#
# SORVANE_WIN_PREFIX may name a private prefix holding cross-built static
# libraries (libpng, libjpeg); it is searched before the MinGW root.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_sorvane_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/x86-32.cmake)
