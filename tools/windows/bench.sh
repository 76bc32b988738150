#!/usr/bin/env bash
# Speed of the Windows x86-64 build under Wine next to the Linux build, in one
# run: processor_bench (processBlock with every stage at work, blocks of 64
# and 512 frames, double and single precision) and engine_bench (the engine's
# block path alone, 512 frames), each with the block path this processor gets
# (AVX2 where it has it) and held to the baseline. Prints a table of
# nanoseconds per stereo frame (medians of the repetitions). Not a test: it
# fails only when something cannot be built or run.
#
#   SORVANE_JOBS          build parallelism (default: all cores)
#   SORVANE_NATIVE_BUILD  the Linux build folder (default: build/)
#   SORVANE_BENCH_REPS    repetitions of each benchmark (default: 5)
#
# Needs tools/windows/build.sh first (and tools/windows/test.sh or a Wine
# prefix of its own in build-winhost/wine).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

native_build="${SORVANE_NATIVE_BUILD:-$SORVANE_ROOT/build}"
reps="${SORVANE_BENCH_REPS:-5}"
results="$WIN_BUILD/bench"

if [ ! -f "$WIN_BUILD/CMakeCache.txt" ]; then
    echo "no Windows build in $WIN_BUILD: run tools/windows/build.sh first" >&2
    exit 1
fi
ensure_packages "${WIN_PACKAGES[@]}"

# ---------------------------------------------------------------------------
# Google Benchmark is not packaged for MinGW: built once from Debian's source
# package with the same toolchain, into the build's private prefix.
benchmark_stamp="$WIN_DEPS_PREFIX/.benchmark-built"
if [ ! -f "$benchmark_stamp" ]; then
    enable_deb_src
    src="$WIN_BUILD/deps/src-benchmark"
    rm -rf "$src"
    mkdir -p "$src"
    (cd "$src" && fetch_source benchmark)
    benchmark_dir="$(find "$src" -maxdepth 1 -type d -name 'benchmark-*' | head -n1)"
    log "building static Google Benchmark from $(basename "$benchmark_dir")"
    cmake -S "$benchmark_dir" -B "$src/build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$WIN_DEPS_PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
        -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF >"$src.log" 2>&1 \
        || { cat "$src.log"; exit 1; }
    cmake --build "$src/build" -j "$SORVANE_JOBS" >>"$src.log" 2>&1 || { tail -n 40 "$src.log"; exit 1; }
    cmake --install "$src/build" >>"$src.log" 2>&1
    basename "$benchmark_dir" > "$benchmark_stamp"
    rm -rf "$src"
fi

log "building the Windows benchmarks in $WIN_BUILD"
cmake -S . -B "$WIN_BUILD" -DSORVANE_BUILD_BENCHMARKS=ON \
    -Dbenchmark_DIR="$WIN_DEPS_PREFIX/lib/cmake/benchmark" \
    >"$WIN_BUILD/configure-bench.log" 2>&1 || { cat "$WIN_BUILD/configure-bench.log"; exit 1; }
cmake --build "$WIN_BUILD" -j "$SORVANE_JOBS" --target processor_bench engine_bench

log "building the Linux benchmarks in $native_build"
if [ ! -f "$native_build/CMakeCache.txt" ]; then
    cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release >"$results.native-configure.log" 2>&1 \
        || { cat "$results.native-configure.log"; exit 1; }
fi
cmake --build "$native_build" -j "$SORVANE_JOBS" --target processor_bench engine_bench

# ---------------------------------------------------------------------------
rm -rf "$results"
mkdir -p "$results"
processor_filter='^BM_ProcessBlock(Double|Float)(Baseline)?/(64|512)/1$'
engine_filter='^EveryStageBlocks(Baseline)?$'
common_args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_out_format=json)

# The two systems take turns, so that a busy moment of the machine does not
# fall on one of them only.
for program in processor engine; do
    filter_var="${program}_filter"
    log "$program benchmarks, Linux"
    "$native_build/bench/${program}_bench" --benchmark_filter="${!filter_var}" "${common_args[@]}" \
        --benchmark_out="$results/linux-$program.json" >/dev/null
    log "$program benchmarks, Windows under Wine"
    timeout -k 10 1200 tools/windows/wine-run.sh "$WIN_BUILD/bench/${program}_bench.exe" \
        --benchmark_filter="${!filter_var}" "${common_args[@]}" \
        --benchmark_out="Z:$results/windows-$program.json" >/dev/null
done

python3 - "$results" <<'PY'
import json, re, sys, pathlib
results = pathlib.Path(sys.argv[1])

def medians(path):
    out = {}
    for b in json.loads(path.read_text())["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b["ns/frame"]
    return out

rows = []
for program in ("processor", "engine"):
    linux = medians(results / f"linux-{program}.json")
    windows = medians(results / f"windows-{program}.json")
    for name in linux:
        m = re.match(r"(BM_ProcessBlock(Double|Float)|EveryStageBlocks)(Baseline)?(/(\d+)/1)?$", name)
        what = {"Double": "processBlock double", "Float": "processBlock float", None: "engine block path"}[m.group(2)]
        variant = "baseline" if m.group(3) else "best"
        block = m.group(5) or "512"
        rows.append((what, block, variant, linux[name], windows.get(name)))

rows.sort(key=lambda r: (r[0], int(r[1]), r[2]))
print("ns per stereo frame, every stage at work (medians); 'best' is the variant this processor gets")
print(f"{'':22} {'block':>5} {'variant':>8} {'Linux':>8} {'Windows':>8} {'Win/Linux':>9}")
for what, block, variant, lx, win in rows:
    ratio = f"{win / lx:9.3f}" if win else "        -"
    print(f"{what:22} {block:>5} {variant:>8} {lx:8.2f} {win or float('nan'):8.2f} {ratio}")
PY
