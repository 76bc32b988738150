#include "CompressorEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int signalLength = 1 << 16;

    /** Gaussian noise at -12 dBFS RMS, fixed seed so every run sees the same signal. */
    std::vector<double> makeNoise (uint64_t seed)
    {
        std::vector<double> out (signalLength);
        uint64_t state = seed;

        auto uniform = [&state]
        {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return (static_cast<double> (state >> 11) + 0.5) * 0x1.0p-53;
        };

        const double rms = std::pow (10.0, -12.0 / 20.0);

        for (auto& x : out)
            x = rms * std::sqrt (-2.0 * std::log (uniform())) * std::cos (6.283185307179586 * uniform());

        return out;
    }

    void processFrames (benchmark::State& state, bool mono, bool limit)
    {
        const auto left = makeNoise (1);
        const auto right = makeNoise (2);

        CompressorEngine engine;
        engine.rmsLength = static_cast<int32_t> (sampleRate / 100.0);
        engine.prepare();
        engine.updateFilters (sampleRate, mono, 80.0);

        const double inputGain = 1.0, outputGain = std::exp (3.0 / 20.0 * std::log (10.0));
        size_t i = 0;
        double outL = 0.0, outR = 0.0;

        for (auto _ : state)
        {
            const double l = left[i];
            const double r = mono ? l : right[i];
            double* const rightOut = mono ? &outL : &outR;

            engine.processSample (l, r, 0.0, 0.0, &outL, rightOut, sampleRate, inputGain, outputGain,
                                  4.0, -20.0, 10.0, 100.0, 0.5, 0.5, 1.0, 6.0, -160.0,
                                  mono, false, limit, false, false);
            benchmark::DoNotOptimize (outL);
            benchmark::DoNotOptimize (outR);
            i = (i + 1) & (signalLength - 1);
        }

        state.SetItemsProcessed (state.iterations());
        state.counters["ns/frame"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    }

    void BM_StereoFrame (benchmark::State& state)  { processFrames (state, false, false); }
    void BM_StereoFrameLimited (benchmark::State& state) { processFrames (state, false, true); }
    void BM_MonoFrame (benchmark::State& state)    { processFrames (state, true, false); }
    void BM_MonoFrameLimited (benchmark::State& state) { processFrames (state, true, true); }
}

BENCHMARK (BM_StereoFrame);
BENCHMARK (BM_StereoFrameLimited);
BENCHMARK (BM_MonoFrame);
BENCHMARK (BM_MonoFrameLimited);
