#!/usr/bin/env bash
# Runs the processor's block-processing tests under clang's RealtimeSanitizer:
# every call of processBlock counts as real-time context, and anything done
# inside it that may block or allocate (malloc, locks, system calls) is
# reported with its stack. Not part of CI; run it by hand after changing the
# audio path.
#
#   tools/realtime-sanitizer.sh                 # the block-processing tests
#   tools/realtime-sanitizer.sh 'BlockFixture.*' # a gtest filter of your own
#
# Installs Debian's clang-22 and its sanitizer runtime when missing, builds
# processor_tests in build-rtsan/ (SORVANE_RTSAN_BUILD), runs them, keeps
# going after each report, and ends with one line per distinct report. The
# exit status is that of the tests; reports alone do not fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build="${SORVANE_RTSAN_BUILD:-$root/build-rtsan}"
jobs="${SORVANE_JOBS:-$(nproc)}"
filter="${1:-BlockFixture.*:BlockPreparation.*:UnitConversions.*:BusLayouts.*:Allocations.*:ProgramFixture.*}"

packages=(clang-22 libclang-rt-22-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
tools/install-deps.sh

# Reports name functions only through llvm-symbolizer: clang-22's own if
# llvm-22 is there, else any installed one, else llvm-22 is installed.
find_symbolizer() {
    local s
    for s in /usr/lib/llvm-22/bin/llvm-symbolizer $(ls -r /usr/bin/llvm-symbolizer-* 2>/dev/null) /usr/bin/llvm-symbolizer; do
        [ -x "$s" ] && { echo "$s"; return 0; }
    done
    return 1
}
if ! symbolizer="$(find_symbolizer)"; then
    $sudo env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 llvm-22
    symbolizer="$(find_symbolizer)"
fi

# The wrapper that marks processBlock as real-time context (see the file).
mkdir -p "$build"
wrapped_symbols=(
    _ZN21SorvaneAudioProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE
    _ZN21SorvaneAudioProcessor12processBlockERN4juce11AudioBufferIdEERNS0_10MidiBufferE
)
clang++-22 -std=c++17 -O2 -fsanitize=realtime -c tools/rtsan/RealtimeContext.cpp -o "$build/RealtimeContext.o"
link_flags="-fsanitize=realtime $build/RealtimeContext.o"
for s in "${wrapped_symbols[@]}"; do
    link_flags+=" -Wl,--wrap=$s"
done

# JUCE 7.0.5's headers need delayed template parsing with this clang.
cmake -B "$build" -S . -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DCMAKE_CXX_FLAGS="-fsanitize=realtime -fdelayed-template-parsing" \
    -DCMAKE_C_FLAGS="-fsanitize=realtime" \
    -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
    -DSORVANE_BUILD_BENCHMARKS=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target processor_tests -j "$jobs"

# The symbols must really be redirected, or nothing is marked.
symbols="$(nm "$build/tests/processor_tests")"
for s in "${wrapped_symbols[@]}"; do
    grep -q "__wrap_$s" <<<"$symbols" \
        || { echo "processBlock is not wrapped ($s): nothing would be checked" >&2; exit 1; }
done

log="$build/rtsan.log"
set +e
RTSAN_OPTIONS="halt_on_error=false:print_stats_on_exit=true:external_symbolizer_path=$symbolizer" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/processor_tests" --gtest_filter="$filter" >"$log" 2>&1
status=$?
set -e

grep -E '^\[  (PASSED|FAILED) ' "$log" || true
echo
echo "RealtimeSanitizer reports (distinct: count, call, caller, our frame), from $log:"
if grep -q "ERROR: RealtimeSanitizer" "$log"; then
    awk '/Intercepted call to real-time unsafe function/ { call = $0; sub(/.*function `/, "", call); sub(/`.*/, "", call); frame = 0; caller = ""; next }
         call != "" && /^ *#[0-9]+ / {
             name = $0; sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", name); sub(/ \(.*$/, "", name)
             if (frame == 1) caller = name
             if (frame > 1 && name ~ /^SorvaneAudioProcessor::/) { print call "  <-  " caller "  <-  " name; call = "" }
             frame++
         }' "$log" | sort | uniq -c | sort -rn
    grep -A2 "RealtimeSanitizer exit stats" "$log" || true
else
    echo "  none"
fi
exit "$status"
