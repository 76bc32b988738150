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

# apt-get source needs deb-src entries; derive them from the Debian entries
# the machine already has (deb822 files and the classic sources.list).
enable_deb_src() {
    if [ -n "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]; then
        return 0
    fi
    log "enabling Debian source package lists"
    local out=/etc/apt/sources.list.d/sorvane-deb-src.sources
    local f tmp
    tmp="$(mktemp)"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /Types:[^\n]*deb/ && !/deb-src/ && /URIs:[^\n]*debian/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list \
            > "$tmp.list"
        [ -s "$tmp.list" ] && as_root cp "$tmp.list" /etc/apt/sources.list.d/sorvane-deb-src.list
        rm -f "$tmp.list"
    fi
    [ -s "$tmp" ] && as_root cp "$tmp" "$out"
    rm -f "$tmp"
    as_root apt-get update -qq
}

# Unpacks Debian's source of $1 into the current folder. The newest version
# listed may be missing from the mirror (security updates are sometimes
# listed before their sources are served): fall back to older ones.
fetch_source() {
    local pkg="$1" v
    if apt-get source -qq "$pkg" >/dev/null 2>&1; then return 0; fi
    for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ { print $2 }' | sort -r -V); do
        rm -rf -- "${pkg}"[-_]*
        log "retrying $pkg=$v"
        if apt-get source -qq "$pkg=$v" >/dev/null 2>&1; then return 0; fi
    done
    echo "cannot fetch the Debian source of $pkg" >&2
    return 1
}

# Everything the cross build and the Wine test use, installed together so a
# fresh machine runs apt-get once.
WIN_PACKAGES=(
    cmake make pkg-config dpkg-dev juce-modules-source patch googletest
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 xvfb xauth
)
if [ "$WIN_ARCH" = i686 ]; then
    WIN_PACKAGES+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
                   binutils-mingw-w64-i686 mingw-w64-i686-dev)
fi
