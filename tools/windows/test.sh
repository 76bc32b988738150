#!/usr/bin/env bash
# Tests the Windows Sorvane.vst3 built by tools/windows/build.sh under Wine:
# a Windows test host (tests/windows, cross-built) loads it, checks identity,
# parameters, programs, state and the window, and renders the test
# scenarios; the same host built for Linux renders them with the Linux
# Sorvane.vst3, and the two outputs are compared sample for sample.
# In the plug-in's own build folder, so with the very engine objects the
# VST3 holds, it also cross-builds and runs under Wine the engine's tests
# (each block path variant against the frame path) and the scenarios'
# renderer with the block path held to each variant in turn, whose output
# must equal the VST3's bit for bit. Exits non-zero on any failure.
#
#   SORVANE_JOBS         build parallelism (default: all cores)
#   SORVANE_LINUX_VST3   an already built Linux Sorvane.vst3 to compare with;
#                        by default one is built in build-winref/
#   SORVANE_WIN_EXACT=1  require bit-identical output (no C-library rounding)
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

if [ ! -f "$WIN_VST3/Contents/x86_64-win/Sorvane.vst3" ]; then
    echo "no Windows build at $WIN_VST3: run tools/windows/build.sh first" >&2
    exit 1
fi

ensure_packages "${WIN_PACKAGES[@]}"
# The Linux reference build needs the native build's packages too.
tools/install-deps.sh

# ---------------------------------------------------------------------------
log "building the Windows test host in $WIN_HOST_BUILD"
mkdir -p "$WIN_HOST_BUILD"
cmake -S tests/windows -B "$WIN_HOST_BUILD" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DSORVANE_WIN_PREFIX="$WIN_DEPS_PREFIX" >"$WIN_HOST_BUILD/configure.log" 2>&1 \
    || { cat "$WIN_HOST_BUILD/configure.log"; exit 1; }
cmake --build "$WIN_HOST_BUILD" -j "$SORVANE_JOBS"

log "building the Linux reference in $WIN_REF_BUILD"
linux_vst3="${SORVANE_LINUX_VST3:-}"
mkdir -p "$WIN_REF_BUILD"
if [ -z "$linux_vst3" ]; then
    cmake -S . -B "$WIN_REF_BUILD/plugin" -DCMAKE_BUILD_TYPE=Release \
        -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCHMARKS=OFF \
        >"$WIN_REF_BUILD/plugin-configure.log" 2>&1 \
        || { cat "$WIN_REF_BUILD/plugin-configure.log"; exit 1; }
    cmake --build "$WIN_REF_BUILD/plugin" --target Sorvane_VST3 -j "$SORVANE_JOBS"
    linux_vst3="$WIN_REF_BUILD/plugin/Sorvane_artefacts/Release/VST3/Sorvane.vst3"
fi
linux_vst3="$(cd "$linux_vst3" && pwd)"
cmake -S tests/windows -B "$WIN_REF_BUILD/host" -DCMAKE_BUILD_TYPE=Release \
    >"$WIN_REF_BUILD/host-configure.log" 2>&1 \
    || { cat "$WIN_REF_BUILD/host-configure.log"; exit 1; }
cmake --build "$WIN_REF_BUILD/host" -j "$SORVANE_JOBS"

# ---------------------------------------------------------------------------
# A Wine prefix of our own. JUCE 7.0.5 does not check whether
# CreateDXGIFactory succeeded, and under Wine closing a window then crashes
# unless Direct3D is off: a setting of this test prefix, not of the plug-in.
export WINEPREFIX="$WIN_HOST_BUILD/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
# The Wine debugger can hang after a crash: every Wine run has a deadline.
wine_timeout=(timeout -k 10)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "creating the Wine prefix $WINEPREFIX"
    "${wine_timeout[@]}" 300 wine wineboot --init >/dev/null 2>&1 || true
    # The registry files are written when the prefix's wineserver exits.
    "${wine_timeout[@]}" 120 wineserver-stable -w 2>/dev/null || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed to create $WINEPREFIX" >&2; exit 1; }
fi
"${wine_timeout[@]}" 60 wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d no3d /f >/dev/null 2>&1
"${wine_timeout[@]}" 60 wineserver-stable -w 2>/dev/null || true

winpath() { echo "Z:$1"; }

logs="$WIN_HOST_BUILD/logs"
rm -rf "$logs" "$WIN_HOST_BUILD/out" "$WIN_REF_BUILD/out"
mkdir -p "$logs"
status=0

log "Linux reference run"
timeout -k 10 300 "$WIN_REF_BUILD/host/sorvane-wintest" --plugin "$linux_vst3" \
    --out "$WIN_REF_BUILD/out" 2>&1 | tee "$logs/linux.txt" || status=1

log "Windows run under Wine"
cat > "$logs/run-wine.sh" <<EOF
timeout -k 10 300 wine "$(winpath "$WIN_HOST_BUILD/sorvane-wintest.exe")" \
    --plugin "$(winpath "$WIN_VST3")" --out "$(winpath "$WIN_HOST_BUILD/out")" --window
