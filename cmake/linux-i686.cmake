# Builds for 32-bit x86 Linux with Debian's i686 cross compilers, against the
# i386 multiarch libraries (tools/windows/test-x86.sh installs both). This
# machine's kernel runs no 32-bit code, so the programs run under
# qemu-i386-static; CTest and the test discovery go through it as well.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER   i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

include(${CMAKE_CURRENT_LIST_DIR}/x86-32.cmake)

# The cross compiler looks in /usr/include but not in the i386 multiarch
# folder, which holds the few architecture-specific library headers
# (jconfig.h); its own C library headers keep priority.
string(APPEND CMAKE_C_FLAGS_INIT   " -idirafter /usr/include/i386-linux-gnu")
string(APPEND CMAKE_CXX_FLAGS_INIT " -idirafter /usr/include/i386-linux-gnu")

# No 32-bit C++ runtime is installed beside the cross compiler's own copy.
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT
        " -static-libgcc -static-libstdc++ -L/usr/lib/i386-linux-gnu -Wl,-rpath-link,/usr/lib/i386-linux-gnu")
endforeach()

# pkg-config answers for the i386 libraries, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(SORVANE_QEMU_I386 qemu-i386-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SORVANE_QEMU_I386})

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
