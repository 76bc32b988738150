# Windows cross-build additions, included by the top-level CMakeLists.txt and
# by the Windows test host (tests/windows).
#
# Debian's JUCE leaves out its bundled zlib/PNG/JPEG code, so a JUCE target
# links static copies built for MinGW: zlib from libz-mingw-w64-dev, libpng
# and libjpeg from tools/windows/build.sh's prefix (SORVANE_WIN_PREFIX, which
# the toolchain file puts on the search path). JUCE reaches the web through
# WinINet on Windows, which MinGW provides: no curl.

# Full file names: MinGW ships DLL import libraries beside the static ones,
# and nothing we build may need a zlib1.dll at run time.
find_library(SORVANE_WIN_PNG_LIBRARY NAMES libpng16.a libpng.a REQUIRED)
find_library(SORVANE_WIN_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(SORVANE_WIN_ZLIB_LIBRARY NAMES libz.a REQUIRED)
# Found by jpegint.h, which JUCE needs too (it defines JPEG_INTERNALS).
find_path(SORVANE_WIN_IMAGE_INCLUDE_DIR NAMES jpegint.h REQUIRED)

set(SORVANE_WIN_COMPAT_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/windows/include)

function(sorvane_link_windows_image_libraries target)
    # Our jpeglib.h wrapper comes first so that JUCE's JPEG loader gets it.
    target_include_directories(${target} PRIVATE
        ${SORVANE_WIN_COMPAT_INCLUDE_DIR}
        ${SORVANE_WIN_IMAGE_INCLUDE_DIR})

    # libpng before zlib: static libraries resolve left to right.
    target_link_libraries(${target} PRIVATE
        ${SORVANE_WIN_PNG_LIBRARY}
        ${SORVANE_WIN_JPEG_LIBRARY}
        ${SORVANE_WIN_ZLIB_LIBRARY})
endfunction()
