// processCompressor: detector, gain computer, link, smoothing, floor and gains.
// Expected values are computed here from the documented formulas; a level read
// through previousTargetDb (a target far below the threshold is the level) lets
// the knee tests start from the engine's exact level.

#include "EngineTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    // The sample rate the smoothing coefficients in these expectations are computed for.
    constexpr double rate = 48000.0;

    /** kneeDb whose knee width kneeDb + 0.01 is exactly 1, so knee boundaries fall on representable thresholds. */
    double kneeForUnitWidth()
    {
        // 0.99 + 0.01 need not round to exactly 1.0 in double. The loop steps the knee one ulp at
        // a time: towards 1.0 while the sum is below 1, towards 0 while it is above, until the sum
        // is exactly 1.
        double knee = 0.99;
        while (knee + 0.01 != 1.0)
            knee = std::nextafter (knee, knee + 0.01 < 1.0 ? 1.0 : 0.0);
        return knee;
    }

    /** The target level of the gain computer, region by region, in table order. */
    double expectedTarget (double level, double threshold, double ratio, double kneeDb)
    {
        // The width is widened by 0.01, so a knee of 0 still has a width of 0.01 and a level at
        // the threshold still falls in the knee.
        const double w = kneeDb + 0.01;
        const double o = level - threshold;
        // Below: the level is more than half a width under the threshold, so the target is the
        // level and there is no reduction.
        if (2.0 * o < -w)
            return level;
        // Both knee edges count as knee. At the centre, with kneeDb 0, w is 0.01 and the target is
        // level + (1/ratio - 1) * 0.005² / 0.02, which is level - (1 - 1/ratio) * 0.00125.
        if (2.0 * std::fabs (o) <= w)
            return level + (1.0 / ratio - 1.0) * (o + w / 2.0) * (o + w / 2.0) / (2.0 * w);
        // Above the knee, only the overshoot is divided by the ratio.
        return o / ratio + threshold;
    }

    /** A smoothing coefficient so short that 1 - coefficient is exactly 1: the stage passes its input. */
    constexpr double instantMs = 0.0001;
}

//==============================================================================
class SilenceTest : public ::testing::TestWithParam<double> {};

TEST_P (SilenceTest, SilenceReadsMinus160AndLeavesTheGainAtOne)
{
    auto e = preparedEngine();
    CompressorCall call;
    // 0, 0.5 and 1 cover pure peak, an even blend, and pure RMS.
    call.rmsBlend = GetParam();
    call.thresholdDb = -60.0;
    // Link 2 is the full link, at which both channels take the larger reduction (StereoLink
    // below).
    call.link = 2.0;

    for (int i = 0; i < 1000; ++i)
    {
        call.run (*e, 0.0, 0.0);
        ASSERT_EQ (0.0, call.outL);
        ASSERT_EQ (0.0, call.outR);
    }

    for (int c = 0; c < 2; ++c)
    {
        // Silence reads -160 dB, the detector's floor, and not minus infinity.
        EXPECT_EQ (-160.0, e->previousTargetDb[c]);
        EXPECT_EQ (0.0, e->attackEnvelopeDb[c]);
        EXPECT_EQ (0.0, e->releaseEnvelopeDb[c]);
    }
    EXPECT_EQ (0.0, e->currentGainReductionDb);

    // A silent side-chain leaves the main signal at a gain of exactly 1.
    call.sideChain = true;
    call.inputGain = 1.7;
    call.outputGain = 0.3;
    // The last two arguments are the output pointers, and here they point back at the call's own
    // fields.
    call.run (*e, 0.37, -0.81, 0.0, 0.0, &call.outL, &call.outR);
    // Built in the same grouping, (gain * output gain) * (sample * input gain), because reordering
    // the products could change the last bit.
    EXPECT_SAME_BITS ((1.0 * 0.3) * (0.37 * 1.7), call.outL);
    EXPECT_SAME_BITS ((1.0 * 0.3) * (-0.81 * 1.7), call.outR);
}

INSTANTIATE_TEST_SUITE_P (Blends, SilenceTest, ::testing::Values (0.0, 0.5, 1.0));

//==============================================================================
struct ConstantCase
{
    double sampleRate, amplitude, rmsBlend;
};

class ConstantLevelTest : public ::testing::TestWithParam<ConstantCase> {};

