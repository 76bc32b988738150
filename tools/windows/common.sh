# Sourced by tools/windows/build.sh and test.sh: paths and package installs.

SORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SORVANE_JOBS="${SORVANE_JOBS:-$(nproc)}"

# Which Windows build: x86_64 (the VST3) or i686 (the 32-bit VST2 DLL).
WIN_ARCH="${SORVANE_WIN_ARCH:-x86_64}"
case "$WIN_ARCH" in
    x86_64) WIN_TRIPLE=x86_64-w64-mingw32; win_build_default=build-win; win_host_default=build-winhost ;;
    i686)   WIN_TRIPLE=i686-w64-mingw32;   win_build_default=build-win32; win_host_default=build-win32host ;;
    *) echo "unknown Windows architecture $WIN_ARCH (x86_64 or i686)" >&2; exit 2 ;;
esac

# Build folders of the Windows work, apart from everybody else's.
WIN_BUILD="${SORVANE_WIN_BUILD:-$SORVANE_ROOT/$win_build_default}"   # plug-in + static deps
WIN_HOST_BUILD="${SORVANE_WIN_HOST_BUILD:-$SORVANE_ROOT/$win_host_default}" # Windows test host (+ Wine prefix)
WIN_REF_BUILD="${SORVANE_WIN_REF_BUILD:-$SORVANE_ROOT/build-winref}"    # Linux reference for the comparison
WIN_DEPS_PREFIX="$WIN_BUILD/deps/prefix"
WIN_TOOLCHAIN="$SORVANE_ROOT/cmake/mingw-w64-$WIN_ARCH.cmake"
WIN_VST3="$WIN_BUILD/Sorvane_artefacts/Release/VST3/Sorvane.vst3"
WIN_VST2_DLL="$WIN_BUILD/Sorvane_artefacts/Release/VST/Sorvane.dll"

log() { echo "[windows] $*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs what is missing from the given Debian packages; one apt-get run.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Everything the cross build and the Wine test use, installed together so a
# fresh machine runs apt-get once.
WIN_PACKAGES=(
    cmake make pkg-config dpkg-dev juce-modules-source patch
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 xvfb xauth
)
if [ "$WIN_ARCH" = i686 ]; then
    WIN_PACKAGES+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
                   binutils-mingw-w64-i686 mingw-w64-i686-dev)
fi
