// processSample: input cleaning, mid/side, width, HP bypass band, mix, limiter and metering.

#include "EngineTestSupport.h"

#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    constexpr double rate = 48000.0;

    // The engine is prepared with a 480-entry RMS ring, and its filters are set for the given
    // high-pass frequency before any frame runs.
    std::unique_ptr<CompressorEngine> engineWithFilters (bool mono = false, double hpHz = 100.0)
    {
        auto e = preparedEngine (480);
        e->updateFilters (rate, mono, hpHz);
        return e;
    }

    struct Stereo
    {
        double l, r;
    };

    /** Stereo noise with a loud left-leaning image, so compression and width both matter. */
    std::vector<Stereo> programme (int frames, uint64_t seed)
    {
        Noise noise (seed);
        std::vector<Stereo> v (static_cast<size_t> (frames));
        for (auto& f : v)
        {
            const double common = noise.gaussian() * 0.3;
            f = { common + noise.gaussian() * 0.1, common * 0.5 - noise.gaussian() * 0.05 };
        }
        return v;
    }

    // The side-chain inputs receive the main samples, so the side-chain switch does not change the
    // detector input.
    std::vector<Stereo> render (CompressorEngine& e, const FrameCall& call, const std::vector<Stereo>& in)
    {
        std::vector<Stereo> out;
        for (const auto& f : in)
        {
            Stereo o { 0.0, 0.0 };
            call.run (e, f.l, f.r, f.l, f.r, &o.l, &o.r);
            out.push_back (o);
        }
        return out;
    }
}

//==============================================================================
struct CleaningCase
{
    std::string name;
    double faulty, equivalent;
};

class InputCleaningTest : public ::testing::TestWithParam<CleaningCase> {};

// Two engines run in lockstep. Frames 13, 110, 207 and so on get the fault, negated on the right,
// in one engine and the equivalent in the other. Every later frame must still match bit for bit,
// so the fault leaves no trace in any state.
TEST_P (InputCleaningTest, FaultyMainSamplesAreProcessedAsZero)
{
    const auto& c = GetParam();
    auto withFault = engineWithFilters();
    auto withEquivalent = engineWithFilters();

    FrameCall call;
    call.thresholdDb = -20.0;
    call.wide = 0.7;
    call.limit = true;
    call.hpEnable = true;

    const auto in = programme (3000, 51);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const bool fault = i % 97 == 13;
        Stereo a, b;
        call.run (*withFault, fault ? c.faulty : in[i].l, fault ? -c.faulty : in[i].r, 0.0, 0.0, &a.l, &a.r);
        call.run (*withEquivalent, fault ? c.equivalent : in[i].l, fault ? -c.equivalent : in[i].r, 0.0, 0.0, &b.l, &b.r);
        ASSERT_SAME_BITS (b.l, a.l) << i;
        ASSERT_SAME_BITS (b.r, a.r) << i;
    }
}

// ExactlyTheCeiling shows that magnitude 100000 itself is rejected, while 99999.9 passes in the
// next test.
INSTANTIATE_TEST_SUITE_P (Faults, InputCleaningTest,
                          ::testing::Values (CleaningCase { "NaN", nan(), 0.0 }, CleaningCase { "Infinity", inf(), 0.0 },
                                             CleaningCase { "TooLoud", 150000.0, 0.0 },
                                             CleaningCase { "ExactlyTheCeiling", -100000.0, 0.0 },
                                             CleaningCase { "Subnormal", subnormal(), 0.0 },
                                             CleaningCase { "NegativeZero", -0.0, 0.0 }),
                          [] (const auto& info) { return info.param.name; });

TEST (SampleFrame, LoudButValidSamplePasses)
{
    auto e = engineWithFilters();
    FrameCall call;
    call.wet = 0.0;
    double l, r;
    // With wet 0 and no limiter, the input comes back untouched even just under the ceiling.
    call.run (*e, 99999.9, -99999.9, 0.0, 0.0, &l, &r);
    EXPECT_EQ (99999.9, l);
    EXPECT_EQ (-99999.9, r);
}

//==============================================================================
class DryMixTest : public ::testing::TestWithParam<bool> {};