TEST_P (ConstantLevelTest, ReadsTheBlendOfPeakAndRunningRms)
{
    const auto [sampleRate, a, blend] = GetParam();
    // Ten milliseconds of frames: 480 at 48 kHz and 441 at 44.1 kHz. It is also the window length
    // given to the engine.
    const int length = static_cast<int> (sampleRate / 100.0);
    auto e = preparedEngine (length);

    CompressorCall call;
    call.sampleRate = sampleRate;
    call.rmsBlend = blend;

    // The sum of squares the window holds. Until it fills, the window still contains zeros.
    double sum = 0.0;
    for (int i = 1; i <= 3 * length; ++i)
    {
        call.run (*e, a, -a);

        if (i <= length)
            sum = (a * a - 0.0 * 0.0) + sum; // the window fills; afterwards each push replaces an equal value

        // During the fill, rms is |a| * sqrt(i / length). At a quarter of the window, a = 0.5
        // reads 0.25.
        const double rms = std::sqrt (std::fabs (sum) / length);
        // The blend mixes the peak and the RMS linearly before the conversion to dB.
        const double expected = dbOf (std::fabs (a) * (1.0 - blend) + rms * blend);
        ASSERT_WITHIN_ULPS (expected, e->previousTargetDb[0], transcendentalUlps) << "frame " << i;
        // The channels get a and -a, and the level reads from magnitudes only.
        ASSERT_SAME_BITS (e->previousTargetDb[0], e->previousTargetDb[1]) << "sign must not matter";
    }

    // Once the window is full every blend reads the amplitude, at any sample rate.
    EXPECT_NEAR (dbOf (std::fabs (a)), e->previousTargetDb[0], 1e-9);
}

INSTANTIATE_TEST_SUITE_P (RatesAmplitudesBlends, ConstantLevelTest,
                          ::testing::Values (ConstantCase { 48000.0, 0.5, 1.0 }, ConstantCase { 44100.0, 0.5, 1.0 },
                                             ConstantCase { 48000.0, -0.01, 1.0 }, ConstantCase { 44100.0, 1.0, 1.0 },
                                             ConstantCase { 48000.0, 0.25, 0.0 }, ConstantCase { 44100.0, -0.25, 0.0 },
                                             ConstantCase { 48000.0, 0.003, 0.3 }, ConstantCase { 44100.0, 2.0, 0.7 }));

TEST (Detector, SineReadsItsRmsOnceTheWindowIsFull)
{
    for (double blend : { 1.0, 0.0 })
    {
        auto e = preparedEngine (480);
        CompressorCall call;
        call.rmsBlend = blend;
        call.mono = true;

        for (int n = 0; n < 1440; ++n)
        {
            // Ten periods fill the window; the zero crossings are fed as exact zeros.
            const double x = n % 24 == 0 ? 0.0 : std::sin (6.283185307179586 * 1000.0 * n / 48000.0);
            call.run (*e, x);

            // A sample of exactly zero reads -160 even with a full window and a pure-RMS blend.
            if (x == 0.0)
                ASSERT_EQ (-160.0, e->previousTargetDb[0]) << n;
            else if (blend == 0.0)
                ASSERT_WITHIN_ULPS (dbOf (std::fabs (x)), e->previousTargetDb[0], transcendentalUlps) << n;
            else if (n >= 479)
                ASSERT_NEAR (dbOf (1.0 / std::sqrt (2.0)), e->previousTargetDb[0], 1e-9) << n;
        }
    }
}

TEST (Detector, SubGateSampleAgainstAnEmptyWindowIsSilenceNotZeroDb)
{
    // 1e-12 is below the window's gate, so a pure-RMS read of it would be log(0).
    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    call.rmsBlend = 1.0;
    call.run (*e, 1e-12);
    EXPECT_EQ (-160.0, e->previousTargetDb[0]);

    // With a threshold in play it causes no reduction at all.
    call.thresholdDb = -20.0;
    for (int i = 0; i < 100; ++i)
    {
        // Both values lie below the 1e-11 gate used in RmsWindow below, so the window stays empty.
        call.run (*e, i % 2 ? 1e-12 : -3e-12);
        ASSERT_EQ (0.0, e->attackEnvelopeDb[0]);
        ASSERT_EQ (0.0, e->releaseEnvelopeDb[0]);
        // The gain is exactly 1, so the output equals the input bit for bit.
        ASSERT_SAME_BITS ((1.0 * 1.0) * (i % 2 ? 1e-12 : -3e-12), call.outL);
    }

    // Any peak share keeps the blend positive, and then the level is real.
    call.rmsBlend = 0.999;
    // A threshold of 200 dB keeps the target equal to the level, so previousTargetDb shows the
    // level itself.
    call.thresholdDb = 200.0;
    call.run (*e, 1e-12);
    // The peak share is 0.001 of 1e-12, which is 1e-15 or -300 dB: far below the floor, yet still
    // read as a real level.
    EXPECT_NEAR (dbOf (1e-12 * (1.0 - 0.999)), e->previousTargetDb[0], 1e-9);
}

//==============================================================================
struct KneeCase
{
    std::string name;
    double kneeDb;
    double thresholdOffset; // threshold = level - offset, or the neighbour towards the named side
    int nudge;              // -1: threshold one step down, +1: one step up, 0: exact
    const char* region;
};

class KneeRegionTest : public ::testing::TestWithParam<KneeCase> {};

