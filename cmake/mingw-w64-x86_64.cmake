# Cross-compiles for Windows x86-64 with Debian's mingw-w64 (posix thread
# model, which provides std::thread and std::mutex).
#
# SORVANE_WIN_PREFIX may name a private prefix holding cross-built static
# libraries (libpng, libjpeg); it is searched before the MinGW root.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_sorvane_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_sorvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_sorvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_sorvane_triple}-windres)

# Try-compile projects get a fresh cache: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORVANE_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_sorvane_triple})
if(SORVANE_WIN_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${SORVANE_WIN_PREFIX})
endif()

# Headers and libraries only from the Windows roots; tools from the host.
# Packages from both: JUCE's CMake config is the host's (it only describes
# sources and the juceaide host tool), everything compiled comes from the
# MinGW root.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The plug-in must load on a Windows machine without any MinGW runtime DLLs:
# libgcc, libstdc++ and winpthread go into the binary itself.
set(_sorvane_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${_sorvane_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_sorvane_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_sorvane_static_runtime}")
