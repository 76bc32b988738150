#!/usr/bin/env bash
# Speed of the Windows x86-64 build under Wine next to the Linux build, in one
# run: processor_bench (processBlock with every stage at work, blocks of 64
# and 512 frames, double and single precision) and engine_bench (the engine's
# block path alone, 512 frames), each with the block path this processor gets
# (AVX2 where it has it) and held to the baseline. Prints a table of
# nanoseconds per stereo frame. Not a test: it fails only when something
# cannot be built or run.
#
#   SORVANE_JOBS          build parallelism (default: all cores)
#   SORVANE_NATIVE_BUILD  the Linux build folder (default: build/)
#   SORVANE_BENCH_ROUNDS  rounds, each running Linux then Windows (default: 3)
#   SORVANE_BENCH_REPS    repetitions of each benchmark in a round (default: 3)
#   SORVANE_BENCH_MIN_TIME  seconds each repetition runs at least (default: 0.25)
#
# Needs tools/windows/build.sh first (and tools/windows/test.sh or a Wine
# prefix of its own in build-winhost/wine).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$SORVANE_ROOT"

native_build="${SORVANE_NATIVE_BUILD:-$SORVANE_ROOT/build}"
reps="${SORVANE_BENCH_REPS:-3}"
rounds="${SORVANE_BENCH_ROUNDS:-3}"
min_time="${SORVANE_BENCH_MIN_TIME:-0.25}"
results="$WIN_BUILD/bench-results"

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
    # Debian's source asks git for the version and finds none; 0.0.0 makes it
    # take the project's own.
    cmake -S "$benchmark_dir" -B "$src/build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$WIN_DEPS_PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
        -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF \
        -DGIT_VERSION=0.0.0 >"$src.log" 2>&1 \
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
common_args=(--benchmark_repetitions="$reps" --benchmark_min_time="$min_time" --benchmark_out_format=json)

# The machine may be busy with other work: the two systems take turns, in
# several rounds, and the table shows the fastest repetition of each (what
# the code costs when nothing disturbs it) beside the median.
for round in $(seq 1 "$rounds"); do
    for program in processor engine; do
        filter_var="${program}_filter"
        log "round $round of $rounds: $program benchmarks, Linux"
        "$native_build/bench/${program}_bench" --benchmark_filter="${!filter_var}" "${common_args[@]}" \
            --benchmark_out="$results/linux-$program-$round.json" >/dev/null 2>&1
        log "round $round of $rounds: $program benchmarks, Windows under Wine"
        timeout -k 10 1200 tools/windows/wine-run.sh "$WIN_BUILD/bench/${program}_bench.exe" \
            --benchmark_filter="${!filter_var}" "${common_args[@]}" \
            --benchmark_out="Z:$results/windows-$program-$round.json" >/dev/null
    done
done

has_avx2=0
grep -qw avx2 /proc/cpuinfo && has_avx2=1
python3 - "$results" "$has_avx2" <<'PY'
import json, re, statistics, sys, pathlib
results, has_avx2 = pathlib.Path(sys.argv[1]), sys.argv[2] == "1"

# Nanoseconds of wall-clock time per stereo frame, every repetition of every
# round. Not the benchmarks' own per-frame counter: that one divides
# processor time, which Wine reports in coarse steps.
def times(system):
    out = {}
    for path in sorted(results.glob(f"{system}-*.json")):
        for b in json.loads(path.read_text())["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            assert b["time_unit"] == "ns"
            m = re.search(r"/(\d+)/\d+$", b["run_name"])
            frames = int(m.group(1)) if m else 512  # engine_bench: blocks of 512
            out.setdefault(b["run_name"], []).append(b["real_time"] / frames)
    return out

linux, windows = times("linux"), times("windows")
best = "avx2" if has_avx2 else "baseline"
rows = []
for name in linux:
    m = re.match(r"(BM_ProcessBlock(Double|Float)|EveryStageBlocks)(Baseline)?(/(\d+)/1)?$", name)
    what = {"Double": "processBlock double", "Float": "processBlock float", None: "engine block path"}[m.group(2)]
    rows.append((what, int(m.group(5) or 512), "baseline" if m.group(3) else best, linux[name], windows.get(name, [])))
rows.sort(key=lambda r: (r[0], r[1], r[2]))

n = min(len(v) for r in rows for v in r[3:])
print(f"ns per stereo frame, every stage at work: fastest (median) of {n} repetitions each")
print(f"{'':20} {'block':>5} {'variant':>8} {'Linux':>15} {'Windows/Wine':>15} {'Win/Linux':>9}")
for what, block, variant, lx, win in rows:
    cell = lambda v: f"{min(v):6.2f} ({statistics.median(v):6.2f})" if v else f"{'-':>15}"
    ratio = f"{min(win) / min(lx):9.3f}" if win else f"{'-':>9}"
    print(f"{what:20} {block:>5} {variant:>8} {cell(lx)} {cell(win)} {ratio}")
PY