TEST_P (KneeRegionTest, TargetFollowsTheRegionOfTheLevel)
{
    const auto& c = GetParam();
    const double sample = 0.1;
    // The engine's own dB reading of 0.1, so that thresholds are placed relative to the exact
    // level it will compute.
    const double level = measuredPeakLevel (sample);

    double threshold = level - c.thresholdOffset;
    // One ulp is enough to cross an edge only because kneeForUnitWidth makes the width exactly 1.
    if (c.nudge != 0)
        threshold = std::nextafter (threshold, c.nudge > 0 ? 1e9 : -1e9);

    const double w = c.kneeDb + 0.01;
    const double o = level - threshold;
    // The region is re-derived here to prove the setup. With an offset of 0.5, 2o = 1 = w, which
    // is knee; one step down on the threshold makes o slightly larger than 0.5, which is above.
    const std::string region = 2.0 * o < -w ? "below" : 2.0 * std::fabs (o) <= w ? "knee" : "above";
    ASSERT_EQ (c.region, region) << "test setup";

    // 0.5 checks that the knee formula also holds for expansion.
    for (double ratio : { 4.0, 1.5, 0.5 })
    {
        auto e = preparedEngine();
        CompressorCall call;
        call.mono = true;
        call.kneeDb = c.kneeDb;
        call.ratio = ratio;
        call.thresholdDb = threshold;
        call.run (*e, sample);

        EXPECT_SAME_BITS (expectedTarget (level, threshold, ratio, c.kneeDb), e->previousTargetDb[0])
            << "ratio " << ratio;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Boundaries, KneeRegionTest,
    ::testing::Values (KneeCase { "UpperEdgeInKnee", kneeForUnitWidth(), 0.5, 0, "knee" },
                       KneeCase { "JustAboveUpperEdge", kneeForUnitWidth(), 0.5, -1, "above" },
                       KneeCase { "LowerEdgeInKnee", kneeForUnitWidth(), -0.5, 0, "knee" },
                       KneeCase { "JustBelowLowerEdge", kneeForUnitWidth(), -0.5, 1, "below" },
                       KneeCase { "CentreOfWideKnee", 12.0, 0.0, 0, "knee" },
                       KneeCase { "AtThresholdWithoutKnee", 0.0, 0.0, 0, "knee" },
                       KneeCase { "FarAbove", 6.0, 20.0, 0, "above" },
                       KneeCase { "FarBelow", 6.0, -20.0, 0, "below" }),
    [] (const auto& info) { return info.param.name; });

TEST (GainComputer, LevelAtThresholdWithoutKneeIsReducedByTheKneeFormula)
{
    const double level = measuredPeakLevel (0.1);
    for (double ratio : { 2.0, 4.0, 20.0 })
    {
        auto e = preparedEngine();
        CompressorCall call;
        call.mono = true;
        call.ratio = ratio;
        // The threshold equals the level, so o = 0 and the level sits at the centre of the
        // 0.01-wide knee.
        call.thresholdDb = level;
        call.run (*e, 0.1);

        const double reduction = level - e->previousTargetDb[0];
        // (1 - 1/ratio) * 0.00125: 0.000625 at ratio 2 and 0.0011875 at ratio 20.
        EXPECT_NEAR ((1.0 - 1.0 / ratio) * 0.00125, reduction, 1e-15);
    }
}

TEST (GainComputer, RatioOneNeverReducesAndNeverRaises)
{
    auto e = preparedEngine();
    CompressorCall call;
    call.ratio = 1.0;
    call.thresholdDb = -30.0;
    call.kneeDb = 6.0;
    call.rmsBlend = 0.5;
    call.link = 2.0;

    Noise noise (11);
    for (int i = 0; i < 20000; ++i)
    {
        const double l = noise.gaussian() * 0.3, r = noise.gaussian() * 0.3;
        call.run (*e, l, r);
        ASSERT_LE (std::fabs (call.outL), std::fabs (l));
        ASSERT_LE (std::fabs (call.outR), std::fabs (r));
        // With ratio 1 the target is the level in every region, so any reduction is rounding.
        ASSERT_LT (std::fabs (e->currentGainReductionDb), 1e-9);
    }
}

TEST (GainComputer, RatioBelowOneExpandsAboveTheThreshold)
{
    const double a = 0.5;
    const double level = measuredPeakLevel (a);
    const double threshold = level - 10.0;

    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    call.ratio = 0.5;
    call.thresholdDb = threshold;
    call.attackMs = 1.0;
    call.releaseMs = 1.0;

    for (int i = 0; i < 5000; ++i)
        call.run (*e, a);

    // 10 dB over at ratio 0.5 becomes 20 dB over, so the target sits 10 dB above the level.
    const double target = (level - threshold) / 0.5 + threshold;
    EXPECT_SAME_BITS (target, e->previousTargetDb[0]);
    EXPECT_NEAR (-10.0, level - target, 1e-12);
    // A reduction of -10 dB is a gain of 10^(10/20), about 3.162.
    EXPECT_NEAR (std::pow (10.0, 10.0 / 20.0), call.outL / a, 1e-6); // no clamp to 1 below ratio 1
    EXPECT_NEAR (-10.0, e->currentGainReductionDb, 1e-5);
}

//==============================================================================
struct LinkCase
{
    std::string name;
    double link;
    double left, right;
};

class StereoLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P (StereoLinkTest, CombinesReductionsWithTheLargerOneInSinglePrecision)
{
    const auto& c = GetParam();
    const double threshold = measuredPeakLevel (0.5) - 10.0;

    // Each call uses a fresh engine and a single frame, so only this frame's reduction is in the
    // state.
    auto firstFrame = [&] (double link) {
        auto e = preparedEngine();
        CompressorCall call;
        call.ratio = 5.0;
        call.thresholdDb = threshold;
        call.attackMs = instantMs;
        call.link = link;
        call.run (*e, c.left, c.right);
        return e;
    };

    // With instant attack and a rising reduction, the attack state holds this frame's (linked) reduction.
    auto unlinked = firstFrame (0.0);
    const double gr0 = unlinked->attackEnvelopeDb[0], gr1 = unlinked->attackEnvelopeDb[1];

    auto linked = firstFrame (c.link);
    // The maximum is taken after narrowing both reductions to float and is widened back, which is
    // the single precision in the test's name.
    const double m = static_cast<double> (std::max (static_cast<float> (gr0), static_cast<float> (gr1)));
    double expected0 = gr0, expected1 = gr1;
    if (c.link == 2.0)
        expected0 = expected1 = m;
    else if (c.link != 0.0)
    {
        // Below 2, the link amount is halved into a weight that moves each channel towards the
        // larger reduction: link 1 gives p = 0.5.
        const double p = c.link * 0.5;
        expected0 = gr0 * (1.0 - p) + p * m;
        expected1 = gr1 * (1.0 - p) + p * m;
    }

    EXPECT_SAME_BITS (expected0, linked->attackEnvelopeDb[0]);
    EXPECT_SAME_BITS (expected1, linked->attackEnvelopeDb[1]);
}

INSTANTIATE_TEST_SUITE_P (Amounts, StereoLinkTest,
                          ::testing::Values (LinkCase { "NoLink", 0.0, 0.5, 0.0 },
                                             LinkCase { "FullLinkRightSilent", 2.0, 0.5, 0.0 },
                                             LinkCase { "FullLinkLeftQuieter", 2.0, 0.2, -0.45 },
                                             LinkCase { "MidSideLink", 0.5, 0.5, 0.0 },
                                             LinkCase { "MidSideLinkBothLoud", 0.5, -0.3, 0.5 },
                                             LinkCase { "HalfLink", 1.0, 0.5, 0.05 }),
                          [] (const auto& info) { return info.param.name; });

TEST (StereoLink, MidSideAmountTurnsEightAndZeroIntoEightAndTwo)
{
    auto e = preparedEngine();
    CompressorCall call;
    call.ratio = 5.0; // 10 dB over the threshold: 8 dB of reduction
    call.thresholdDb = measuredPeakLevel (0.5) - 10.0;
    call.attackMs = instantMs;
    call.link = 0.5;
    // Link 0.5 gives p = 0.25. Left stays at 8 * 0.75 + 0.25 * 8 = 8, and right becomes 0 * 0.75 +
    // 0.25 * 8 = 2.
    call.run (*e, 0.5, 0.0);

    EXPECT_NEAR (8.0, e->attackEnvelopeDb[0], 1e-5);
    EXPECT_NEAR (2.0, e->attackEnvelopeDb[1], 1e-5);

    call.link = 2.0;
    auto full = preparedEngine();
    // With the full link and the left side silent, both channels take the right side's 8 dB.
    call.run (*full, 0.0, 0.5);
    EXPECT_NEAR (8.0, full->attackEnvelopeDb[0], 1e-5);
    EXPECT_SAME_BITS (full->attackEnvelopeDb[0], full->attackEnvelopeDb[1]);
    // A gain applied to zero is still zero, whatever reduction the link gives that channel.
    EXPECT_EQ (0.0, call.outL); // silent channel stays silent
}

TEST (Mono, IgnoresRAndLeavesOutRAlone)
{
    CompressorCall call;
    call.mono = true;
    call.thresholdDb = -30.0;
    call.rmsBlend = 0.5;

    auto reference = preparedEngine();
    std::vector<double> expected;
    Noise refNoise (5);
    for (int i = 0; i < 2000; ++i)
    {
        double out = 0.0, unused = 0.0;
        // The reference runs with R at 0. Below, the same noise runs with odd R values in both the
        // main and side inputs.
        call.run (*reference, refNoise.gaussian() * 0.4, 0.0, 0.0, 0.0, &out, &unused);
        expected.push_back (out);
    }

    for (double r : { 0.9, -1e4, nan(), inf() })
    {
        auto e = preparedEngine();
        Noise noise (5);
        for (int i = 0; i < 2000; ++i)
        {
            // 12345 is a sentinel: in mono the engine must leave outR unwritten.
            double outL = 0.0, outR = 12345.0;
            // NaN and infinity on R must not reach the left channel's output bit for bit.
            call.run (*e, noise.gaussian() * 0.4, r, 0.0, r, &outL, &outR);
            ASSERT_SAME_BITS (expected[static_cast<size_t> (i)], outL) << "R = " << r << ", frame " << i;
            ASSERT_EQ (12345.0, outR);
        }

        // Channel 1's detector and envelope state never change in mono.
        EXPECT_EQ (0.0, e->attackEnvelopeDb[1]);
        EXPECT_EQ (0.0, e->rmsSumOfSquares[1]);
        EXPECT_EQ (0.0, e->previousTargetDb[1]);
    }
}

//==============================================================================
TEST (Smoothing, StepUpPassesTheReleaseStageAndStepDownDecaysThroughBoth)
{
    const double a = 0.5;
    const double level = measuredPeakLevel (a);
    const double threshold = level - 12.0;
    const double ratio = 4.0;
    // 12 dB over at ratio 4 leaves 3 dB over, which is a reduction of 9 dB.
    const double loudReduction = level - ((level - threshold) / ratio + threshold);

    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    call.thresholdDb = threshold;
    call.ratio = ratio;
    call.attackMs = 1.0;
    call.releaseMs = 5.0;

    // The one-pole coefficients for the attack and release times, computed the same way as the
    // engine's.
    const double ac = smoothing (rate, 1.0), rc = smoothing (rate, 5.0);
    double u = 0.0, w = 0.0;

    for (int frame = 0; frame < 3000; ++frame)
    {
        const bool loud = frame >= 10 && frame < 300;
        const double x = loud ? a : 0.0;
        call.run (*e, x);

        const double gr = loud ? loudReduction : 0.0;
        const double previousU = u;
        // The release stage follows a rising reduction at once and decays from a falling one.
        u = std::max (gr, (1.0 - rc) * gr + rc * u);
        // The attack stage is a one-pole smoothing of the release stage's output.
        w = (1.0 - ac) * u + ac * w;

        ASSERT_SAME_BITS (u, e->releaseEnvelopeDb[0]) << frame;
        ASSERT_SAME_BITS (w, e->attackEnvelopeDb[0]) << frame;
        // The gain is clamped at 1, so a negative leftover never raises the level.
        ASSERT_WITHIN_ULPS ((std::min (1.0, gainOfDb (-w)) * 1.0) * x, call.outL, transcendentalUlps) << frame;

        if (frame == 10)
            EXPECT_SAME_BITS (loudReduction, e->releaseEnvelopeDb[0]) << "a rising reduction passes at once";
        // At frame 300 the reduction drops to 0, so u becomes rc times its previous value.
        if (frame == 300)
            EXPECT_SAME_BITS (rc * previousU, e->releaseEnvelopeDb[0]) << "a falling reduction decays";
    }

    // After 2700 frames of decay the reduction is still positive but under 0.001 dB.
    EXPECT_GT (w, 0.0);
    EXPECT_LT (w, 1e-3);
}

struct SlowAttackCase
{
    std::string name;
    double over;       // level - threshold of the first frame
    double secondGain; // factor on the second frame's sample
    bool slow;
};

class SlowAttackTest : public ::testing::TestWithParam<SlowAttackCase> {};

TEST_P (SlowAttackTest, NearTheThresholdARisingTargetUsesTwiceTheAttackTime)
{
    const auto& c = GetParam();
    const double a = 0.25;
    const double threshold = measuredPeakLevel (a) - c.over;

    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    call.kneeDb = 6.0;
    call.thresholdDb = threshold;
    call.attackMs = 10.0;
    call.releaseMs = 50.0;

    // Frame 1: the previous target is 0 dB after prepare, above any target here: normal attack.
    call.run (*e, a);
    const double w1 = e->attackEnvelopeDb[0];
    // The attack state starts at 0, so the first frame holds (1 - ac) times the release stage.
    EXPECT_SAME_BITS ((1.0 - smoothing (rate, 10.0)) * e->releaseEnvelopeDb[0], w1);

    call.run (*e, a * c.secondGain);
    // The slow coefficient uses twice the attack time, 20 ms instead of 10. Here overshoots of 0.4
    // dB or less on either side with an unchanged or rising sample take it, and overshoots of 1.2
    // and 5 dB, or a falling sample, do not.
    const double ac = c.slow ? std::exp (-1000.0 / ((10.0 + 10.0) * rate)) : smoothing (rate, 10.0);
    EXPECT_SAME_BITS ((1.0 - ac) * e->releaseEnvelopeDb[0] + ac * w1, e->attackEnvelopeDb[0]);
    EXPECT_SAME_BITS (smoothing (rate, 10.0), e->attackCoeff) << "the doubled coefficient is not cached";
}

INSTANTIATE_TEST_SUITE_P (
    Regions, SlowAttackTest,
    ::testing::Values (SlowAttackCase { "JustAboveThreshold", 0.4, 1.0, true },
                       SlowAttackCase { "JustBelowThreshold", -0.4, 1.0, true },
                       SlowAttackCase { "AtThreshold", 0.0, 1.0, true },
                       SlowAttackCase { "RisingTarget", 0.2, 1.02, true },
                       SlowAttackCase { "FallingTarget", 0.4, 0.98, false },
                       SlowAttackCase { "InKneeButBeyondPointNineDb", 1.2, 1.0, false },
                       SlowAttackCase { "AboveKnee", 5.0, 1.0, false }),
    [] (const auto& info) { return info.param.name; });

TEST (SlowAttack, EitherChannelSwitchesBothToTheSlowCoefficient)
{
    const double threshold = measuredPeakLevel (0.25) - 0.3;
    auto e = preparedEngine();
    CompressorCall call;
    call.kneeDb = 6.0;
    call.thresholdDb = threshold;
    // Without the link, the left channel's reduction cannot be explained by the right one's.
    call.link = 0.0;

    // Left far above the knee, right near the threshold.
    call.run (*e, 0.9, 0.25);
    const double w1 = e->attackEnvelopeDb[0];
    call.run (*e, 0.9, 0.25);

    // Left is far above the knee, yet its attack state uses the slow coefficient that only the
    // right channel's level calls for.
    const double ac = std::exp (-1000.0 / ((10.0 + 10.0) * rate));
    EXPECT_SAME_BITS ((1.0 - ac) * e->releaseEnvelopeDb[0] + ac * w1, e->attackEnvelopeDb[0]);
}

//==============================================================================
TEST (Floor, ReductionIsHeldAt160Db)
{
    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    call.thresholdDb = -100.0;
    // A huge ratio makes the target almost the threshold, so 1e4 (80 dB) is reduced by nearly 180
    // dB.
    call.ratio = 1e6;
    call.attackMs = instantMs;
    call.run (*e, 1e4); // 180 dB over the threshold

    EXPECT_GT (e->attackEnvelopeDb[0], 179.0);
    EXPECT_WITHIN_ULPS ((gainOfDb (-160.0) * 1.0) * 1e4, call.outL, transcendentalUlps);
    // ln 10 in single precision puts the floor a hair below 160 dB.
    EXPECT_NEAR (160.0, e->currentGainReductionDb, 1e-5);
    // The output is held at 160 dB down: 1e4 * 1e-8 = 1e-4.
    EXPECT_NEAR (1e-4, call.outL, 1e-10);

    // floorDb is a field of the engine. Raising it to -30 limits the same overload to 30 dB of
    // reduction.
    e->floorDb = -30.0;
    call.run (*e, 1e4);
    EXPECT_WITHIN_ULPS ((gainOfDb (-30.0) * 1.0) * 1e4, call.outL, transcendentalUlps);
}

TEST (Gains, OutputIsGainTimesOutputGainTimesGainedInput)
{
    const double a = 0.3;
    for (double inputGain : { 0.5, 1.0, 3.0 })
    {
        auto e = preparedEngine();
        CompressorCall call;
        call.mono = true;
        call.inputGain = inputGain;
        call.outputGain = 1.3;
        call.thresholdDb = -20.0;
        call.attackMs = instantMs;
        call.run (*e, a);

        // The gain follows from the attack state alone, because the attack is instant.
        const double gain = gainOfDb (-e->attackEnvelopeDb[0]);
        EXPECT_WITHIN_ULPS ((gain * 1.3) * (a * inputGain), call.outL, transcendentalUlps);
        // The reported reduction is derived back from the applied gain, not taken from the
        // envelope.
        EXPECT_WITHIN_ULPS (std::log10 (gain) * 20.0 * (-1.0), e->currentGainReductionDb, transcendentalUlps);

        // The detector sees the gained input.
        auto probe = preparedEngine();
        call.thresholdDb = 200.0;
        call.run (*probe, a);
        // The level is that of a * inputGain, so input gain acts before detection.
        EXPECT_WITHIN_ULPS (dbOf (a * inputGain), probe->previousTargetDb[0], transcendentalUlps);
    }
}

//==============================================================================
TEST (SideChain, DetectorListensToTheSideChainOnly)
{
    auto run = [] (double mainScale, double inputGain, std::vector<double>& outs) {
        auto e = preparedEngine();
        CompressorCall call;
        call.sideChain = true;
        call.thresholdDb = -30.0;
        call.link = 2.0;
        call.inputGain = inputGain;
        Noise main (21), side (22);
        for (int i = 0; i < 3000; ++i)
        {
            // Main and side use separate seeds, so the two streams are unrelated.
            const double l = main.gaussian() * 0.3 * mainScale, r = main.gaussian() * 0.2 * mainScale;
            const double s = side.gaussian() * 0.5;
            double outL, outR;
            call.run (*e, l, r, s, -s, &outL, &outR);
            outs.push_back (outL);
            outs.push_back (outR);
            outs.push_back (e->previousTargetDb[0]);
        }
    };

    std::vector<double> base, scaled, gained;
    run (1.0, 1.0, base);
    run (4.0, 1.0, scaled);
    run (1.0, 0.25, gained);

    for (size_t i = 0; i < base.size(); i += 3)
    {
        // Scaling by powers of two is exact in binary floating point, so equal bits show the main
        // signal does not affect the gain.
        ASSERT_SAME_BITS (base[i] * 4.0, scaled[i]);
        ASSERT_SAME_BITS (base[i + 1] * 4.0, scaled[i + 1]);
        ASSERT_SAME_BITS (base[i + 2], scaled[i + 2]);
        ASSERT_SAME_BITS (base[i] * 0.25, gained[i]);
        // With the side-chain on, input gain scales the output but leaves the detected level
        // unchanged.
        ASSERT_SAME_BITS (base[i + 2], gained[i + 2]) << "input gain must not reach the side-chain level";
    }
}

class SideChainCleaningTest : public ::testing::TestWithParam<double> {};

TEST_P (SideChainCleaningTest, FaultySideChainSampleActsAsSilence)
{
    auto faulty = preparedEngine();
    auto silent = preparedEngine();
    CompressorCall call;
    call.sideChain = true;
    call.rmsBlend = 0.5;
    call.thresholdDb = -30.0;

    Noise noise (31);
    for (int i = 0; i < 2000; ++i)
    {
        const double l = noise.gaussian() * 0.3, s = noise.gaussian() * 0.5;
        // Every 100th frame, at offset 50, carries the faulty value on both side-chain channels.
        const bool fault = i % 100 == 50;
        double a0, a1, b0, b1;
        call.run (*faulty, l, -l, fault ? GetParam() : s, fault ? -GetParam() : -s, &a0, &a1);
        // The reference engine gets zeros where the faulty one gets faults. Equal bits mean each
        // fault was treated as silence.
        call.run (*silent, l, -l, fault ? 0.0 : s, fault ? 0.0 : -s, &b0, &b1);
        ASSERT_SAME_BITS (b0, a0) << i;
        ASSERT_SAME_BITS (b1, a1) << i;
    }

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_SAME_BITS (silent->rmsSumOfSquares[c], faulty->rmsSumOfSquares[c]);
        EXPECT_SAME_BITS (silent->attackEnvelopeDb[c], faulty->attackEnvelopeDb[c]);
    }
}

