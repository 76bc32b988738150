// processLimiter: fixed -0.1 dB, 100:1, 0.01 dB knee, 0.001 ms attack, 50 ms release, linked.

#include "EngineTestSupport.h"

#include <algorithm>
#include <string>

using namespace enginetest;

namespace
{
    /** The limiter's reduction before smoothing, from its documented gain computer. */
    double expectedReduction (double x)
    {
        // A zero sample would make dbOf return minus infinity, so it is given zero reduction
        // directly.
        if (x == 0.0)
            return 0.0;

        // o is the overshoot over the -0.1 dB threshold. The knee spans o from -0.005 to +0.005
        // dB.
        const double level = dbOf (std::fabs (x));
        const double o = level + 0.1;
        double y;
        // Below the knee there is no reduction. Inside it the curve is quadratic, with 0.99 = 1 -
        // 1/100. Above it the overshoot is divided by 100. For full scale, level 0 gives o = 0.1
        // and y = 0.001 - 0.1 = -0.099, so the reduction is 0.099 dB.
        if (2.0 * o < -0.01)
            y = level;
        else if (2.0 * std::fabs (o) <= 0.01)
            y = level - 0.99 * (o + 0.005) * (o + 0.005) / 0.02;
        else
            y = o / 100.0 - 0.1;
        return level - y;
    }

    /** The sample whose level is -0.1 dB, as close as doubles allow. */
    double sampleAtMinusPointOneDb()
    {
        // This is about 0.98855, which puts o at zero, the centre of the knee.
        return std::pow (10.0, -0.1 / 20.0);
    }
}

// The coefficients are recomputed whenever the rate changes. The final return to 44.1 kHz checks
// that a rate seen before is not served from a stale cache.
TEST (Limiter, CoefficientsFollowTheSampleRate)
{
    auto e = preparedEngine();
    double l, r;

    for (double rate : { 44100.0, 48000.0, 96000.0, 44100.0 })
    {
        e->processLimiter (0.5, 0.5, &l, &r, rate, false);
        EXPECT_SAME_BITS (smoothing (rate, 0.001), e->limiterAttackCoeff);
        EXPECT_SAME_BITS (smoothing (rate, 50.0), e->limiterReleaseCoeff);
        EXPECT_SAME_BITS (rate, e->limiterCachedSampleRate);
    }

    e->processLimiter (0.5, 0.5, &l, &r, 44100.0, false);
    // exp(-1000/(44100*0.001)) = exp(-22.68) ≈ 1.4e-10, so the attack follows its target almost
    // completely in one frame.
    EXPECT_NEAR (1.4e-10, e->limiterAttackCoeff, 0.05e-10);
}

struct ReductionCase
{
    std::string name;
    double sample;
    double expectedDb; // rounded, for the reader; the exact value comes from the formula
};

class LimiterReductionTest : public ::testing::TestWithParam<ReductionCase> {};

TEST_P (LimiterReductionTest, ReductionFollowsTheRegionOfTheLevel)
{
    const auto& c = GetParam();
    auto e = preparedEngine();
    double l = 0.0, r = 0.0;
    // The mono flag is set, so only channel 0's state is read below.
    e->processLimiter (c.sample, c.sample, &l, &r, 48000.0, true);

    // From zero state a rising reduction passes the release stage unchanged.
    const double reduction = e->limiterReleaseEnvelopeDb[0];
    // The tolerance of 1e-14 allows for the engine's logarithm differing slightly from dbOf's.
    EXPECT_NEAR (expectedReduction (c.sample), reduction, 1e-14);
    // JustBelowKnee has o = -0.0051, so 2o = -0.0102 falls below the knee: no reduction.
    // AtThreshold gives 0.99*0.005²/0.02 = 0.0012375 dB. SixDbOver reduces to 0.99*o.
    EXPECT_NEAR (c.expectedDb, reduction, 1e-9);
    EXPECT_GE (reduction, 0.0);

    // Where no reduction applies, the sample must pass bit for bit. The Zero case also checks that
    // zero comes out as zero.
    if (expectedReduction (c.sample) == 0.0)
        EXPECT_SAME_BITS (c.sample, l) << "no reduction, untouched sample";
}

INSTANTIATE_TEST_SUITE_P (
    Levels, LimiterReductionTest,
    ::testing::Values (ReductionCase { "HalfScale", 0.5, 0.0 },
                       ReductionCase { "Minus0point2Db", std::pow (10.0, -0.2 / 20.0), 0.0 },
                       ReductionCase { "JustBelowKnee", std::pow (10.0, -0.1051 / 20.0), 0.0 },
                       ReductionCase { "AtThreshold", sampleAtMinusPointOneDb(), 0.99 * 0.005 * 0.005 / 0.02 },
                       ReductionCase { "FullScale", 1.0, 0.099 },
                       ReductionCase { "NegativeFullScale", -1.0, 0.099 },
                       ReductionCase { "SixDbOver", 2.0, 0.99 * (dbOf (2.0) + 0.1) },
                       ReductionCase { "Zero", 0.0, 0.0 }),
    [] (const auto& info) { return info.param.name; });

