// The engine's inline logarithm and exponential stand in for the C library's; they
// must agree with it to within one ulp everywhere the engine uses them, and hand the
// cases outside their fast domain to the C library.

#include "EngineTestSupport.h"
#include "FastMath.h"

#include <string>

using namespace enginetest;
using sorvane::fastmath::fastExp;
using sorvane::fastmath::fastLog;
using sorvane::fastmath::Pair;

namespace
{
    struct Range
    {
        std::string name;
        double low, high;
        bool logarithmic; // sample the exponent uniformly
    };

    double sample (Noise& noise, const Range& r)
    {
        const double u = noise.uniform();
        return r.logarithmic ? std::exp2 (std::log2 (r.low) + u * (std::log2 (r.high) - std::log2 (r.low)))
                             : r.low + u * (r.high - r.low);
    }
}

class FastLogTest : public ::testing::TestWithParam<Range> {};

TEST_P (FastLogTest, WithinOneUlpOfTheLibrary)
{
    Noise noise (7);
    for (int i = 0; i < 200000; ++i)
    {
        const double a = sample (noise, GetParam()), b = sample (noise, GetParam());
        const Pair both = fastLog (Pair { a, b });
        ASSERT_WITHIN_ULPS (std::log (a), both[0], 1) << a;
        ASSERT_WITHIN_ULPS (std::log (b), both[1], 1) << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Ranges, FastLogTest,
                          ::testing::Values (Range { "AroundOne", 0.7, 1.5, false },
                                             Range { "NearRootTwo", 1.35, 1.45, false },
                                             Range { "TableCellsNextToOne", 0.99, 1.01, false },
                                             Range { "JustBelowOne", 0.999999, 1.0, false },
                                             Range { "Levels", 1e-12, 1e5, true },
                                             Range { "Gains", 1e-9, 1.0, true },
                                             Range { "WholeNormalRange", 0x1.0p-1021, 0x1.0p1022, true }),
                          [] (const auto& info) { return info.param.name; });

class FastExpTest : public ::testing::TestWithParam<Range> {};

TEST_P (FastExpTest, WithinOneUlpOfTheLibrary)
{
    Noise noise (8);
    for (int i = 0; i < 200000; ++i)
    {
        const double a = sample (noise, GetParam()), b = -sample (noise, GetParam());
        const Pair both = fastExp (Pair { a, b });
        ASSERT_WITHIN_ULPS (std::exp (a), both[0], 1) << a;
        ASSERT_WITHIN_ULPS (std::exp (b), both[1], 1) << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Ranges, FastExpTest,
                          ::testing::Values (Range { "Tiny", 1e-20, 1e-8, true },
                                             Range { "HalfLn2", 0.0, 0.35, false },
                                             Range { "GainExponents", 0.0, 25.0, false },
                                             Range { "Wide", 1.0, 700.0, false }),
                          [] (const auto& info) { return info.param.name; });

TEST (FastMath, ExactPointsAndValuesOutsideTheFastDomain)
{
    EXPECT_SAME_BITS (0.0, fastLog (1.0));
    EXPECT_SAME_BITS (1.0, fastExp (0.0));
    EXPECT_SAME_BITS (1.0, fastExp (-0.0));
    EXPECT_SAME_BITS (1.0, fastExp (0x1.0p-55));
    EXPECT_SAME_BITS (1.0, fastExp (-0x1.0p-55));

    for (double x : { 0.0, -1.0, inf(), subnormal(), 0x1.0p-1074, 1.7976931348623157e308 })
    {
        const double expected = std::log (x), actual = fastLog (x);
        EXPECT_TRUE (std::isnan (expected) ? std::isnan (actual) : sameBits (expected, actual)) << x;
    }

    for (double x : { 709.7, -708.5, -745.0, 800.0, -800.0, inf(), -inf() })
        EXPECT_SAME_BITS (std::exp (x), fastExp (x)) << x;

    EXPECT_TRUE (std::isnan (fastExp (nan())));
}