// NaN, infinity, a subnormal, and magnitudes of 100000 and above are all cleaned to silence.
INSTANTIATE_TEST_SUITE_P (Faults, SideChainCleaningTest,
                          ::testing::Values (nan(), inf(), 150000.0, 100000.0, subnormal()));

TEST (SideChain, LargeButValidSampleEntersTheWindow)
{
    auto e = preparedEngine();
    CompressorCall call;
    call.sideChain = true;
    // 99999.9 is just under the 100000 case above, and it enters the window unchanged.
    call.run (*e, 0.1, 0.1, 99999.9, -99999.9, &call.outL, &call.outR);

    EXPECT_EQ (99999.9, e->rmsRing[0][e->rmsWriteIndex]);
    EXPECT_EQ (-99999.9, e->rmsRing[1][e->rmsWriteIndex]);
}

//==============================================================================
TEST (CoefficientCache, RecomputesOnlyWhenATimeOrTheRateChanges)
{
    struct Step
    {
        double sampleRate, attackMs, releaseMs;
    };

    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;

    // The attack, the rate and the release change one at a time, then a NaN rate. The step after
    // it repeats the settings and expects the cache to hold them again.
    for (const Step& s : { Step { 48000.0, 10.0, 100.0 }, Step { 48000.0, 5.0, 100.0 }, Step { 44100.0, 5.0, 100.0 },
                           Step { 44100.0, 5.0, 30.0 }, Step { nan(), 5.0, 30.0 }, Step { 44100.0, 5.0, 30.0 } })
    {
        call.sampleRate = s.sampleRate;
        call.attackMs = s.attackMs;
        call.releaseMs = s.releaseMs;
        call.run (*e, 0.2);

        if (std::isnan (s.sampleRate))
            continue;

        EXPECT_SAME_BITS (smoothing (s.sampleRate, s.attackMs), e->attackCoeff);
        EXPECT_SAME_BITS (smoothing (s.sampleRate, s.releaseMs), e->releaseCoeff);
        EXPECT_SAME_BITS (s.sampleRate, e->cachedSampleRate);
        EXPECT_SAME_BITS (s.attackMs, e->cachedAttackMs);
        EXPECT_SAME_BITS (s.releaseMs, e->cachedReleaseMs);
    }
}

