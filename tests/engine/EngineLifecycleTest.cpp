// Construction, prepare, the biquad sections and updateFilters.

#include "EngineTestSupport.h"

#include <vector>

using namespace enginetest;

namespace
{
    // The Q is rounded through float before widening, and both the setters and cookbook receive
    // this same double, so the bit-exact comparisons below start from one identical Q.
    constexpr double filterQ = static_cast<double> (0.7071068f);

    // Holds one biquad section's five coefficients, already divided by a0, so a0 is implied to be
    // 1.
    struct SectionCoefficients
    {
        double b0, b1, b2, a1, a2;
    };

    SectionCoefficients coefficientsOf (const CompressorEngine& e, int channel, int slot)
    {
        // Sections sit in flat tables with eight slots per channel, so the index is channel-major:
        // channel 1, slot 5 reads entry 13.
        const int i = channel * 8 + slot;
        const auto& k = e.biquadCoefficients;
        return { k.b0[i], k.b1[i], k.b2[i], k.a1[i], k.a2[i] };
    }

    /** The cookbook forms normalised by a0, in the order of computation the product uses. */
    SectionCoefficients cookbook (bool highPass, double freqHz, double q, double sampleRate)
    {
        // This is the angular frequency 2πf/fs. For example, 200 Hz at 48000 Hz gives w ≈ 0.02618
        // rad.
        const double w = freqHz * 6.283185307179586 / sampleRate;
        const double c = std::cos (w), s = std::sin (w);
        // alpha is sin(w)/(2Q), written as q + q to keep the same operations as the engine. k is
        // 1/a0, and every coefficient is multiplied by it.
        const double alpha = s / (q + q);
        const double k = 1.0 / (alpha + 1.0);
        // For the low-pass, b0 is (1 − cos w)/2/a0, with b1 = 2·b0 and b2 = b0. For the high-pass,
        // b0 is (1 + cos w)/2/a0 and b1 = −2·b0. a1 = −2·cos w/a0 and a2 = (1 − alpha)/a0 are
        // shared by both. The multiplication order matters because the checks compare bits, not
        // values.
        const double b0 = highPass ? (c + 1.0) * k * 0.5 : (1.0 - c) * k * 0.5;
        return { b0, highPass ? b0 * (-2.0) : b0 * 2.0, b0, c * (-2.0) * k, (1.0 - alpha) * k };
    }

    // Each field is compared by bit pattern, so a different order of rounding steps in the engine
    // fails here even when the values agree to many digits.
    void expectCoefficients (const SectionCoefficients& expected, const SectionCoefficients& actual)
    {
        EXPECT_SAME_BITS (expected.b0, actual.b0);
        EXPECT_SAME_BITS (expected.b1, actual.b1);
        EXPECT_SAME_BITS (expected.b2, actual.b2);
        EXPECT_SAME_BITS (expected.a1, actual.a1);
        EXPECT_SAME_BITS (expected.a2, actual.a2);
    }

    /** Coefficients and state of every channel-1 section, for "nothing changed" checks. */
    std::vector<double> channelOneFilterEntries (const CompressorEngine& e)
    {
        std::vector<double> v;
        // Entries 8 to 15 are channel 1's eight sections. Nine entries per section (five
        // coefficients, four history values) gives 72 values to compare.
        for (int i = 8; i < 16; ++i)
            for (const double* table : { e.biquadCoefficients.b0, e.biquadCoefficients.b1, e.biquadCoefficients.b2,
                                         e.biquadCoefficients.a1, e.biquadCoefficients.a2,
                                         e.biquadState.x1, e.biquadState.x2, e.biquadState.y1, e.biquadState.y2 })
                v.push_back (table[i]);
        return v;
    }
}