TEST_P (DryMixTest, WetZeroReturnsTheInputAndStillMeters)
{
    const bool midSide = GetParam();
    auto e = engineWithFilters();
    FrameCall call;
    // The threshold, width, high-pass and output gain would each change the wet path; with wet 0
    // none may reach the output.
    call.wet = 0.0;
    call.midSide = midSide;
    call.thresholdDb = -30.0;
    call.wide = 1.0;
    call.hpEnable = true;
    call.outputGain = 3.0;

    const auto in = programme (2000, 61);
    const auto out = render (*e, call, in);
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (midSide)
        {
            // Encoding and decoding halve and re-add: equal up to rounding.
            ASSERT_NEAR (in[i].l, out[i].l, 1e-15);
            ASSERT_NEAR (in[i].r, out[i].r, 1e-15);
        }
        else
        {
            ASSERT_SAME_BITS (in[i].l, out[i].l);
            ASSERT_SAME_BITS (in[i].r, out[i].r);
        }
    }

    // A reduction above 1 dB shows the compressor still ran and metered behind the dry output.
    EXPECT_GT (e->getGainReductionDb(), 1.0);
}

INSTANTIATE_TEST_SUITE_P (MidSideOffOn, DryMixTest, ::testing::Bool());

TEST (SampleFrame, WetZeroWithLimiterIsTheLimitedInput)
{
    auto e = engineWithFilters();
    auto limiterOnly = preparedEngine();
    FrameCall call;
    call.wet = 0.0;
    call.limit = true;

    Noise noise (71);
    for (int i = 0; i < 5000; ++i)
    {
        const double l = noise.bipolar() * 1.5, r = noise.bipolar() * 0.8;
        Stereo a, b;
        call.run (*e, l, r, 0.0, 0.0, &a.l, &a.r);
        // A separate engine running only the limiter defines the expected result. The unity output
        // gain means the dry input is what gets limited.
        limiterOnly->processLimiter (l, r, &b.l, &b.r, rate, false);
        ASSERT_SAME_BITS (b.l, a.l) << i;
        ASSERT_SAME_BITS (b.r, a.r) << i;
    }
}

TEST (SampleFrame, WidthZeroIsTransparentAndFullWidthWidensTheSideAbove200Hz)
{
    const int frames = 9600;
    auto neutral = engineWithFilters();
    auto wide = engineWithFilters();
    FrameCall call;

    double maxError = 0.0, outSide = 0.0, inSide = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        // 5 kHz side signal over a 50 Hz mid signal.
        const double side = 0.3 * std::sin (6.283185307179586 * 5000.0 * n / rate);
        const double mid = 0.3 * std::sin (6.283185307179586 * 50.0 * n / rate);
        const double l = mid - side, r = mid + side;

        Stereo a, b;
        call.wide = 0.0;
        call.run (*neutral, l, r, 0.0, 0.0, &a.l, &a.r);
        call.wide = 1.0;
        call.run (*wide, l, r, 0.0, 0.0, &b.l, &b.r);

        maxError = std::max ({ maxError, std::fabs (a.l - l), std::fabs (a.r - r) });
        // Only the second half is summed, which leaves out the filters' start-up transient.
        if (n >= frames / 2)
        {
            outSide += std::fabs ((b.r - b.l) * 0.5);
            inSide += std::fabs (side);
        }
    }

    EXPECT_LT (maxError, 1e-7);
    // With wide 1, mw ≈ 0.6 + 0.2 = 0.8 and the high-band mid is near zero. The side term d = 2s
    // then leaves the outputs at ∓1.6 s, a side gain of 1.6.
    EXPECT_NEAR (1.6, outSide / inSide, 0.01);
}

class MidSideEqualChannelsTest : public ::testing::TestWithParam<double> {};