TEST (RmsWindow, PushKeepsTheReplacedValueAndTheSumTracksTheRing)
{
    // A window of four entries, so the nine samples wrap around it twice.
    auto e = preparedEngine (4);
    CompressorCall call;
    call.mono = true;

    // 5e-12 is under the gate and is stored as 0.
    const double samples[] = { 0.5, -0.25, 5e-12, 0.75, 0.125, -1.0, 0.0, 0.3, -0.6 };
    auto gated = [] (double x) { return std::fabs (x) < 1e-11 ? 0.0 : x; };

    for (int i = 0; i < 9; ++i)
    {
        call.run (*e, samples[i]);
        EXPECT_EQ ((i + 1) % 4, e->rmsWriteIndex) << i;
        EXPECT_SAME_BITS (gated (samples[i]), e->rmsRing[0][e->rmsWriteIndex]);
        // rmsOldest keeps the value the push displaced, which is 0 while the ring is still
        // filling.
        EXPECT_SAME_BITS (i >= 4 ? gated (samples[i - 4]) : 0.0, e->rmsOldest[0]) << i;
    }

    double sumOfSquares = 0.0;
    for (int i = 0; i < 4; ++i)
        sumOfSquares += e->rmsRing[0][i] * e->rmsRing[0][i];
    // Compared with a tolerance, because a running sum of additions and subtractions drifts from a
    // fresh sum by rounding.
    EXPECT_NEAR (sumOfSquares, e->rmsSumOfSquares[0], 1e-15);
}