//==============================================================================
TEST (EngineLifecycle, NewEngineHasDefinedDefaults)
{
    // A default-constructed engine is checked before prepare: the RMS rings are not allocated yet
    // and every level, coefficient and filter entry reads zero.
    CompressorEngine e;

    EXPECT_EQ (400, e.rmsLength);
    EXPECT_EQ (0.0, e.getGainReductionDb());
    EXPECT_EQ (2.0, e.stereoLink);
    EXPECT_EQ (200.0, e.splitFrequencyHz);
    EXPECT_EQ (nullptr, e.rmsRing[0]);
    EXPECT_EQ (nullptr, e.rmsRing[1]);
    EXPECT_EQ (0, e.rmsWriteIndex);

    for (double v : { e.floorDb, e.currentGainReductionDb, e.reportedGainReductionDb, e.cachedAttackMs,
                      e.cachedReleaseMs, e.attackCoeff, e.releaseCoeff, e.cachedSampleRate, e.limiterAttackCoeff,
                      e.limiterReleaseCoeff, e.limiterCachedSampleRate })
        EXPECT_SAME_BITS (0.0, v);

    for (int c = 0; c < 2; ++c)
        for (double v : { e.attackEnvelopeDb[c], e.releaseEnvelopeDb[c], e.previousTargetDb[c],
                          e.limiterAttackEnvelopeDb[c], e.limiterReleaseEnvelopeDb[c], e.rmsOldest[c],
                          e.rmsSumOfSquares[c] })
            EXPECT_SAME_BITS (0.0, v);

    for (int i = 0; i < 16; ++i)
        for (const double* table : { e.biquadCoefficients.b0, e.biquadCoefficients.b1, e.biquadCoefficients.b2,
                                     e.biquadCoefficients.a1, e.biquadCoefficients.a2, e.biquadState.x1,
                                     e.biquadState.x2, e.biquadState.y1, e.biquadState.y2 })
            EXPECT_SAME_BITS (0.0, table[i]);
}

TEST (EngineLifecycle, PrepareAllocatesZeroedRingsAndSilentSections)
{
    // prepare must give each channel its own ring of rmsLength entries, all zero. Distinct
    // pointers mean the channels cannot overwrite each other's windows.
    CompressorEngine e;
    e.rmsLength = 480;
    e.prepare();

    ASSERT_NE (nullptr, e.rmsRing[0]);
    ASSERT_NE (nullptr, e.rmsRing[1]);
    EXPECT_NE (e.rmsRing[0], e.rmsRing[1]);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (0.0, e.rmsRing[c][i]) << "channel " << c << " entry " << i;

    // All coefficients are zero until updateFilters runs.
    for (int channel = 0; channel < 2; ++channel)
        for (int slot = 0; slot < 8; ++slot)
            for (double x : { 1.0, -0.5, 1000.0 })
                EXPECT_SAME_BITS (0.0, e.processBiquad (slot, channel, x));
}

TEST (EngineLifecycle, PrepareResetsEveryStateButKeepsOwnerSettings)
{
    // The test drives the engine with 2000 frames of loud noise, with the limiter on and a −40 dB
    // threshold, so that envelopes, ring contents and reported gain reduction all move away from
    // zero before prepare runs again.
    auto e = preparedEngine (480);
    e->updateFilters (48000.0, false, 100.0);

    FrameCall call;
    call.thresholdDb = -40.0;
    call.limit = true;
    Noise noise (7);
    double l, r;
    for (int i = 0; i < 2000; ++i)
        call.run (*e, noise.bipolar() * 2.0, noise.bipolar(), 0.0, 0.0, &l, &r);

    ASSERT_NE (0.0, e->attackEnvelopeDb[0]);
    ASSERT_NE (0.0, e->reportedGainReductionDb);
    const double reported = e->reportedGainReductionDb;

    // The window length is changed before the second prepare, so the rings must be rebuilt at 441
    // entries and not left at the earlier 480.
    e->rmsLength = 441;
    e->prepare();

    EXPECT_EQ (441, e->rmsLength);
    EXPECT_EQ (-160.0, e->floorDb);
    EXPECT_EQ (2.0, e->stereoLink);
    EXPECT_EQ (200.0, e->splitFrequencyHz);
    // The reported gain reduction survives prepare unchanged, while every envelope, cache and
    // coefficient below returns to zero.
    EXPECT_SAME_BITS (reported, e->reportedGainReductionDb);
    EXPECT_EQ (0, e->rmsWriteIndex);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 441; ++i)
            ASSERT_EQ (0.0, e->rmsRing[c][i]);

        for (double v : { e->attackEnvelopeDb[c], e->releaseEnvelopeDb[c], e->previousTargetDb[c],
                          e->limiterAttackEnvelopeDb[c], e->limiterReleaseEnvelopeDb[c], e->rmsOldest[c],
                          e->rmsSumOfSquares[c] })
            EXPECT_EQ (0.0, v);
    }

    for (double v : { e->currentGainReductionDb, e->cachedAttackMs, e->cachedReleaseMs, e->attackCoeff,
                      e->releaseCoeff, e->cachedSampleRate, e->limiterAttackCoeff, e->limiterReleaseCoeff,
                      e->limiterCachedSampleRate })
        EXPECT_EQ (0.0, v);

    // Filter coefficients are cleared as well, so updateFilters has to run again after any prepare
    // before the sections pass signal.
    for (int i = 0; i < 16; ++i)
        for (const double* table : { e->biquadCoefficients.b0, e->biquadCoefficients.b1, e->biquadCoefficients.b2,
                                     e->biquadCoefficients.a1, e->biquadCoefficients.a2, e->biquadState.x1,
                                     e->biquadState.x2, e->biquadState.y1, e->biquadState.y2 })
            EXPECT_EQ (0.0, table[i]);
}