rc=\$?
timeout -k 10 30 wineserver-stable -k 2>/dev/null
exit \$rc
EOF
timeout -k 10 420 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$logs/run-wine.sh" 2>&1 \
    | tr -d '\r' | tee "$logs/windows.txt" || status=1

log "comparing Windows output with Linux output"
exact=()
[ "${SORVANE_WIN_EXACT:-0}" = 1 ] && exact=(--exact)
"$WIN_REF_BUILD/host/sorvane-wintest" --compare "$WIN_REF_BUILD/out" "$WIN_HOST_BUILD/out" "${exact[@]}" 2>&1 \
    | tee "$logs/compare.txt" || status=1
parts=(linux windows compare)

# ---------------------------------------------------------------------------
# The block path's variants under Wine. Where this processor lacks AVX2 the
# AVX2 checks are skipped, and say so; where it has it, a skip is a failure.
has_avx2=0
grep -qw avx2 /proc/cpuinfo && has_avx2=1

log "building the engine tests and the scenarios' renderer in $WIN_BUILD"
cmake -S . -B "$WIN_BUILD" -DSORVANE_BUILD_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$SORVANE_ROOT/tools/windows/wine-run.sh" \
    >"$WIN_BUILD/configure-tests.log" 2>&1 || { cat "$WIN_BUILD/configure-tests.log"; exit 1; }
cmake --build "$WIN_BUILD" -j "$SORVANE_JOBS" --target engine_tests sorvane-scenarios

log "the engine tests and the AVX2 object's moves, under Wine"
(ctest --test-dir "$WIN_BUILD" -j "$SORVANE_JOBS" --output-on-failure 2>&1 || true) | tee "$logs/ctest.txt"
ctest_line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/ctest.txt" || true)"
ctest_failed="$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_total="$(sed -nE 's/.* failed out of ([0-9]+).*/\1/p' <<<"$ctest_line")"
ctest_skipped="$(grep -c '(Skipped)' "$logs/ctest.txt" || true)"
{
    if [ -z "$ctest_total" ] || [ "$ctest_total" -eq 0 ]; then
        echo "FAIL the engine tests did not run"
        echo "engine: 0 passed, 1 failed"
    else
        skip_failed=0
        if [ "$ctest_skipped" -gt 0 ]; then
            if [ "$has_avx2" = 1 ]; then
                echo "FAIL $ctest_skipped tests skipped on a processor with AVX2"
                skip_failed=1
            else
                echo "skipped: $ctest_skipped tests of the AVX2 block path (this processor has no AVX2)"
            fi
        fi
        echo "engine: $(( ctest_total - ctest_failed - ctest_skipped )) passed, $(( ctest_failed + skip_failed )) failed"
    fi
} | tee "$logs/engine.txt"
parts+=(engine)

for variant in baseline avx2; do
    log "the scenarios rendered under Wine with the $variant block path, against the Windows VST3"
    out="$WIN_BUILD/out-$variant"
    rm -rf "$out"
    rc=0
    timeout -k 10 300 tools/windows/wine-run.sh "$WIN_BUILD/tools/host/sorvane-scenarios.exe" \
        --out "$(winpath "$out")" --block-path "$variant" >"$logs/render-$variant.txt" 2>&1 || rc=$?
    sed "s/^scenarios:/$variant:/" "$logs/render-$variant.txt" | tee "$logs/render-$variant.txt.new"
    mv "$logs/render-$variant.txt.new" "$logs/render-$variant.txt"
    if [ "$rc" -eq 77 ] && [ "$has_avx2" = 0 ] && [ "$variant" = avx2 ]; then
        continue   # said why; nothing to compare
    fi
    [ "$rc" -eq 0 ] || { echo "$variant: the rendering exited with $rc" >&2; status=1; }
    parts+=("render-$variant")
    # Same platform, same C library: no rounding difference is excused.
    "$WIN_REF_BUILD/host/sorvane-wintest" --compare "$WIN_HOST_BUILD/out" "$out" --exact 2>&1 \
        | sed "s/^compare:/compare-$variant:/" | tee "$logs/compare-$variant.txt" || status=1
    parts+=("compare-$variant")
done

# One closing count over the parts; a part that died without its count line
# is a failure.
for part in "${parts[@]}"; do
    grep -qE '^[a-z0-9-]+: [0-9]+ passed, [0-9]+ failed' "$logs/$part.txt" || { echo "$part: no result" >&2; status=1; }
done
totals="$(for part in "${parts[@]}"; do cat "$logs/$part.txt"; done \
    | awk '/^[a-z0-9-]+: [0-9]+ passed, [0-9]+ failed/ { p += $2; f += $4 } END { print p + 0, f + 0 }')"
read -r passed failed <<<"$totals"
[ "$failed" -eq 0 ] || status=1
[ "$status" -eq 0 ] || failed=$(( failed > 0 ? failed : 1 ))
echo "windows: $passed passed, $failed failed"
exit "$status"
