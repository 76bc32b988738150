#!/usr/bin/env bash
# Checks of the 32-bit x86 VST2 Sorvane.dll built by `tools/windows/build.sh --x86`:
#   1. the DLL's structure (tools/windows/check-dll.sh);
#   2. the DLL itself in a 32-bit Windows host: the Windows test host
#      (tests/windows) cross-built for 32-bit Windows with the framework's
#      VST2 hosting, run under Wine's WoW64 mode (tools/windows/wow64.sh) with
#      an X server for the window: identity, the effect record, parameters
#      and their texts, programs, chunks, the host's bypass, the window, the
#      comparison scenarios in float and double, and damaged chunks, each
#      under a time limit;
#   3. the DLL's scenarios held sample for sample against the x86-64
#      processor's rendering (and against the Linux VST3's, when
#      tools/windows/test.sh has left one in build-winref/out);
#   4. the engine and processor test suites at 32 bits: the same sources
#      built for 32-bit x86 Linux with the same compiler settings
#      (cmake/linux-i686.cmake), run under qemu-i386-static; they reach
#      block sizes and settings the scenarios do not.
#
#   SORVANE_JOBS          build parallelism (default: all cores)
#   SORVANE_NATIVE_BUILD  the x86-64 build folder holding sorvane-scenarios
#                         (default: build/, made by tools/run-tests.sh)
#   SORVANE_I686_BUILD    the 32-bit Linux build folder (default: build-i686/)
#   SORVANE_DAMAGED_CHUNKS  seeded damaged chunks of each kind (default 200)
#   SORVANE_X86_EXACT=1   require bit-identical output (no C-library rounding)
# Exits non-zero on any failure; the last line counts the checks.
set -euo pipefail
export SORVANE_WIN_ARCH=i686
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

native_build="${SORVANE_NATIVE_BUILD:-$SORVANE_ROOT/build}"
i686_build="${SORVANE_I686_BUILD:-$SORVANE_ROOT/build-i686}"
logs="$WIN_HOST_BUILD/logs"
damaged_chunks="${SORVANE_DAMAGED_CHUNKS:-200}"

if [ ! -f "$WIN_VST2_DLL" ]; then
    echo "no 32-bit Windows build at $WIN_VST2_DLL: run tools/windows/build.sh --x86 first" >&2
    exit 1
fi

# The i686 cross compilers, qemu and the 32-bit (i386) builds of the
# libraries the framework links; the latter come from Debian's i386
# architecture, added to the machine's package lists once.
I686_PACKAGES=(
    gcc-i686-linux-gnu g++-i686-linux-gnu qemu-user-static
    libfreetype-dev:i386 libpng-dev:i386 libjpeg-dev:i386 zlib1g-dev:i386
    libcurl4-openssl-dev:i386 libasound2-dev:i386 libgtest-dev:i386 libgmock-dev:i386
)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding Debian's i386 architecture"
    as_root dpkg --add-architecture i386
    # ensure_packages updates the lists when anything is missing.
fi
ensure_packages "${WIN_PACKAGES[@]}" "${I686_PACKAGES[@]}" debootstrap qemu-system-x86

mkdir -p "$WIN_HOST_BUILD"
rm -rf "$logs"
mkdir -p "$logs"
status=0
start=$SECONDS
part_time() { log "$1 took $(( SECONDS - $2 )) s"; }

# ---------------------------------------------------------------------------
log "structure of $WIN_VST2_DLL"
tools/windows/check-dll.sh "$WIN_VST2_DLL" 2>&1 | tee "$logs/dll.txt" || status=1

# ---------------------------------------------------------------------------
t=$SECONDS
log "the machine that runs 32-bit Windows programs (tools/windows/wow64.sh)"
tools/windows/wow64.sh setup
part_time "the machine" "$t"

t=$SECONDS
log "building the 32-bit Windows test host in $WIN_HOST_BUILD"
cmake -S tests/windows -B "$WIN_HOST_BUILD" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DSORVANE_WIN_PREFIX="$WIN_DEPS_PREFIX" >"$WIN_HOST_BUILD/configure.log" 2>&1 \
    || { cat "$WIN_HOST_BUILD/configure.log"; exit 1; }
cmake --build "$WIN_HOST_BUILD" -j "$SORVANE_JOBS"
part_time "the host's build" "$t"

t=$SECONDS
log "the x86-64 reference rendering"
if [ ! -x "$native_build/tools/host/sorvane-scenarios" ]; then
    cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release >"$logs/native-configure.log" 2>&1 \
        || { cat "$logs/native-configure.log"; exit 1; }
    cmake --build "$native_build" -j "$SORVANE_JOBS" --target sorvane-scenarios