TEST (EngineLifecycle, WindowShorterThanOneSampleBecomesOneSample)
{
    // A zero or negative window length is clamped to one sample by prepare, and a ring is still
    // allocated for it.
    for (int length : { 0, -3 })
    {
        CompressorEngine e;
        e.rmsLength = length;
        e.prepare();
        e.floorDb = -160.0;

        ASSERT_EQ (1, e.rmsLength);
        ASSERT_NE (nullptr, e.rmsRing[0]);

        // A one-sample window reads each sample's own magnitude.
        CompressorCall call;
        call.rmsBlend = 1.0;
        // With a one-sample window and rmsBlend at 1, the level is just |x|. For x = 0.5 the
        // target is 20·log10(0.5) ≈ −6.02 dB, and the sign of x drops out.
        for (double x : { 0.5, -0.25, 0.125 })
        {
            call.run (e, x, x);
            EXPECT_WITHIN_ULPS (dbOf (std::fabs (x)), e.previousTargetDb[0], transcendentalUlps);
            EXPECT_TRUE (std::isfinite (call.outL));
        }
    }
}

//==============================================================================
struct SectionCase
{
    double freqHz, sampleRate;

    // PrintTo lets gtest name a failing case as "200 Hz at 48000" instead of dumping raw bytes.
    friend void PrintTo (const SectionCase& c, std::ostream* os) { *os << c.freqHz << " Hz at " << c.sampleRate; }
};

class SectionCoefficientsTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P (SectionCoefficientsTest, SettersFollowTheCookbookAndItsIdentities)
{
    const auto [freq, rate] = GetParam();
    auto e = preparedEngine();

    // Slots 5 and 6 on different channels check that each setter writes only its own
    // channel-and-slot entry.
    e->setLowPassCoefficients (freq, filterQ, rate, 5, 1);
    e->setHighPassCoefficients (freq, filterQ, rate, 6, 0);

    const auto lp = coefficientsOf (*e, 1, 5);
    const auto hp = coefficientsOf (*e, 0, 6);
    expectCoefficients (cookbook (false, freq, filterQ, rate), lp);
    expectCoefficients (cookbook (true, freq, filterQ, rate), hp);

    // Doubling is exact in binary floating point, so b1 = 2·b0 holds exactly. For the high-pass,
    // b0 − 2·b0 + b0 also sums to exactly 0, giving zero gain at DC.
    EXPECT_EQ (lp.b1, 2.0 * lp.b0);
    EXPECT_EQ (lp.b2, lp.b0);
    EXPECT_EQ (hp.b1, -2.0 * hp.b0);
    EXPECT_EQ (hp.b2, hp.b0);
    EXPECT_EQ (0.0, hp.b0 + hp.b1 + hp.b2);
    // At DC the low-pass gain (b0 + b1 + b2)/(1 + a1 + a2) is 1. The two sums agree only to
    // rounding, hence the tolerance.
    EXPECT_NEAR (1.0 + lp.a1 + lp.a2, lp.b0 + lp.b1 + lp.b2, 1e-15);
}

