// Ten minutes of 48 kHz programme material, spread evenly over all 32 switch
// combinations (18.75 s each), with bursts, silences, decaying tails and the odd
// faulty sample: nothing may turn into NaN, infinity or a subnormal state, and the
// output must stay bounded.

#include "EngineTestSupport.h"
#include "ProgrammeSignal.h"

#include <array>
#include <cfloat>
#include <string>

using namespace enginetest;

namespace
{
    // 10 minutes at 48 kHz is 28,800,000 frames. Split 32 ways, that is 900,000 frames, or 18.75
    // s, per combination.
    constexpr double rate = 48000.0;
    constexpr int combinations = 32;
    constexpr long totalFrames = 10L * 60L * 48000L;
    constexpr long framesPerCombination = totalFrames / combinations;

    bool isSubnormal (double x)
    {
        return std::fpclassify (x) == FP_SUBNORMAL;
    }

    /** First field or ring entry that is NaN, infinite or subnormal, or an empty string. */
    std::string badState (const CompressorEngine& e)
    {
        // NaN, both infinities and subnormals all count as bad state.
        auto bad = [] (double x) { return ! std::isfinite (x) || isSubnormal (x); };

        for (int c = 0; c < 2; ++c)
        {
            // The seven per-channel scalars are checked for channel 0 and then channel 1. The
            // first bad one is reported by name, index and value.
            const std::array<std::pair<const char*, double>, 7> fields { {
                { "attackEnvelopeDb", e.attackEnvelopeDb[c] },
                { "releaseEnvelopeDb", e.releaseEnvelopeDb[c] },
                { "previousTargetDb", e.previousTargetDb[c] },
                { "limiterAttackEnvelopeDb", e.limiterAttackEnvelopeDb[c] },
                { "limiterReleaseEnvelopeDb", e.limiterReleaseEnvelopeDb[c] },
                { "rmsOldest", e.rmsOldest[c] },
                { "rmsSumOfSquares", e.rmsSumOfSquares[c] } } };

            for (const auto& [name, value] : fields)
                if (bad (value))
                    return std::string (name) + "[" + std::to_string (c) + "] = " + std::to_string (value);

            // Only the first rmsLength entries of each ring are scanned.
            for (int i = 0; i < e.rmsLength; ++i)
                if (bad (e.rmsRing[c][i]))
                    return "rmsRing[" + std::to_string (c) + "][" + std::to_string (i) + "]";
        }

        // Sixteen slots of each of the four biquad state arrays are checked.
        for (int i = 0; i < 16; ++i)
            for (const double* table : { e.biquadState.x1, e.biquadState.x2, e.biquadState.y1, e.biquadState.y2 })
                if (bad (table[i]))
                    return "biquad state " + std::to_string (i);

        // These shared scalars are reported with one generic message, which does not say which of
        // them failed.
        for (double v : { e.currentGainReductionDb, e.reportedGainReductionDb, e.attackCoeff, e.releaseCoeff,
                          e.limiterAttackCoeff, e.limiterReleaseCoeff })
            if (bad (v))
                return "gain reduction or coefficient";

        return {};
    }

    struct Settings
    {
        double ratio, thresholdDb, kneeDb, attackMs, releaseMs, rmsBlend, wide, wet, inputGain, outputGain, hpHz;
    };

    // Cycled over the combinations so that every setting meets several switch sets.
    const Settings settingsTable[] = {
        { 4.0, -20.0, 6.0, 10.0, 100.0, 0.5, 0.5, 1.0, 1.0, 1.0, 80.0 },
        { 20.0, -40.0, 0.0, 0.01, 0.01, 1.0, 1.0, 0.5, 10.0, 0.1, 2000.0 },
        { 1.0, 0.0, 48.0, 100.01, 300.01, 0.0, 0.0, 0.0, 0.1, 10.0, 50.0 },
        { 0.5, -10.0, 12.0, 1.0, 50.0, 0.3, 0.75, 0.9, 1.0, 1.0, 500.0 },
    };
}

class LongRunTest : public ::testing::TestWithParam<int> {};

TEST_P (LongRunTest, StaysFiniteNormalAndBounded)
{
    const int bits = GetParam();
    // The bits decode as mono, side chain, limiter, high-pass and mid/side. For example, 13 =
    // 0b01101 means mono, limiter and high-pass.
    const bool mono = bits & 1, sideChain = bits & 2, limit = bits & 4, hpEnable = bits & 8, midSide = bits & 16;
    // bits % 4 depends only on the mono and side-chain bits. Each row therefore runs with eight
    // combinations of the other three switches.
    const Settings& s = settingsTable[bits % 4];

    auto e = preparedEngine (480);
    // The seeds differ per combination and between the main and side signals.
    Programme mainSignal (1000 + static_cast<uint64_t> (bits)), sideSignal (2000 + static_cast<uint64_t> (bits));

    // With the limiter a frame is at most about 1 dB over full scale (inputs below 100000);
    // without it, the loudest burst through the largest gains of the table.
    const double bound = limit ? 1.2 : 1e4;
    double peak = 0.0;

    for (long frame = 0; frame < framesPerCombination; ++frame)
    {
        // The filters are rebuilt every 512 frames, cycling the frequency through ×1, ×1.5 and ×2.
        // Row 0 thus moves through 80, 120 and 160 Hz.
        if (frame % 512 == 0)
            e->updateFilters (rate, mono, s.hpHz * (1.0 + 0.5 * ((frame / 512) % 3)));

        const double l = mainSignal.next();
        // Mono reuses the left sample; stereo draws a second one at 0.7 of the level.
        const double r = mono ? l : mainSignal.next() * 0.7;
        const double sl = sideSignal.next(), sr = sideSignal.next();

        double outL = 0.0, outR = 0.0;
        // In mono both output pointers alias outL, so outR keeps its zero.
        e->processSample (l, r, sl, sr, &outL, mono ? &outL : &outR, rate, s.inputGain, s.outputGain, s.ratio,
                          s.thresholdDb, s.attackMs, s.releaseMs, s.rmsBlend, s.wide, s.wet, s.kneeDb, -160.0,
                          mono, sideChain, limit, hpEnable, midSide);

        // The negated comparison also fails for NaN, which a plain > test would let through.
        if (! (std::fabs (outL) <= bound) || ! (std::fabs (outR) <= bound))
            FAIL() << "frame " << frame << ": output " << outL << ", " << outR;

        peak = std::max ({ peak, std::fabs (outL), std::fabs (outR) });

        // The full state scan runs only every 4800 frames (0.1 s). A bad value that turns normal
        // again within that interval is not seen.
        if (frame % 4800 == 0)
        {
            const auto problem = badState (*e);
            ASSERT_TRUE (problem.empty()) << "frame " << frame << ": " << problem;
        }
    }

    EXPECT_TRUE (badState (*e).empty());
    EXPECT_TRUE (std::isfinite (e->getGainReductionDb()));
    // A positive peak shows the signal actually reached the output.
    EXPECT_GT (peak, 0.0);
}

// Names are built from the switches. For example, 0 gives "Stereo" and 31 gives
// "MonoSideChainLimitHighPassMidSide".
INSTANTIATE_TEST_SUITE_P (EverySwitchCombination, LongRunTest, ::testing::Range (0, combinations),
                          [] (const auto& info) {
                              const int b = info.param;
                              return std::string (b & 1 ? "Mono" : "Stereo") + (b & 2 ? "SideChain" : "")
                                   + (b & 4 ? "Limit" : "") + (b & 8 ? "HighPass" : "") + (b & 16 ? "MidSide" : "");
                          });