TEST (RmsWindow, PushAndUpdateWorkOnOneChannelAtTheCurrentPosition)
{
    auto e = preparedEngine (3);
    // Position 2 of 3, to show that both calls use the current position and only the given
    // channel.
    e->rmsWriteIndex = 2;

    EXPECT_SAME_BITS (0.5, e->pushRmsSample (1, 0.5));
    EXPECT_EQ (0.5, e->rmsRing[1][2]);
    EXPECT_EQ (0.0, e->rmsOldest[1]);
    // updateRms adds the new square, subtracts the displaced one's, and returns sqrt(|sum| /
    // length): here 0.25 / 3.
    EXPECT_SAME_BITS (std::sqrt (0.25 / 3.0), e->updateRms (1, 0.5));
    EXPECT_EQ (0.25, e->rmsSumOfSquares[1]);
    EXPECT_EQ (0.0, e->rmsSumOfSquares[0]) << "channel 0 untouched";

    // Replacing the entry: the old value leaves the sum.
    EXPECT_SAME_BITS (-0.25, e->pushRmsSample (1, -0.25));
    EXPECT_EQ (0.5, e->rmsOldest[1]);
    // The sum becomes (0.0625 - 0.25) + 0.25 = 0.0625, written in the order the sum is kept.
    EXPECT_SAME_BITS (std::sqrt (std::fabs ((0.0625 - 0.25) + 0.25) / 3.0), e->updateRms (1, -0.25));

    // Below the gate a sample is stored as 0.
    EXPECT_SAME_BITS (0.0, e->pushRmsSample (0, 9e-12));
    EXPECT_EQ (0.0, e->rmsRing[0][2]);
    EXPECT_EQ (2, e->rmsWriteIndex) << "the frame advances the position, not the push";
}