TEST_P (SectionCoefficientsTest, LowPassSettlesToUnityAndHighPassToZeroOnAConstant)
{
    const auto [freq, rate] = GetParam();
    auto e = preparedEngine();
    e->setLowPassCoefficients (freq, filterQ, rate, 0, 0);
    e->setHighPassCoefficients (freq, filterQ, rate, 2, 0);

    double lp = 0.0, hp = 1.0;
    // 200000 samples is enough to settle even the lowest case, 50 Hz at 44100 Hz, where the poles
    // lie closest to the unit circle.
    for (int i = 0; i < 200000; ++i)
    {
        lp = e->processBiquad (0, 0, 0.75);
        hp = e->processBiquad (2, 0, 0.75);
    }

    // Low corner frequencies divide by small sums, so unity holds to rounding only.
    EXPECT_NEAR (0.75, lp, 1e-9);
    EXPECT_NEAR (0.0, hp, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (FrequenciesAndRates, SectionCoefficientsTest,
                          ::testing::Values (SectionCase { 200.0, 48000.0 }, SectionCase { 200.0, 44100.0 },
                                             SectionCase { 50.0, 44100.0 }, SectionCase { 2000.0, 96000.0 },
                                             SectionCase { 1234.5, 22050.0 }, SectionCase { 20000.0, 48000.0 }));

//==============================================================================
TEST (BiquadSection, RunsDirectFormOneInTheGivenOrder)
{
    auto e = preparedEngine();
    e->setHighPassCoefficients (300.0, filterQ, 44100.0, 3, 1);
    const auto k = coefficientsOf (*e, 1, 3);

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double x : { 0.5, -0.25, 0.9, 0.1, -0.7, 0.3 })
    {
        // This is direct form one, with the additions in this exact order: b1·x1 first, then b0·x,
        // then b2·x2, then the two feedback terms. After each sample the history shifts, the
        // newest input becoming x1 and the output becoming y1.
        const double expected = ((k.b1 * x1 + k.b0 * x) + k.b2 * x2) - k.a1 * y1 - k.a2 * y2;
        EXPECT_SAME_BITS (expected, e->processBiquad (3, 1, x));
        x2 = x1; x1 = x; y2 = y1; y1 = expected;
    }

    const int i = 1 * 8 + 3;
    EXPECT_SAME_BITS (x1, e->biquadState.x1[i]);
    EXPECT_SAME_BITS (x2, e->biquadState.x2[i]);
    EXPECT_SAME_BITS (y1, e->biquadState.y1[i]);
    EXPECT_SAME_BITS (y2, e->biquadState.y2[i]);

    // Other sections are not touched.
    EXPECT_EQ (0.0, e->biquadState.x1[3]);
    EXPECT_EQ (0.0, e->biquadState.y1[1 * 8 + 2]);
}

class BiquadGuardTest : public ::testing::TestWithParam<double> {};

TEST_P (BiquadGuardTest, NonNormalInputActsAsZeroAndIsStoredAsPositiveZero)
{
    // Two identically primed engines, each fed the same three samples, let the non-normal input be
    // compared against a plain 0.0 fed to the twin.
    auto primed = [] {
        auto e = preparedEngine();
        e->setLowPassCoefficients (1000.0, filterQ, 48000.0, 1, 0);
        for (double x : { 0.3, -0.8, 0.5 })
            e->processBiquad (1, 0, x);
        return e;
    };

    auto withValue = primed();
    auto withZero = primed();

    const double y = withValue->processBiquad (1, 0, GetParam());
    EXPECT_SAME_BITS (withZero->processBiquad (1, 0, 0.0), y);
    // Even −0.0 and NaN inputs must leave +0.0 in the input history, so no sign or NaN leaks into
    // later sums.
    EXPECT_SAME_BITS (0.0, withValue->biquadState.x1[1]);
    // The output is still nonzero because x1, x2, y1 and y2 hold the three priming samples.
    EXPECT_NE (0.0, y); // the section rings on from its earlier samples
}

INSTANTIATE_TEST_SUITE_P (NonNormalValues, BiquadGuardTest,
                          ::testing::Values (subnormal(), -subnormal(), nan(), inf(), -inf(), -0.0, 0.0));

TEST (BiquadSection, NonNormalOutputBecomesZero)
{
    auto e = preparedEngine();
    const int i = 0 * 8 + 4;
    // With only b0 nonzero, the output is just b0·x, which makes it easy to force a subnormal or
    // an overflow.
    e->biquadCoefficients.b0[i] = 1e-300;

    // 1e-300 × 1e-10 = 1e-310 is below the smallest normal double, so the output and y1 become
    // +0.0. The normal input is still stored in x1.
    EXPECT_SAME_BITS (0.0, e->processBiquad (4, 0, 1e-10)); // 1e-310 is subnormal
    EXPECT_SAME_BITS (0.0, e->biquadState.y1[i]);
    EXPECT_SAME_BITS (1e-10, e->biquadState.x1[i]);

    e->biquadCoefficients.b0[i] = 1e300;
    // 1e300 × 1e300 overflows to infinity, which is also replaced by 0.0.
    EXPECT_SAME_BITS (0.0, e->processBiquad (4, 0, 1e300)); // overflows to infinity
}

TEST (BiquadSection, NewCoefficientsKeepTheSectionState)
{
    auto e = preparedEngine();
    e->setLowPassCoefficients (200.0, filterQ, 48000.0, 0, 0);
    for (double x : { 1.0, 0.5, -0.25 })
        e->processBiquad (0, 0, x);

    const double x1 = e->biquadState.x1[0], x2 = e->biquadState.x2[0];
    const double y1 = e->biquadState.y1[0], y2 = e->biquadState.y2[0];

    // The setter writes only coefficient tables. The history stays, so the next sample mixes the
    // new coefficients with the old x and y values.
    e->setLowPassCoefficients (5000.0, filterQ, 48000.0, 0, 0);
    EXPECT_SAME_BITS (x1, e->biquadState.x1[0]);
    EXPECT_SAME_BITS (y2, e->biquadState.y2[0]);

    const auto k = coefficientsOf (*e, 0, 0);
    // A zero input still gives a nonzero result, since the output then comes entirely from the
    // retained history.
    const double expected = ((k.b1 * x1 + k.b0 * 0.0) + k.b2 * x2) - k.a1 * y1 - k.a2 * y2;
    EXPECT_SAME_BITS (expected, e->processBiquad (0, 0, 0.0));
    EXPECT_NE (0.0, expected);
}

//==============================================================================
TEST (UpdateFilters, SetsSplitAndHighPassPairsForBothChannels)
{
    auto e = preparedEngine();
    // Slots 0 and 1 get a low-pass at splitFrequencyHz (200 by default), slots 2 and 3 a high-pass
    // at the passed frequency, and slots 4 to 7 stay zero, on both channels when mono is false.
    e->updateFilters (44100.0, false, 150.0);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int slot : { 0, 1 })
            expectCoefficients (cookbook (false, 200.0, filterQ, 44100.0), coefficientsOf (*e, channel, slot));
        for (int slot : { 2, 3 })
            expectCoefficients (cookbook (true, 150.0, filterQ, 44100.0), coefficientsOf (*e, channel, slot));
        for (int slot = 4; slot < 8; ++slot)
            expectCoefficients ({ 0.0, 0.0, 0.0, 0.0, 0.0 }, coefficientsOf (*e, channel, slot));
    }
}