TEST_P (MidSideEqualChannelsTest, EqualChannelsStayEqualWhateverTheWidth)
{
    auto e = engineWithFilters();
    FrameCall call;
    call.midSide = true;
    call.wide = GetParam();
    call.thresholdDb = -25.0;
    call.hpEnable = true;
    call.limit = true;
    call.wet = 0.6;

    Noise noise (81);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = noise.gaussian() * 0.5;
        double l, r;
        call.run (*e, x, x, 0.0, 0.0, &l, &r);
        ASSERT_SAME_BITS (l, r) << i;
    }
    // Mid/side frames set stereoLink to 0.5.
    EXPECT_EQ (0.5, e->stereoLink);
}

INSTANTIATE_TEST_SUITE_P (Widths, MidSideEqualChannelsTest, ::testing::Values (0.0, 0.5, 1.0));

TEST (SampleFrame, MidSideIsIgnoredInMono)
{
    auto plain = engineWithFilters (true);
    auto flagged = engineWithFilters (true);
    FrameCall call;
    call.mono = true;
    call.thresholdDb = -25.0;
    call.hpEnable = true;
    call.wet = 0.8;

    Noise noise (91);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = noise.gaussian() * 0.5;
        double a = 0.0, b = 0.0;
        call.midSide = false;
        // Both output pointers alias one variable, as mono processing expects.
        call.run (*plain, x, x, 0.0, 0.0, &a, &a);
        call.midSide = true;
        call.run (*flagged, x, x, 0.0, 0.0, &b, &b);
        ASSERT_SAME_BITS (a, b) << i;
        // In mono the link stays 2.0 even with the mid/side flag set.
        ASSERT_EQ (2.0, flagged->stereoLink);
    }
}

TEST (SampleFrame, StereoLinkIsMidSideOnlyForMidSideFrames)
{
    auto e = engineWithFilters();
    FrameCall call;
    double l, r;

    call.midSide = true;
    // The link is set on each frame from that frame's flag, so switching back restores 2.0.
    call.run (*e, 0.1, 0.2, 0.0, 0.0, &l, &r);
    EXPECT_EQ (0.5, e->stereoLink);

    call.midSide = false;
    call.run (*e, 0.1, 0.2, 0.0, 0.0, &l, &r);
    EXPECT_EQ (2.0, e->stereoLink);
}

class HighPassBypassTest : public ::testing::TestWithParam<double> {};

TEST_P (HighPassBypassTest, BandAboveTheHpFrequencyCarriesOutputGainOnly)
{
    auto e = engineWithFilters (false, 50.0);
    FrameCall call;
    call.hpEnable = true;
    call.thresholdDb = GetParam();
    call.ratio = 20.0;
    call.inputGain = 2.0;
    call.outputGain = 0.5;

    double maxError = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        // At 12 kHz the tone lies entirely in the band above the 50 Hz high-pass split.
        const double x = 0.4 * std::sin (6.283185307179586 * 12000.0 * n / rate);
        double l, r;
        call.run (*e, x, -0.5 * x, 0.0, 0.0, &l, &r);
        if (n > 4800)
            maxError = std::max ({ maxError, std::fabs (l - 0.5 * x), std::fabs (r + 0.25 * x) });
    }
    // The pair's small phase error at 12 kHz leaves a residue in the compressed path; a gain
    // applied to the band itself would be off by tens of percent.
    EXPECT_LT (maxError, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Thresholds, HighPassBypassTest, ::testing::Values (0.0, -30.0, -60.0));

//==============================================================================
class MonoOutputTest : public ::testing::TestWithParam<bool> {};

TEST_P (MonoOutputTest, OnlyOutLIsWritten)
{
    auto e = engineWithFilters (true);
    FrameCall call;
    call.mono = true;
    call.limit = GetParam();
    call.thresholdDb = -20.0;

    Noise noise (101);
    for (int i = 0; i < 3000; ++i)
    {
        // The right output starts at a marker value and must never be overwritten, with or without
        // the limiter.
        double l = 0.0, r = -42.0;
        call.run (*e, noise.bipolar() * 2.0, 0.0, 0.0, 0.0, &l, &r);
        ASSERT_EQ (-42.0, r);
        ASSERT_TRUE (std::isfinite (l));
    }
    // In mono, y1 slot 10 of the biquad state is never driven away from zero.
    EXPECT_EQ (0.0, e->biquadState.y1[8 + 2]);
}