TEST (Limiter, FullScaleSettlesAtMinus0point099Db)
{
    auto e = preparedEngine();
    double l = 0.0, r = 0.0;
    // 48000 frames is one second, many times the 50 ms release, so the envelope has settled.
    for (int i = 0; i < 48000; ++i)
        e->processLimiter (1.0, -1.0, &l, &r, 48000.0, false);

    EXPECT_NEAR (std::pow (10.0, -0.099 / 20.0), l, 1e-9);
    // The linked gain is applied to both channels and the sign is kept, so the right output is
    // exactly the negated left.
    EXPECT_SAME_BITS (-l, r);
    EXPECT_WITHIN_ULPS (gainOfDb (-e->limiterAttackEnvelopeDb[0]), l, transcendentalUlps);
}

TEST (Limiter, StepToFullScaleIsReducedOnItsFirstFrameAt44k1)
{
    auto e = preparedEngine();
    double l = 0.0, r = 0.0;
    // The silent frame runs first at 44.1 kHz, so the step to full scale meets a zero envelope.
    e->processLimiter (0.0, 0.0, &l, &r, 44100.0, false);
    e->processLimiter (1.0, 0.0, &l, &r, 44100.0, false);

    EXPECT_NEAR (std::pow (10.0, -0.099 / 20.0), l, 1e-9);
}

TEST (Limiter, NeverRaisesTheLevel)
{
    auto e = preparedEngine();
    Noise noise (41);
    for (int i = 0; i < 200000; ++i)
    {
        // The amplitude switches every 5000 frames between 0.4 and 3.0. This makes the limiter
        // attack and release repeatedly.
        const double burst = (i / 5000) % 2 ? 3.0 : 0.4;
        const double x0 = noise.bipolar() * burst, x1 = noise.bipolar() * burst;
        double l, r;
        e->processLimiter (x0, x1, &l, &r, 48000.0, false);
        // No frame may come out louder than it went in, and the attack envelope never turns into a
        // boost.
        ASSERT_LE (std::fabs (l), std::fabs (x0)) << i;
        ASSERT_LE (std::fabs (r), std::fabs (x1)) << i;
        ASSERT_GE (e->limiterAttackEnvelopeDb[0], 0.0);
    }
}

TEST (Limiter, StereoChannelsAreReducedByTheSameAmount)
{
    auto e = preparedEngine();
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 100; ++i)
        e->processLimiter (1.0, 0.5, &l, &r, 48000.0, false);

    // The louder left channel sets one reduction, and both channels carry it.
    EXPECT_SAME_BITS (e->limiterAttackEnvelopeDb[0], e->limiterAttackEnvelopeDb[1]);
    EXPECT_SAME_BITS (l * 0.5, r); // l is the gain itself
    EXPECT_LT (l, 1.0);

    // A zero right sample stays zero under the shared gain.
    e->processLimiter (1.0, 0.0, &l, &r, 48000.0, false);
    EXPECT_EQ (0.0, r);
}

TEST (Limiter, MonoLeavesOutRAndTheSecondChannelAlone)
{
    auto e = preparedEngine();
    double l = 0.0, r = 777.0;
    // NaN among the inputs checks that even a faulty sample does not reach the second channel's
    // state.
    for (double x : { 1.0, 2.0, -3.0, nan(), 0.25 })
    {
        e->processLimiter (x, 5.0, &l, &r, 48000.0, true);
        EXPECT_EQ (777.0, r);
    }
    EXPECT_EQ (0.0, e->limiterAttackEnvelopeDb[1]);
    EXPECT_EQ (0.0, e->limiterReleaseEnvelopeDb[1]);
}

TEST (Limiter, ZeroAndNonNormalSamplesComeOutAsZero)
{
    auto e = preparedEngine();
    double l, r;
    for (int i = 0; i < 10; ++i)
        e->processLimiter (2.0, 2.0, &l, &r, 48000.0, false);

    // Each input here, including infinity and subnormals, must give positive zero. The held
    // reduction from the loud frames stays in place meanwhile.
    for (double x : { 0.0, -0.0, nan(), inf(), subnormal() })
    {
        e->processLimiter (x, x, &l, &r, 48000.0, false);
        EXPECT_SAME_BITS (0.0, l) << x;
        EXPECT_SAME_BITS (0.0, r) << x;
    }
    EXPECT_GT (e->limiterReleaseEnvelopeDb[0], 0.0) << "the held reduction decays, it is not dropped";
}

TEST (Limiter, ReleaseDecaysWithTheFiftyMillisecondCoefficient)
{
    auto e = preparedEngine();
    double l, r;
    e->processLimiter (2.0, 2.0, &l, &r, 48000.0, false);
    const double held = e->limiterReleaseEnvelopeDb[0];

    // At 0.5 the target is zero, so the release stage only decays: rc * held, clamped at zero.
    e->processLimiter (0.5, 0.5, &l, &r, 48000.0, false);
    const double rc = smoothing (48000.0, 50.0);
    EXPECT_SAME_BITS (std::max (0.0, (1.0 - rc) * 0.0 + rc * held), e->limiterReleaseEnvelopeDb[0]);
    EXPECT_WITHIN_ULPS (gainOfDb (-e->limiterAttackEnvelopeDb[0]) * 0.5, l, transcendentalUlps);
}