TEST (UpdateFilters, MonoLeavesEveryChannelOneEntryAlone)
{
    auto e = preparedEngine();
    e->updateFilters (48000.0, false, 80.0);
    // Channel 1's sections are run once so that their history is nonzero, making an accidental
    // reset visible.
    for (int slot = 0; slot < 4; ++slot)
        e->processBiquad (slot, 1, 0.5);

    const auto before = channelOneFilterEntries (*e);
    // With mono true, channel 1's coefficients and history must stay bit-identical, while channel
    // 0 takes the new rate and frequency, as checked on slot 3.
    e->updateFilters (96000.0, true, 1000.0);

    const auto after = channelOneFilterEntries (*e);
    ASSERT_EQ (before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_SAME_BITS (before[i], after[i]);

    expectCoefficients (cookbook (true, 1000.0, filterQ, 96000.0), coefficientsOf (*e, 0, 3));
}

TEST (UpdateFilters, MonoAfterPrepareKeepsChannelOneSilent)
{
    auto e = preparedEngine();
    // A mono update straight after prepare never writes channel 1, so its zeroed coefficients make
    // every channel-1 section output zero.
    e->updateFilters (48000.0, true, 80.0);

    for (int slot = 0; slot < 4; ++slot)
        EXPECT_SAME_BITS (0.0, e->processBiquad (slot, 1, 0.9));
}
