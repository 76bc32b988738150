#pragma once

// Helpers shared by the engine tests: ulp comparison, dB conversions written
// the way the product defines them, argument bundles with readable defaults and
// a deterministic noise source.

#include "CompressorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace enginetest
{
    /** Distance in units in the last place; 0 for identical bits, also +0 vs -0 counts as 0. */
    inline uint64_t ulpDistance (double a, double b)
    {
        if (std::isnan (a) || std::isnan (b))
            return std::numeric_limits<uint64_t>::max();

        auto ordered = [] (double x)
        {
            int64_t i;
            std::memcpy (&i, &x, sizeof i);
            return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
        };

        const int64_t ia = ordered (a), ib = ordered (b);
        return ia > ib ? static_cast<uint64_t> (ia - ib) : static_cast<uint64_t> (ib - ia);
    }

    inline bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    /** Where a logarithm or exponential enters a value, the engine may use an equal form
        that differs from the C library's by a few ulps. */
    constexpr uint64_t transcendentalUlps = 4;

    inline double ln10f()
    {
        return static_cast<double> (std::log (10.0f));
    }

    /** 10^(dB/20) as the product computes it: exp(dB/20 * ln 10) with ln 10 in single precision. */
    inline double gainOfDb (double db)
    {
        return std::exp (db / 20.0 * ln10f());
    }

    inline double dbOf (double magnitude)
    {
        return 20.0 * std::log10 (magnitude);
    }

    inline double smoothing (double sampleRate, double ms)
    {
        return std::exp (-1000.0 / (sampleRate * ms));
    }

    inline double subnormal()
    {
        return std::numeric_limits<double>::denorm_min() * 12345.0;
    }

    inline double nan()
    {
        return std::numeric_limits<double>::quiet_NaN();
    }

    inline double inf()
    {
        return std::numeric_limits<double>::infinity();
    }

    inline std::unique_ptr<CompressorEngine> preparedEngine (int rmsLength = 480)
    {
        auto engine = std::make_unique<CompressorEngine>();
        engine->rmsLength = rmsLength;
        engine->prepare();
        engine->floorDb = -160.0; // processCompressor reads the field that processSample sets
        return engine;
    }

    /** Arguments of processCompressor, defaulting to a stereo compressor that is easy to reason about. */
    struct CompressorCall
    {
        double rmsBlend = 0.0;
        double sampleRate = 48000.0;
        double inputGain = 1.0;
        double outputGain = 1.0;
        double thresholdDb = 200.0; // far above any level: every target equals its level
        double ratio = 4.0;
        double attackMs = 10.0;
        double releaseMs = 100.0;
        double kneeDb = 0.0;
        double link = 0.0;
        bool mono = false;
        bool sideChain = false;

        void run (CompressorEngine& e, double L, double R, double scL, double scR, double* outL, double* outR) const
        {
            e.processCompressor (L, R, scL, scR, rmsBlend, outL, outR, sampleRate, inputGain, outputGain,
                                 thresholdDb, ratio, attackMs, releaseMs, kneeDb, link, mono, sideChain);
        }

        void run (CompressorEngine& e, double L, double R = 0.0)
        {
            run (e, L, R, 0.0, 0.0, &outL, &outR);
        }

        double outL = 0.0, outR = 0.0;
    };

    /** Arguments of processSample; defaults: stereo, no compression, fully wet, width neutral. */
    struct FrameCall
    {
        double sampleRate = 48000.0;
        double inputGain = 1.0;
        double outputGain = 1.0;
        double ratio = 4.0;
        double thresholdDb = 200.0;
        double attackMs = 10.0;
        double releaseMs = 100.0;
        double rmsBlend = 0.0;
        double wide = 0.0;
        double wet = 1.0;
        double kneeDb = 0.0;
        double floorDb = -160.0;
        bool mono = false;
        bool sideChain = false;
        bool limit = false;
        bool hpEnable = false;
        bool midSide = false;

        void run (CompressorEngine& e, double L, double R, double scL, double scR, double* outL, double* outR) const
        {
            e.processSample (L, R, scL, scR, outL, outR, sampleRate, inputGain, outputGain, ratio, thresholdDb,
                             attackMs, releaseMs, rmsBlend, wide, wet, kneeDb, floorDb,
                             mono, sideChain, limit, hpEnable, midSide);
        }
    };

    /** Deterministic noise (splitmix64), so failures reproduce. */
    class Noise
    {
    public:
        explicit Noise (uint64_t seed) : state (seed) {}

        uint64_t next()
        {
            uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            return z ^ (z >> 31);
        }

        /** Uniform in (0, 1). */
        double uniform()
        {
            return (static_cast<double> (next() >> 11) + 0.5) * 0x1.0p-53;
        }

        /** Uniform in (-1, 1). */
        double bipolar()
        {
            return uniform() * 2.0 - 1.0;
        }

        double gaussian()
        {
            return std::sqrt (-2.0 * std::log (uniform())) * std::cos (6.283185307179586 * uniform());
        }

    private:
        uint64_t state;
    };

    /** Level that the engine's detector reads for a constant peak input: the target of a
        frame far below the threshold equals its level, and previousTargetDb exposes it. */
    inline double measuredPeakLevel (double sample)
    {
        auto probe = preparedEngine();
        CompressorCall call;
        call.mono = true;
        call.run (*probe, sample);
        return probe->previousTargetDb[0];
    }
}

namespace enginetest
{
    inline ::testing::AssertionResult sameBitsFormat (const char* expectedText, const char* actualText,
                                                      double expected, double actual)
    {
        if (sameBits (expected, actual))
            return ::testing::AssertionSuccess();

        char buffer[160];
        std::snprintf (buffer, sizeof buffer, "%a (%.17g) vs %a (%.17g)", expected, expected, actual, actual);
        return ::testing::AssertionFailure() << expectedText << " and " << actualText << " differ: " << buffer;
    }
}

#define EXPECT_SAME_BITS(expected, actual) \
    EXPECT_PRED_FORMAT2 (enginetest::sameBitsFormat, expected, actual)

#define ASSERT_SAME_BITS(expected, actual) \
    ASSERT_PRED_FORMAT2 (enginetest::sameBitsFormat, expected, actual)

#define ASSERT_WITHIN_ULPS(expected, actual, ulps) \
    ASSERT_LE (enginetest::ulpDistance (expected, actual), static_cast<uint64_t> (ulps)) \
        << "expected " << (expected) << " actual " << (actual)

#define EXPECT_WITHIN_ULPS(expected, actual, ulps) \
    EXPECT_LE (enginetest::ulpDistance (expected, actual), static_cast<uint64_t> (ulps)) \
        << "expected " << (expected) << " actual " << (actual)
