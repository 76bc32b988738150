#pragma once

// The lookup tables of FastMath.h, built by the compiler from the code below.
// Every entry is worked out in fixed-point arithmetic with 192 fraction bits
// (series and products leave it within about 2^-178 of the exact value) and
// then rounded once to double precision, ties to even. The tables therefore
// depend on no C library and no compiler's math functions, and a change to
// how they are made is a change to this code; FastMathTest checks the result
// against long double arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvane::fastmath::tablegen
{
using Limb = std::uint64_t;

// Two-limb intermediate results are spelled out in 64-bit operations rather
// than taken from a 128-bit integer type, which 32-bit targets do not have.

/** x * y + a + b as high and low limb (it always fits in two). */
struct LimbPair
{
    Limb low = 0, high = 0;
};

constexpr LimbPair multiplyAdd (Limb x, Limb y, Limb a, Limb b)
{
    constexpr Limb lowHalf = 0xffffffffu;
    const Limb x0 = x & lowHalf, x1 = x >> 32, y0 = y & lowHalf, y1 = y >> 32;
    const Limb p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    const Limb middle = (p00 >> 32) + (p01 & lowHalf) + (p10 & lowHalf);

    LimbPair r;
    r.low = (p00 & lowHalf) | (middle << 32);
    r.high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    r.low += a;
    r.high += r.low < a ? 1 : 0;
    r.low += b;
    r.high += r.low < b ? 1 : 0;
    return r;
}

constexpr int fractionBits = 192;

/** A real number as sign and magnitude; the magnitude is fixed-point with
    64 integer bits and 192 fraction bits, least significant limb first. */
struct Wide
{
    bool negative = false;
    Limb limb[4] {};
};

constexpr Wide fromInteger (long long value)
{
    Wide w;
    w.negative = value < 0;
    w.limb[3] = (Limb) (value < 0 ? -value : value);
    return w;
}

constexpr bool isZero (const Wide& a)
{
    return (a.limb[0] | a.limb[1] | a.limb[2] | a.limb[3]) == 0;
}

constexpr int compareMagnitudes (const Wide& a, const Wide& b)
{
    for (int k = 3; k >= 0; --k)
        if (a.limb[k] != b.limb[k])
            return a.limb[k] < b.limb[k] ? -1 : 1;

    return 0;
}

constexpr Wide addMagnitudes (const Wide& a, const Wide& b)
{
    Wide sum;
    Limb carry = 0;

    for (int k = 0; k < 4; ++k)
    {
        const Limb partial = a.limb[k] + b.limb[k];
        sum.limb[k] = partial + carry;
        carry = (partial < a.limb[k] ? 1 : 0) + (sum.limb[k] < partial ? 1 : 0);
    }

    return sum;
}

/** |a| - |b| for |a| >= |b|. */
constexpr Wide subtractMagnitudes (const Wide& a, const Wide& b)
{
    Wide difference;
    Limb borrow = 0;

    for (int k = 0; k < 4; ++k)
    {
        const Limb t = a.limb[k] - b.limb[k] - borrow;
        borrow = (a.limb[k] < b.limb[k] || (a.limb[k] == b.limb[k] && borrow != 0)) ? 1 : 0;
        difference.limb[k] = t;
    }

    return difference;
}

constexpr Wide negate (Wide a)
{
    a.negative = ! a.negative;
    return a;
}

constexpr Wide add (const Wide& a, const Wide& b)
{
    if (a.negative == b.negative)
    {
        auto sum = addMagnitudes (a, b);
        sum.negative = a.negative;
        return sum;
    }

    if (compareMagnitudes (a, b) >= 0)
    {
        auto difference = subtractMagnitudes (a, b);
        difference.negative = a.negative;
        return difference;
    }

    auto difference = subtractMagnitudes (b, a);
    difference.negative = b.negative;
    return difference;
}

constexpr Wide subtract (const Wide& a, const Wide& b)
{
    return add (a, negate (b));
}

/** The product, cut towards zero to the fraction bits. */
constexpr Wide multiply (const Wide& a, const Wide& b)
{
    Limb product[8] {};

    for (int i = 0; i < 4; ++i)
    {
        Limb carry = 0;

        for (int j = 0; j < 4; ++j)
        {
            const LimbPair t = multiplyAdd (a.limb[i], b.limb[j], product[i + j], carry);
            product[i + j] = t.low;
            carry = t.high;
        }

        product[i + 4] = carry;
    }

    Wide result;
    result.negative = a.negative != b.negative;

    for (int k = 0; k < 4; ++k)
        result.limb[k] = product[k + 3];

    return result;
}

/** a / d for a small positive integer d, cut towards zero. */
constexpr Wide divide (const Wide& a, Limb d)
{
    Wide quotient;
    quotient.negative = a.negative;
    Limb remainder = 0;

    // Long division in 32-bit digits: the remainder stays below d, so one
    // digit appended to it still fits a limb while d does.
    if (d <= 0xffffffffu)
    {
        for (int k = 3; k >= 0; --k)
        {
            Limb digits = 0;

            for (int shift = 32; shift >= 0; shift -= 32)
            {
                const Limb current = (remainder << 32) | ((a.limb[k] >> shift) & 0xffffffffu);
                digits = (digits << 32) | (current / d);
                remainder = current % d;
            }

            quotient.limb[k] = digits;
        }

        return quotient;
    }

    // Larger divisors, bit by bit.
    for (int k = 3; k >= 0; --k)
        for (int bit = 63; bit >= 0; --bit)
        {
            const bool overflow = (remainder >> 63) != 0;
            remainder = (remainder << 1) | ((a.limb[k] >> bit) & 1u);

            if (overflow || remainder >= d)
            {
                remainder -= d;
                quotient.limb[k] |= Limb { 1 } << bit;
            }
        }

    return quotient;
}

/** log(numerator / denominator) = 2 atanh(t), t = (n - d) / (n + d); the
    ratios used here keep |t| at most 1/3, so each term is a ninth of the last. */
constexpr Wide logOfRatio (long long numerator, long long denominator)
{
    const Wide t = divide (fromInteger (numerator - denominator), (Limb) (numerator + denominator));
    const Wide tSquared = multiply (t, t);

    Wide sum;
    Wide power = t;

    for (Limb k = 0; ! isZero (power); ++k)
    {
        sum = add (sum, divide (power, 2 * k + 1));
        power = multiply (power, tSquared);
    }

    return add (sum, sum);
}

/** e^y by its Taylor series, for |y| well below 1. */
constexpr Wide exponential (const Wide& y)
{
    Wide sum = fromInteger (1);
    Wide term = fromInteger (1);

    for (Limb n = 1; ! isZero (term); ++n)
    {
        term = divide (multiply (term, y), n);
        sum = add (sum, term);
    }

    return sum;
}

/** log n for n = 0..256 (0 for 0 and 1). A composite number adds up the logs
    of its factors; a prime p takes k ln 2 + log(p / 2^k) with 2^k the power of
    two nearest to p, so the series' ratio stays below 0.18. */
constexpr std::array<Wide, 257> logsOfIntegers()
{
    std::array<Wide, 257> logs {};
    const Wide ln2 = logOfRatio (2, 1);

    for (long long n = 2; n <= 256; ++n)
    {
        long long factor = 2;

        while (n % factor != 0)
            ++factor;

        if (factor < n)
        {
            logs[(std::size_t) n] = add (logs[(std::size_t) factor], logs[(std::size_t) (n / factor)]);
            continue;
        }

        int k = 0;

        while (((long long) 1 << (k + 1)) <= n)
            ++k;

        if (n * n > ((long long) 1 << (2 * k + 1))) // above 2^k sqrt 2: nearer the next power
            ++k;

        logs[(std::size_t) n] = add (multiply (ln2, fromInteger (k)), logOfRatio (n, (long long) 1 << k));
    }

    return logs;
}

constexpr bool bitAt (const Wide& a, int position)
{
    return ((a.limb[position / 64] >> (position % 64)) & 1) != 0;
}

constexpr bool anyBitBelow (const Wide& a, int position)
{
    for (int k = 0; k < position / 64; ++k)
        if (a.limb[k] != 0)
            return true;

    const int rest = position % 64;
    return rest != 0 && (a.limb[position / 64] & (((Limb) 1 << rest) - 1)) != 0;
}

/** Bits from position up only. */
constexpr Wide clearedBelow (Wide a, int position)
{
    for (int k = 0; k < position / 64; ++k)
        a.limb[k] = 0;

    const int rest = position % 64;

    if (rest != 0)
        a.limb[position / 64] &= ~(((Limb) 1 << rest) - 1);

    return a;
}

constexpr int topBit (const Wide& a)
{
    for (int k = 3; k >= 0; --k)
        if (a.limb[k] != 0)
            for (int b = 63; b >= 0; --b)
                if (((a.limb[k] >> b) & 1) != 0)
                    return 64 * k + b;

    return -1;
}

/** Rounded to a multiple of 2^-gridBits, ties to even. */
constexpr Wide roundToGrid (const Wide& a, int gridBits)
{
    const int keep = fractionBits - gridBits;
    Wide rounded = clearedBelow (a, keep);

    const bool half = bitAt (a, keep - 1);
    const bool up = half && (anyBitBelow (a, keep - 1) || bitAt (a, keep));

    if (up)
    {
        Wide step;
        step.limb[keep / 64] = (Limb) 1 << (keep % 64);
        rounded = addMagnitudes (rounded, step);
        rounded.negative = a.negative;
    }

    return rounded;
}

constexpr double powerOfTwo (int exponent)
{
    double result = 1.0;

    for (; exponent > 0; --exponent)
        result *= 2.0;

    for (; exponent < 0; ++exponent)
        result *= 0.5;

    return result;
}

/** The nearest double, ties to even (normal results only). */
constexpr double toDouble (const Wide& a)
{
    const int top = topBit (a);

    if (top < 0)
        return 0.0;

    const int lowest = top - 52;
    Limb mantissa = 0;

    for (int k = top; k >= lowest && k >= 0; --k)
        mantissa = (mantissa << 1) | (bitAt (a, k) ? 1 : 0);

    if (lowest > 0)
    {
        const bool half = bitAt (a, lowest - 1);

        if (half && (anyBitBelow (a, lowest - 1) || (mantissa & 1) != 0))
            ++mantissa; // 2^53 stays exact in a double
    }

    const double magnitude = (double) mantissa * powerOfTwo (lowest - fractionBits);
    return a.negative ? -magnitude : magnitude;
}

/** 1/c for the cell that starts at c = cellStart / 2^cellBits and is
    2^-cellBits wide: 1/(its middle) rounded to 8 significant bits, ties to
    even, as numerator / 2^exponent. */
struct ShortInverse
{
    long long numerator;
    int exponent;
};

constexpr ShortInverse inverseAtMiddle (long long cellStart, int cellBits)
{
    // The middle is (2 cellStart + 1) / 2^(cellBits + 1), so its inverse is
    // 2^(cellBits + 1) / middle, a ratio of integers rounded here exactly.
    const long long middle = 2 * cellStart + 1;
    const int middleBits = cellBits + 1;

    // 2^e <= 2^middleBits / middle < 2^(e + 1)
    int e = middleBits;
    while (((long long) 1 << (middleBits - e)) < middle)
        --e;

    const int shift = 7 - e;                    // 8 significant bits
    const long long scaled = (long long) 1 << (middleBits + shift);
    long long quotient = scaled / middle;
    const long long remainder = scaled % middle;

    if (2 * remainder > middle || (2 * remainder == middle && (quotient & 1) != 0))
        ++quotient;

    return { quotient, shift };
}

constexpr int logCells = 256;
constexpr int logHighGridBits = 33;
constexpr int expCells = 128;

// Plain arrays inside, so the engine indexes them exactly as it would a
// written-out table.
struct LogTable
{
    double cells[logCells][4];
};

struct Exp2Table
{
    double cells[expCells][2];
};

constexpr LogTable makeLogTable()
{
    LogTable table {};

    const auto logs = logsOfIntegers();
    const Wide ln2 = logs[2];

    for (int index = 0; index < logCells; ++index)
    {
        // 128 cells of width 2^-8 in [0.5, 1), then 128 of width 2^-7 in [1, 2).
        const int cellBits = index < 128 ? 8 : 7;
        const long long cellStart = index < 128 ? 128 + index : index;
        const double c = (double) cellStart * powerOfTwo (-cellBits);

        // The cell that starts at 1 takes 1/c = 1 exactly: arguments just
        // above 1 then get no table term at all and keep full accuracy.
        const ShortInverse inverse = cellStart == ((long long) 1 << cellBits) ? ShortInverse { 1, 0 }
                                                                               : inverseAtMiddle (cellStart, cellBits);

        const double inverseValue = (double) inverse.numerator * powerOfTwo (-inverse.exponent);

        // -log(1/c) = exponent ln 2 - log numerator
        const Wide minusLog = subtract (multiply (ln2, fromInteger (inverse.exponent)), logs[(std::size_t) inverse.numerator]);
        const Wide high = roundToGrid (minusLog, logHighGridBits);

        table.cells[index][0] = inverseValue;
        table.cells[index][1] = c * inverseValue - 1.0; // exact: few significant bits
        table.cells[index][2] = toDouble (high);
        table.cells[index][3] = toDouble (subtract (minusLog, high));
    }

    return table;
}

constexpr Exp2Table makeExp2Table()
{
    Exp2Table table {};
    // 2^(j/128) = 2^((j-1)/128) 2^(1/128): one product per entry, each cut
    // by less than 2^-192.
    const Wide step = exponential (divide (logOfRatio (2, 1), expCells));
    Wide value = fromInteger (1);

    for (int j = 0; j < expCells; ++j)
    {
        const Wide high = roundToGrid (value, 52); // 53 significant bits: the value lies in [1, 2)

        table.cells[j][0] = toDouble (high);
        table.cells[j][1] = toDouble (subtract (value, high));
        value = multiply (value, step);
    }

    return table;
}
} // namespace sorvane::fastmath::tablegen

namespace sorvane::fastmath::detail
{
    // Per cell of the reduced mantissa (the exponent and the top 7 mantissa bits):
    //   1/c, the inverse of the cell's middle rounded to 8 significant bits (1 exactly
    //   for the cell that starts at 1), so f * (1/c) is an exact product;
    //   c * (1/c) - 1, exact;
    //   -log(1/c) as a part on a 2^-33 grid plus the rest rounded to nearest; the two
    //   parts together lie within 2^-88 of the exact logarithm.
    alignas (32) constexpr tablegen::LogTable logTableCells = tablegen::makeLogTable();
    static constexpr const auto& logTable = logTableCells.cells;

    // 2^(j/128), j = 0..127, rounded to nearest (hi) and the rest of the exact value
    // rounded to nearest (lo); hi + lo lies within 2^-106 of 2^(j/128).
    alignas (16) constexpr tablegen::Exp2Table exp2TableCells = tablegen::makeExp2Table();
    static constexpr const auto& exp2Table = exp2TableCells.cells;
} // namespace sorvane::fastmath::detail
