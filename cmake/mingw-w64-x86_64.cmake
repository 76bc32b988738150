# Cross-compiles for Windows x86-64 with Debian's mingw-w64 (posix thread
# model, which provides std::thread and std::mutex).
#
# SORVANE_WIN_PREFIX may name a private prefix holding cross-built static
# libraries (libpng, libjpeg); it is searched before the MinGW root.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_sorvane_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
