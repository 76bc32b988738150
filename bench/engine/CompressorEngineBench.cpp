// Cost of one processSample frame on a realistic signal: Gaussian noise at
// -12 dBFS RMS through a compressor at -20 dB threshold, ratio 4, attack 10 ms,
// release 100 ms; every other control at the product's default (peak detection,
// no knee, width 0, fully wet, HP at 50 Hz and off, unity input and output gain).
//
// Instructions per frame: run one benchmark under
//   valgrind --tool=callgrind --toggle-collect='CompressorEngine::processSample*' \
//       engine_bench --benchmark_filter=StereoLimited --benchmark_min_time=0.01
// and divide the collected instructions by the calls to processSample.

#include "CompressorEngine.h"
#include "../support/GaussianNoise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int signalLength = 1 << 16;

    std::vector<double> makeNoise (uint64_t seed) { return sorvane::bench::GaussianNoise::make (seed, signalLength); }

    void processFrames (benchmark::State& state, bool mono, bool limit)
    {
        const auto left = makeNoise (1);
        const auto right = makeNoise (2);

        CompressorEngine engine;
        engine.rmsLength = static_cast<int32_t> (sampleRate / 100.0);
        engine.prepare();
        engine.updateFilters (sampleRate, mono, 50.0);

        size_t i = 0;
        double outL = 0.0, outR = 0.0;

        for (auto _ : state)
        {
            const double l = left[i];
            const double r = mono ? l : right[i];

            engine.processSample (l, r, 0.0, 0.0, &outL, mono ? &outL : &outR, sampleRate,
                                  1.0, 1.0,      // input and output gain
                                  4.0, -20.0,    // ratio, threshold
                                  10.0, 100.0,   // attack, release
                                  0.0, 0.0, 1.0, // RMS blend, width, wet
                                  0.0, -160.0,   // knee, floor
                                  mono, false, limit, false, false);

            benchmark::DoNotOptimize (outL);
            benchmark::DoNotOptimize (outR);
            i = (i + 1) & (signalLength - 1);
        }

        state.SetItemsProcessed (state.iterations());
    }

    void Stereo (benchmark::State& state)        { processFrames (state, false, false); }
    void StereoLimited (benchmark::State& state) { processFrames (state, false, true); }
    void Mono (benchmark::State& state)          { processFrames (state, true, false); }
    void MonoLimited (benchmark::State& state)   { processFrames (state, true, true); }
}

// One iteration is one sample frame, so Time is nanoseconds per frame.
BENCHMARK (Stereo);
BENCHMARK (StereoLimited);
BENCHMARK (Mono);
BENCHMARK (MonoLimited);