INSTANTIATE_TEST_SUITE_P (LimiterOffOn, MonoOutputTest, ::testing::Bool());

TEST (SampleFrame, InPlaceProcessingMatchesSeparateBuffers)
{
    for (bool mono : { false, true })
    {
        auto inPlace = engineWithFilters (mono);
        auto separate = engineWithFilters (mono);
        FrameCall call;
        call.mono = mono;
        call.thresholdDb = -24.0;
        call.limit = true;
        call.hpEnable = true;
        call.wide = 0.8;
        call.wet = 0.7;

        const auto in = programme (3000, 111);
        for (const auto& f : in)
        {
            double buffer[2] = { f.l, mono ? f.l : f.r };
            // The outputs overwrite the very buffer the inputs came from. Bit equality with
            // separate buffers shows every input is read before any output is written.
            call.run (*inPlace, buffer[0], buffer[1], f.l, f.r, &buffer[0], mono ? &buffer[0] : &buffer[1]);

            double l = 0.0, r = 0.0;
            call.run (*separate, f.l, mono ? f.l : f.r, f.l, f.r, &l, &r);
            ASSERT_SAME_BITS (l, buffer[0]);
            if (! mono)
                ASSERT_SAME_BITS (r, buffer[1]);
        }
    }
}

class SilenceCombinationTest : public ::testing::TestWithParam<int> {};

TEST_P (SilenceCombinationTest, SilenceInSilenceOutAndNoReduction)
{
    const int bits = GetParam();
    FrameCall call;
    call.mono = bits & 1;
    call.sideChain = bits & 2;
    call.limit = bits & 4;
    call.hpEnable = bits & 8;
    call.midSide = bits & 16;
    call.thresholdDb = -40.0;
    call.wide = 1.0;

    auto e = engineWithFilters (call.mono);
    for (int i = 0; i < 2000; ++i)
    {
        // The outputs start at 1.0, so a frame that skipped writing them would fail the checks
        // below.
        double l = 1.0, r = 1.0;
        call.run (*e, 0.0, 0.0, 0.0, 0.0, &l, &r);
        ASSERT_EQ (0.0, l);
        if (! call.mono)
            ASSERT_EQ (0.0, r);
    }
    // The meter must read positive zero, not negative zero, for every switch set.
    EXPECT_SAME_BITS (0.0, e->getGainReductionDb());
}

INSTANTIATE_TEST_SUITE_P (EverySwitch, SilenceCombinationTest, ::testing::Range (0, 32));

TEST (Metering, ReportedReductionIsTheCompressorsOfChannelZero)
{
    auto limited = engineWithFilters();
    auto plain = engineWithFilters();
    FrameCall call;
    call.thresholdDb = -20.0;
    call.outputGain = 8.0; // drives the limiter hard

    Noise noise (121);
    for (int i = 0; i < 5000; ++i)
    {
        const double l = noise.gaussian() * 0.5, r = noise.gaussian() * 0.1;
        double a, b, c, d;
        call.limit = true;
        call.run (*limited, l, r, 0.0, 0.0, &a, &b);
        call.limit = false;
        call.run (*plain, l, r, 0.0, 0.0, &c, &d);

        ASSERT_SAME_BITS (plain->getGainReductionDb(), limited->getGainReductionDb());
        // The meter adds 0.0 to the compressor's channel-0 reduction, which turns a negative zero
        // into positive zero. The limiter's reduction never enters it.
        ASSERT_SAME_BITS (limited->currentGainReductionDb + 0.0, limited->getGainReductionDb());
    }
    EXPECT_GT (limited->limiterAttackEnvelopeDb[0], 1.0);

    // Limiter busy, compressor idle: nothing is reported.
    auto idle = engineWithFilters();
    // Input at 0.5 (about -6 dB) stays under a 0 dB threshold. The output gain of 8 pushes it
    // about 12 dB over full scale, so only the limiter works.
    call.thresholdDb = 0.0;
    call.limit = true;
    for (int i = 0; i < 100; ++i)
    {
        double a, b;
        call.run (*idle, 0.5, 0.5, 0.0, 0.0, &a, &b);
    }
    EXPECT_SAME_BITS (0.0, idle->getGainReductionDb());
    EXPECT_GT (idle->limiterAttackEnvelopeDb[0], 10.0);
}

