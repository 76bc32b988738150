#!/usr/bin/env bash
# Checks of the 32-bit x86 VST2 Sorvane.dll built by `tools/windows/build.sh --x86`.
#
# This machine's kernel runs no 32-bit x86 code, so neither the DLL nor a
# 32-bit Wine can run here. What is checked instead:
#   1. the DLL's structure (tools/windows/check-dll.sh);
#   2. the 32-bit arithmetic: the same sources built for 32-bit x86 Linux with
#      the same compiler settings (cmake/linux-i686.cmake), run under
#      qemu-i386-static: the engine and processor tests, and the comparison
#      scenarios rendered by the processor, held bit for bit against the
#      x86-64 build's rendering (and against the Linux VST3's, when
#      tools/windows/test.sh has left one in build-winref/out);
#   3. the VST2 plug-in itself at 32 bits, as far as it can run here: the
#      32-bit Linux VST2 Sorvane.so loaded by the framework's VST2 hosting
#      (sorvane-host, also 32-bit) under qemu, its identity, and its audio
#      against the x86-64 in-process renderer's;
#   4. the VST2 interface layer's size and offset checks, compiled for 32-bit
#      x86 Linux here and for 32-bit Windows by the DLL build.
#
#   SORVANE_JOBS          build parallelism (default: all cores)
#   SORVANE_NATIVE_BUILD  the x86-64 build folder holding sorvane-scenarios
#                         (default: build/, made by tools/run-tests.sh)
#   SORVANE_I686_BUILD    the 32-bit Linux build folder (default: build-i686/)
#   SORVANE_X86_EXACT=1   require bit-identical output (no C-library rounding)
# Exits non-zero on any failure; the last line counts the checks.
set -euo pipefail
export SORVANE_WIN_ARCH=i686
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

native_build="${SORVANE_NATIVE_BUILD:-$SORVANE_ROOT/build}"
i686_build="${SORVANE_I686_BUILD:-$SORVANE_ROOT/build-i686}"
logs="$i686_build/logs"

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
ensure_packages "${I686_PACKAGES[@]}"

rm -rf "$logs"
mkdir -p "$logs"
status=0

# ---------------------------------------------------------------------------
log "structure of $WIN_VST2_DLL"
tools/windows/check-dll.sh "$WIN_VST2_DLL" 2>&1 | tee "$logs/dll.txt" || status=1

# ---------------------------------------------------------------------------
log "building the 32-bit x86 Linux programs in $i686_build"
cmake -S . -B "$i686_build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$SORVANE_ROOT/cmake/linux-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCHMARKS=OFF \
    >"$i686_build/configure.log" 2>&1 || { cat "$i686_build/configure.log"; exit 1; }
# The VST2 plug-in's build compiles the interface layer and its checks.
targets=(engine_tests processor_tests sorvane-scenarios Sorvane_VST sorvane-host)
cmake --build "$i686_build" -j "$SORVANE_JOBS" --target "${targets[@]}"

log "the engine and processor tests, 32-bit, under qemu-i386-static"
# CTest runs them through the toolchain's emulator. Not built for 32-bit
# Linux: the window's tests and the host tests (the 32-bit VST2 in a host is
# checked below); Ardour is a 64-bit host; the art is checked natively.
(ctest --test-dir "$i686_build" -j "$SORVANE_JOBS" --output-on-failure \
    -E '_NOT_BUILT$|art_generator|in_ardour' 2>&1 || true) | tee "$logs/ctest.txt"
ctest_line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/ctest.txt" || true)"
ctest_failed="$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_total="$(sed -nE 's/.* failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_ok=1
{ [ -n "$ctest_total" ] && [ "$ctest_total" -gt 0 ] && [ "$ctest_failed" -eq 0 ]; } || ctest_ok=0
[ "$ctest_ok" = 1 ] || status=1

# ---------------------------------------------------------------------------
log "the comparison scenarios: x86-64 and 32-bit x86"
if [ ! -x "$native_build/tools/host/sorvane-scenarios" ] || [ ! -x "$native_build/tools/host/sorvane-render-inprocess" ]; then
    cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release >"$logs/native-configure.log" 2>&1 \
        || { cat "$logs/native-configure.log"; exit 1; }
    cmake --build "$native_build" -j "$SORVANE_JOBS" --target sorvane-scenarios sorvane-render-inprocess
fi
# The 32-bit C library (i386 glibc, like msvcrt on 32-bit Windows) rounds
# the odd exp/log/sin/cos result differently from the 64-bit one; the
# comparison lists such runs and, unless exactness is asked for, passes them.
exact=()
[ "${SORVANE_X86_EXACT:-0}" = 1 ] && exact=(--exact)
out64="$i686_build/out-x86_64" out32="$i686_build/out-i686"
rm -rf "$out64" "$out32"
timeout -k 10 300 "$native_build/tools/host/sorvane-scenarios" --out "$out64" 2>&1 \
    | tee "$logs/render-x86_64.txt" || status=1
timeout -k 10 600 qemu-i386-static "$i686_build/tools/host/sorvane-scenarios" --out "$out32" 2>&1 \
    | sed 's/^scenarios:/i686:/' | tee "$logs/render-i686.txt" || status=1
"$native_build/tools/host/sorvane-scenarios" --compare "$out64" "$out32" "${exact[@]}" 2>&1 \
    | tee "$logs/compare.txt" || status=1
vst3_out="$WIN_REF_BUILD/out"
if [ -f "$vst3_out/render.bin" ]; then
    log "the comparison scenarios: the Linux VST3 (from tools/windows/test.sh) and 32-bit x86"
    "$native_build/tools/host/sorvane-scenarios" --compare "$vst3_out" "$out32" "${exact[@]}" 2>&1 \
        | sed 's/^compare:/vst3:/' | tee "$logs/compare-vst3.txt" || status=1
fi

# ---------------------------------------------------------------------------
log "the 32-bit VST2 Sorvane.so in the framework's VST2 host, both under qemu"
vst2="$i686_build/Sorvane_artefacts/Release/VST/Sorvane.so"
vst2_dir="$i686_build/vst2"
rm -rf "$vst2_dir"
mkdir -p "$vst2_dir"
python3 tools/windows/vst2-check.py \
    --host "qemu-i386-static $i686_build/tools/host/sorvane-host" --plugin "$vst2" \
    --reference "$native_build/tools/host/sorvane-render-inprocess" --work "$vst2_dir" 2>&1 \
    | tee "$logs/vst2.txt" || status=1

# One closing count over the parts; a part that died without its count line
# is a failure.
parts=(dll render-x86_64 render-i686 compare vst2)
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
echo "x86: $passed passed, $failed failed"
exit "$status"
