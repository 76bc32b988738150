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
    // A named sampling interval for the parameterised suites below; the name is returned by each
    // instantiation's lambda and becomes the test's suffix.
    struct Range
    {
        std::string name;
        double low, high;
        // When set, sample draws log2 uniformly between the bounds, so each binade gets equal
        // weight; low must then be above zero, or log2 yields minus infinity.
        bool logarithmic; // sample the exponent uniformly
    };

    // Linear ranges give low + u*(high-low); logarithmic ones interpolate the base-2 exponents.
    // For Levels (1e-12 to 1e5), u = 0.5 gives about 2^-11.6 ≈ 3.2e-4, the geometric mean, not the
    // midpoint. Since uniform() never returns 0 or 1, the exact bounds are drawn only through
    // rounding.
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
    // The fixed seed makes any failing input reproducible. Each pass feeds two independent values,
    // so both lanes of the Pair see different arguments.
    for (int i = 0; i < 200000; ++i)
    {
        const double a = sample (noise, GetParam()), b = sample (noise, GetParam());
        const Pair both = fastLog (Pair { a, b });
        // ASSERT stops at the first miss, and the streamed argument names the input that failed.
        ASSERT_WITHIN_ULPS (std::log (a), both[0], 1) << a;
        ASSERT_WITHIN_ULPS (std::log (b), both[1], 1) << b;
    }
}

// TableCellsNextToOne crosses 1, the start of logTable[128]; the last range spans almost every
// normal exponent.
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
        // Negating b sends the second lane over the same magnitudes below zero; for Wide it
        // reaches -700, whose exponential is still a normal double.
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

// exp(±2^-55) must round to exactly 1: the true value differs from 1 by less than half the spacing
// of doubles on either side of 1.
TEST (FastMath, ExactPointsAndValuesOutsideTheFastDomain)
{
    EXPECT_SAME_BITS (0.0, fastLog (1.0));
    EXPECT_SAME_BITS (1.0, fastExp (0.0));
    EXPECT_SAME_BITS (1.0, fastExp (-0.0));
    EXPECT_SAME_BITS (1.0, fastExp (0x1.0p-55));
    EXPECT_SAME_BITS (1.0, fastExp (-0x1.0p-55));

    // These arguments lie outside the fast path and must reproduce the library bit for bit. NaN
    // results are compared only as NaN, because sign and payload bits may differ.
    for (double x : { 0.0, -1.0, inf(), subnormal(), 0x1.0p-1074, 1.7976931348623157e308 })
    {
        const double expected = std::log (x), actual = fastLog (x);
        EXPECT_TRUE (std::isnan (expected) ? std::isnan (actual) : sameBits (expected, actual)) << x;
    }

    // The values sit at overflow, in the subnormal result range and beyond both ends, plus the
    // infinities. Each must match std::exp exactly.
    for (double x : { 709.7, -708.5, -745.0, 800.0, -800.0, inf(), -inf() })
        EXPECT_SAME_BITS (std::exp (x), fastExp (x)) << x;

    EXPECT_TRUE (std::isnan (fastExp (nan())));
}

// The tables are built by the compiler; whatever changes in how they are made,
// they must still hold what their comments promise. Long double arithmetic
// (64 significant bits) checks each entry independently of the builder.
TEST (FastMath, LookupTablesHoldWhatTheirCommentsPromise)
{
    using sorvane::fastmath::detail::exp2Table;
    using sorvane::fastmath::detail::logTable;

    // Cells 0 to 127 start at 0.5 in steps of 2^-8, and cells 128 to 255 start at 1 in steps of
    // 2^-7. For example, index 130 gives c = 1 + 2*2^-7 = 1.015625.
    for (int index = 0; index < 256; ++index)
    {
        SCOPED_TRACE ("log cell " + std::to_string (index));
        const double c = index < 128 ? 0.5 + index * 0x1.0p-8 : 1.0 + (index - 128) * 0x1.0p-7;
        const auto& cell = logTable[(size_t) index];
        const double inverse = cell[0];

        int exponent = 0;
        // frexp leaves a mantissa in [0.5, 1). Scaled by 2^8, it is an integer only if the inverse
        // has at most 8 significant bits.
        const double eightBits = std::ldexp (std::frexp (inverse, &exponent), 8);
        EXPECT_EQ (eightBits, std::trunc (eightBits)) << "1/c has more than 8 significant bits";
        // Both c and the inverse have few significant bits, so their product and the difference
        // from 1 are exact in double. That is why an exact bit match is demanded.
        EXPECT_SAME_BITS (c * inverse - 1.0, cell[1]);
        EXPECT_LT (std::fabs (cell[1]), 0x1.0p-7);

        // Multiplying by 2^33 must give an integer, which places the high part on the 2^-33 grid.
        EXPECT_EQ (cell[2] * 0x1.0p33, std::trunc (cell[2] * 0x1.0p33)) << "high part off the 2^-33 grid";
        EXPECT_LE (std::fabs (cell[3]), 0x1.0p-34);

        const long double exact = -std::log ((long double) inverse);
        // The high part minus the exact value is formed first in long double, so the small low
        // part still counts. The sum must then be within 2^-60.
        EXPECT_LT (std::fabs ((double) (((long double) cell[2] - exact) + (long double) cell[3])), 0x1.0p-60);
    }

    // The cell that starts at 1 carries no table term at all.
    for (int column = 0; column < 4; ++column)
        EXPECT_SAME_BITS (column == 0 ? 1.0 : 0.0, logTable[128][(size_t) column]);

    // Entry j holds 2^(j/128) split into a high part and a correction no larger than 2^-53.
    for (int j = 0; j < 128; ++j)
    {
        SCOPED_TRACE ("exp entry " + std::to_string (j));
        const auto& entry = exp2Table[(size_t) j];
        const long double exact = std::exp2 ((long double) j / 128.0L);

        EXPECT_LE (std::fabs (entry[1]), 0x1.0p-53) << "high part not the nearest double";
        EXPECT_LT (std::fabs ((double) (((long double) entry[0] - exact) + (long double) entry[1])), 0x1.0p-60);
    }
}
