// Cost of processBlock per stereo frame at 48 kHz on Gaussian noise at
// -12 dBFS RMS, 512 frames per block, with every stage at work (high-pass
// band, limiter, 6 dB knee, half RMS, half width, -20 dB, 4:1, 10/100 ms) and
// with the settings of the frame benchmark's Stereo case; the frame path on
// the same material alongside, for the ratio of the two.
//
// Instructions per frame: run one case under
//   valgrind --tool=callgrind --toggle-collect='CompressorEngine::processBlock*' \
//       engine_bench --benchmark_filter=EveryStageBlocks --benchmark_min_time=0.01
// and divide the collected instructions by the frames processed.

#include "CompressorEngine.h"
#include "BlockPathDispatch.h"
#include "../support/GaussianNoise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int signalLength = 1 << 16;
    constexpr int blockSize = 512;

    std::vector<double> noise (uint64_t seed) { return sorvane::bench::GaussianNoise::make (seed, signalLength); }

    struct Setting
    {
        double knee, rmsBlend, wide;
        bool hpEnable, limit;
    };

    constexpr Setting everyStage { 6.0, 0.5, 0.5, true, true };
    constexpr Setting engineCase { 0.0, 0.0, 0.0, false, false };

    void run (benchmark::State& state, const Setting& s, bool blockPath)
    {
        const auto left = noise (1), right = noise (2);
        std::vector<double> outL (blockSize), outR (blockSize);

        CompressorEngine engine;
        engine.rmsLength = static_cast<int32_t> (sampleRate / 100.0);
        engine.prepare();
        engine.updateFilters (sampleRate, false, 50.0);

        size_t position = 0;

        for (auto _ : state)
        {
            const double* l = left.data() + position;
            const double* r = right.data() + position;

            if (blockPath)
            {
                engine.processBlock (l, r, l, r, outL.data(), outR.data(), blockSize, sampleRate, 1.0, 1.0, 4.0, -20.0,
                                     10.0, 100.0, s.rmsBlend, s.wide, 1.0, s.knee, -160.0,
                                     false, false, s.limit, s.hpEnable, false);
            }
            else
            {
                for (int i = 0; i < blockSize; ++i)
                    engine.processSample (l[i], r[i], l[i], r[i], &outL[static_cast<size_t> (i)], &outR[static_cast<size_t> (i)],
                                          sampleRate, 1.0, 1.0, 4.0, -20.0, 10.0, 100.0, s.rmsBlend, s.wide, 1.0, s.knee,
                                          -160.0, false, false, s.limit, s.hpEnable, false);
            }

            benchmark::DoNotOptimize (outL.data());
            benchmark::ClobberMemory();
            position = (position + blockSize) & (signalLength - 1);
        }

        const auto frames = static_cast<double> (state.iterations()) * blockSize;
        state.SetItemsProcessed (static_cast<int64_t> (frames));
        state.counters["ns/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** The block path forced to the x86-64 baseline, as on a processor without AVX2. */
    void runBaseline (benchmark::State& state, const Setting& s)
    {
        const auto best = sorvane::blockpath::current();
        sorvane::blockpath::force (sorvane::blockpath::Variant::baseline);
        run (state, s, true);
        sorvane::blockpath::force (best);
    }

    void EveryStageBlocks (benchmark::State& state) { run (state, everyStage, true); }
    void EveryStageBlocksBaseline (benchmark::State& state) { runBaseline (state, everyStage); }
    void EngineCaseBlocksBaseline (benchmark::State& state) { runBaseline (state, engineCase); }
    void EveryStageFrames (benchmark::State& state) { run (state, everyStage, false); }
    void EngineCaseBlocks (benchmark::State& state) { run (state, engineCase, true); }
    void EngineCaseFrames (benchmark::State& state) { run (state, engineCase, false); }
}

BENCHMARK (EveryStageBlocks);
BENCHMARK (EveryStageBlocksBaseline);
BENCHMARK (EngineCaseBlocksBaseline);
BENCHMARK (EveryStageFrames);
BENCHMARK (EngineCaseBlocks);
BENCHMARK (EngineCaseFrames);