TEST (SampleFrame, LimiterStateHoldsWhileTheLimiterIsOff)
{
    auto e = engineWithFilters();
    FrameCall call;
    call.outputGain = 4.0;
    call.limit = true;
    double l, r;
    for (int i = 0; i < 100; ++i)
        call.run (*e, 0.5, 0.5, 0.0, 0.0, &l, &r);

    const double held = e->limiterReleaseEnvelopeDb[0];
    ASSERT_GT (held, 0.0);

    call.limit = false;
    for (int i = 0; i < 100; ++i)
        call.run (*e, 0.5, 0.5, 0.0, 0.0, &l, &r);
    // While the limiter is off its release envelope is neither decayed nor reset.
    EXPECT_SAME_BITS (held, e->limiterReleaseEnvelopeDb[0]);
}

TEST (SampleFrame, FloorArgumentIsCopiedEveryFrame)
{
    auto e = engineWithFilters();
    FrameCall call;
    call.floorDb = -12.5;
    double l, r;
    call.run (*e, 0.1, 0.1, 0.0, 0.0, &l, &r);
    // The floor is taken from the argument on each call, not fixed at prepare time.
    EXPECT_EQ (-12.5, e->floorDb);
}

//==============================================================================
class WidthStageTest : public ::testing::TestWithParam<double> {};

TEST_P (WidthStageTest, WidthUsesSinglePrecisionConstantsExactly)
{
    // With no compression, unity gains and fully wet, the output is the width stage's
    // P and Q; a twin engine's sections supply the band split.
    const double wide = GetParam();
    auto e = engineWithFilters();
    auto split = engineWithFilters();
    FrameCall call;
    call.wide = wide;

    // g maps width 0 to 1 onto 0.5 to 1. mw = g*0.6f + 0.2f uses the single-precision constants,
    // so wide 0.37 gives g = 0.685 and mw ≈ 0.611.
    const double g = wide * 0.5 + 0.5;
    const double mw = g * static_cast<double> (0.6f) + static_cast<double> (0.2f);

    const auto in = programme (2000, 131);
    for (const auto& f : in)
    {
        // processBiquad is called with sections 0 and 1 in series for channels 0 and 1. This
        // reproduces the low band the engine splits off.
        const double loA = split->processBiquad (1, 0, split->processBiquad (0, 0, f.l));
        const double loB = split->processBiquad (1, 1, split->processBiquad (0, 1, f.r));
        const double hiA = f.l - loA, hiB = f.r - loB;
        const double m = (hiB + hiA) * 0.5, d = hiB - hiA;
        // The expression keeps the engine's operation order, since any reordering would change the
        // last bits.
        const double p = ((m - d) * mw + m * (1.0 - mw)) + loA;
        const double q = ((d + m) * mw + m * (1.0 - mw)) + loB;

        Stereo o;
        call.run (*e, f.l, f.r, 0.0, 0.0, &o.l, &o.r);
        ASSERT_SAME_BITS (p, o.l);
        ASSERT_SAME_BITS (q, o.r);
    }
}

TEST_P (WidthStageTest, MidSideScalesTheSideAndDecodes)
{
    const double wide = GetParam();
    auto e = engineWithFilters();
    FrameCall call;
    call.wide = wide;
    call.midSide = true;

    const double g = wide * 0.5 + 0.5;
    for (const auto& f : programme (500, 141))
    {
        // a is the mid and b half the difference. Wide 0 gives g = 0.5, so q = b and the decode
        // returns l and r unchanged; wide 1 scales the side by 1.5.
        const double a = (f.l + f.r) * 0.5, b = (f.r - f.l) * 0.5;
        const double q = (g + 0.5) * b;

        Stereo o;
        call.run (*e, f.l, f.r, 0.0, 0.0, &o.l, &o.r);
        ASSERT_SAME_BITS (a - q, o.l);
        ASSERT_SAME_BITS (q + a, o.r);
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, WidthStageTest, ::testing::Values (0.0, 0.37, 1.0));