TEST (GainComputer, HeldExpansionNeverRaisesTheLevelOnceTheRatioIsOneOrMore)
{
    // An expander leaves a negative reduction in the envelopes; switched to a
    // compressor, the decaying leftover must not lift the signal above unity.
    auto e = preparedEngine();
    CompressorCall call;
    call.mono = true;
    // Ratio 0.5 with a 0.5 sample over -30 dB builds up a negative reduction.
    call.ratio = 0.5;
    call.thresholdDb = -30.0;
    for (int i = 0; i < 2000; ++i)
        call.run (*e, 0.5);
    ASSERT_LT (e->attackEnvelopeDb[0], -1.0);

    call.thresholdDb = 0.0; // the level is below it: no new reduction
    for (double ratio : { 1.0, 4.0 })
    {
        call.ratio = ratio;
        for (int i = 0; i < 10; ++i)
        {
            call.run (*e, 0.25);
            // Exactly the input: from ratio 1 on, the gain is clamped to 1 while the negative
            // leftover decays.
            ASSERT_SAME_BITS ((1.0 * 1.0) * 0.25, call.outL) << "ratio " << ratio;
            ASSERT_LT (e->attackEnvelopeDb[0], 0.0);
        }
    }

    // At a ratio below 1 the clamp is lifted, so the leftover expansion raises the output.
    call.ratio = 0.9;
    call.run (*e, 0.25);
    EXPECT_GT (call.outL, 0.25) << "below ratio 1 the held expansion still applies";
}
