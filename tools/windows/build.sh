#!/usr/bin/env bash
# Cross-builds a Windows plug-in with Debian's mingw-w64:
#   tools/windows/build.sh         the x86-64 VST3,
#     build-win/Sorvane_artefacts/Release/VST3/Sorvane.vst3/Contents/x86_64-win/Sorvane.vst3
#   tools/windows/build.sh --x86   the 32-bit x86 VST2,
#     build-win32/Sorvane_artefacts/Release/VST/Sorvane.dll
# Installs the packages it needs, builds static libpng and libjpeg from
# Debian's source packages into <build>/deps/prefix once, then builds the
# plug-in from the top-level CMakeLists.txt. SORVANE_JOBS sets the parallelism.
set -euo pipefail
case "${1:-}" in
    "") ;;
    --x86) export SORVANE_WIN_ARCH=i686 ;;
    *) echo "usage: tools/windows/build.sh [--x86]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

ensure_packages "${WIN_PACKAGES[@]}"

# ---------------------------------------------------------------------------
# Static image libraries: not packaged for MinGW, so built from Debian's own
# sources with the same toolchain.

build_image_libraries() {
    local stamp="$WIN_DEPS_PREFIX/.built"
    if [ -f "$stamp" ] && [ -f "$WIN_DEPS_PREFIX/lib/libpng16.a" ] && [ -f "$WIN_DEPS_PREFIX/lib/libjpeg.a" ]; then
        log "static libpng/libjpeg already built ($(cat "$stamp"))"
        return 0
    fi

    enable_deb_src
    local src="$WIN_BUILD/deps/src"
    rm -rf "$src" "$WIN_DEPS_PREFIX"
    mkdir -p "$src" "$WIN_DEPS_PREFIX"
    (cd "$src" && fetch_source libjpeg-turbo && fetch_source libpng1.6)

    local jpeg_dir png_dir
    jpeg_dir="$(find "$src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)"
    png_dir="$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)"

    local common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN"
                  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WIN_DEPS_PREFIX")

    log "building static libjpeg from $(basename "$jpeg_dir")"
    # No SIMD: it needs NASM, and JUCE's loader is only used for the odd
    # JPEG (the plug-in's art is PNG).
    cmake -S "$jpeg_dir" -B "$src/build-jpeg" "${common[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >"$src/jpeg.log" 2>&1
    cmake --build "$src/build-jpeg" -j "$SORVANE_JOBS" --target jpeg-static >>"$src/jpeg.log" 2>&1
    mkdir -p "$WIN_DEPS_PREFIX/lib" "$WIN_DEPS_PREFIX/include"
    cp "$src/build-jpeg/libjpeg.a" "$WIN_DEPS_PREFIX/lib/"
    # jpegint.h as well: JUCE includes jpeglib.h with JPEG_INTERNALS defined.
    cp "$jpeg_dir"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$src/build-jpeg/jconfig.h" \
        "$WIN_DEPS_PREFIX/include/"

    log "building static libpng from $(basename "$png_dir")"
    cmake -S "$png_dir" -B "$src/build-png" "${common[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="/usr/$WIN_TRIPLE/include" \
        -DZLIB_LIBRARY="/usr/$WIN_TRIPLE/lib/libz.a" >"$src/png.log" 2>&1
    cmake --build "$src/build-png" -j "$SORVANE_JOBS" >>"$src/png.log" 2>&1
    cmake --install "$src/build-png" >>"$src/png.log" 2>&1

    echo "$(basename "$jpeg_dir") $(basename "$png_dir")" > "$stamp"
    rm -rf "$src"
}

build_image_libraries

# ---------------------------------------------------------------------------
# The plug-in. Tests and benchmarks are off in a new build folder;
# tools/windows/test.sh and bench.sh turn them on in the same folder, so that
# what they run is built from the plug-in's own objects, and they stay on.

log "configuring $WIN_BUILD"
mkdir -p "$WIN_BUILD"
first_configure=()
[ -f "$WIN_BUILD/CMakeCache.txt" ] || first_configure=(-DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCHMARKS=OFF)
cmake -S "$SORVANE_ROOT" -B "$WIN_BUILD" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DSORVANE_WIN_PREFIX="$WIN_DEPS_PREFIX" \
    "${first_configure[@]}" >"$WIN_BUILD/configure.log" 2>&1 \
    || { cat "$WIN_BUILD/configure.log"; exit 1; }

if [ "$WIN_ARCH" = i686 ]; then
    # The 32-bit build is the VST2 only.
    log "building Sorvane_VST with $SORVANE_JOBS jobs"
    cmake --build "$WIN_BUILD" --target Sorvane_VST -j "$SORVANE_JOBS"
    "$SORVANE_ROOT/tools/windows/check-dll.sh" "$WIN_VST2_DLL"
    log "built $WIN_VST2_DLL"
    exit 0
fi

log "building Sorvane_VST3 with $SORVANE_JOBS jobs"
cmake --build "$WIN_BUILD" --target Sorvane_VST3 -j "$SORVANE_JOBS"

dll="$WIN_VST3/Contents/x86_64-win/Sorvane.vst3"
[ -f "$dll" ] || { echo "missing $dll" >&2; exit 1; }

# A Windows machine without MinGW has none of its runtime DLLs.
imports="$(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ { print $3 }' | sort -u)"
if echo "$imports" | grep -qiE 'libstdc|libgcc|winpthread|zlib|libpng|libjpeg'; then
    echo "Sorvane.vst3 depends on a MinGW runtime DLL:" >&2
    echo "$imports" >&2
    exit 1
fi
log "built $dll"
log "imports: $(echo "$imports" | tr '\n' ' ')"