fi
out64="$WIN_HOST_BUILD/out-x86_64" outdll="$WIN_HOST_BUILD/out-dll"
rm -rf "$out64" "$outdll"
timeout -k 10 300 "$native_build/tools/host/sorvane-scenarios" --out "$out64" 2>&1 \
    | tee "$logs/render-x86_64.txt" || status=1
part_time "the reference" "$t"

t=$SECONDS
log "Sorvane.dll in the 32-bit Windows host, under Wine's WoW64 mode"
tools/windows/wow64.sh run --display --timeout 2400 "$WIN_HOST_BUILD/sorvane-wintest.exe" \
    --plugin "Z:$WIN_VST2_DLL" --out "Z:$outdll" --window --damaged-chunks "$damaged_chunks" 2>&1 \
    | tee "$logs/windows.txt" || status=1
part_time "the DLL's run" "$t"

# Bit-identical, except runs whose threshold's log10 the C libraries round an
# ulp apart (msvcrt's and glibc's), which are listed and pass below 1e-9.
exact=()
[ "${SORVANE_X86_EXACT:-0}" = 1 ] && exact=(--exact)
log "comparing the DLL's output with the x86-64 processor's"
"$native_build/tools/host/sorvane-scenarios" --compare "$out64" "$outdll" "${exact[@]}" 2>&1 \
    | tee "$logs/compare.txt" || status=1
vst3_out="$WIN_REF_BUILD/out"
if [ -f "$vst3_out/render.bin" ]; then
    log "comparing the DLL's output with the Linux VST3's (from tools/windows/test.sh)"
    "$native_build/tools/host/sorvane-scenarios" --compare "$vst3_out" "$outdll" "${exact[@]}" 2>&1 \
        | sed 's/^compare:/vst3:/' | tee "$logs/compare-vst3.txt" || status=1
fi

# ---------------------------------------------------------------------------
t=$SECONDS
log "building the engine and processor tests for 32-bit x86 Linux in $i686_build"
mkdir -p "$i686_build"
cmake -S . -B "$i686_build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$SORVANE_ROOT/cmake/linux-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCHMARKS=OFF \
    >"$i686_build/configure.log" 2>&1 || { cat "$i686_build/configure.log"; exit 1; }
cmake --build "$i686_build" -j "$SORVANE_JOBS" --target engine_tests processor_tests

log "the engine and processor tests, 32-bit, under qemu-i386-static"
# CTest runs them through the toolchain's emulator, with the interface
# layout checks. Not built for 32-bit Linux: the window's tests and the host
# tests (the DLL run above is the 32-bit plug-in in a host); Ardour is a
# 64-bit host; the art is checked natively.
(ctest --test-dir "$i686_build" -j "$SORVANE_JOBS" --output-on-failure \
    -E '_NOT_BUILT$|art_generator|in_ardour' 2>&1 || true) | tee "$logs/ctest.txt"
ctest_line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/ctest.txt" || true)"
ctest_failed="$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_total="$(sed -nE 's/.* failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_ok=1
{ [ -n "$ctest_total" ] && [ "$ctest_total" -gt 0 ] && [ "$ctest_failed" -eq 0 ]; } || ctest_ok=0
[ "$ctest_ok" = 1 ] || status=1
part_time "the 32-bit suites" "$t"

# ---------------------------------------------------------------------------
# One closing count over the parts; a part that died without its count line
# is a failure.
parts=(dll render-x86_64 windows compare)
[ -f "$logs/compare-vst3.txt" ] && parts+=(compare-vst3)
for part in "${parts[@]}"; do
    grep -qE '^[a-z0-9_-]+: [0-9]+ passed, [0-9]+ failed' "$logs/$part.txt" || { echo "$part: no result" >&2; status=1; }
done
totals="$(for part in "${parts[@]}"; do cat "$logs/$part.txt"; done \
    | awk '/^[a-z0-9_-]+: [0-9]+ passed, [0-9]+ failed/ { p += $2; f += $4 } END { print p + 0, f + 0 }')"
read -r passed failed <<<"$totals"
# The 32-bit unit tests count as one check each.
if [ -n "$ctest_total" ]; then
    passed=$(( passed + ctest_total - ctest_failed ))
    failed=$(( failed + ctest_failed ))
fi
[ "$ctest_ok" = 1 ] || failed=$(( failed > 0 ? failed : 1 ))
[ "$failed" -eq 0 ] || status=1
[ "$status" -eq 0 ] || failed=$(( failed > 0 ? failed : 1 ))
log "all parts took $(( SECONDS - start )) s"
echo "x86: $passed passed, $failed failed"
exit "$status"
