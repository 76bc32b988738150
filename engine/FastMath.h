#pragma once

// Inline natural logarithm and exponential for the per-frame path, two lanes at a
// time (left and right channel). A call into the C library costs more here than
// the function itself: every live register is spilled around it and the
// out-of-order window cannot see past it. The logarithm follows the classic fdlibm
// reduction and polynomial; the exponential uses a 128-entry table so that no
// division lengthens the frame's critical path. Both stay below 1 ulp of the exact
// result, so they differ from the C library's results by at most a couple of ulps,
// and being our own code they give the same bits with every compiler and C library.
//
// GCC/Clang vector extensions keep the code portable; every lane operation is an
// ordinary IEEE double operation, so -ffp-contract=off still governs rounding.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "FastMathTables.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace sorvane::fastmath
{
    using Pair = double __attribute__ ((vector_size (16)));
    using PairBits = int64_t __attribute__ ((vector_size (16)));
    using PairUnsignedBits = uint64_t __attribute__ ((vector_size (16)));

    inline PairBits bitsOf (Pair x) noexcept { PairBits b; std::memcpy (&b, &x, sizeof b); return b; }
    inline Pair pairOf (PairBits b) noexcept { Pair x; std::memcpy (&x, &b, sizeof x); return x; }

    inline Pair splat (double x) noexcept { return Pair { x, x }; }

    // Lane masks. GCC's own vector comparisons are correct but, combined with &, it
    // normalises them through general-purpose registers; the SSE2 forms stay put.
   #if defined (__SSE2__)
    struct Mask { __m128d bits; };

    inline __m128d raw (Pair x) noexcept { return reinterpret_cast<__m128d> (x); }

    inline Mask lessThan (Pair a, Pair b) noexcept  { return { _mm_cmplt_pd (raw (a), raw (b)) }; }
    inline Mask lessEqual (Pair a, Pair b) noexcept { return { _mm_cmple_pd (raw (a), raw (b)) }; }
    inline Mask notEqual (Pair a, Pair b) noexcept  { return { _mm_cmpneq_pd (raw (a), raw (b)) }; }
    inline Mask operator& (Mask a, Mask b) noexcept { return { _mm_and_pd (a.bits, b.bits) }; }

    /** b where a is clear. */
    inline Mask andNot (Mask a, Mask b) noexcept { return { _mm_andnot_pd (a.bits, b.bits) }; }

    inline int laneBits (Mask m) noexcept { return _mm_movemask_pd (m.bits); }

    /** Lane-wise a where the mask is set, b where it is clear. */
    inline Pair select (Mask m, Pair a, Pair b) noexcept
    {
        return reinterpret_cast<Pair> (_mm_or_pd (_mm_and_pd (m.bits, raw (a)), _mm_andnot_pd (m.bits, raw (b))));
    }
   #else
    struct Mask { PairBits bits; };

    inline Mask lessThan (Pair a, Pair b) noexcept  { return { a < b }; }
    inline Mask lessEqual (Pair a, Pair b) noexcept { return { a <= b }; }
    inline Mask notEqual (Pair a, Pair b) noexcept  { return { a != b }; }
    inline Mask operator& (Mask a, Mask b) noexcept { return { a.bits & b.bits }; }
    inline Mask andNot (Mask a, Mask b) noexcept    { return { ~a.bits & b.bits }; }
    inline int laneBits (Mask m) noexcept           { return (m.bits[0] != 0 ? 1 : 0) | (m.bits[1] != 0 ? 2 : 0); }

    inline Pair select (Mask m, Pair a, Pair b) noexcept
    {
        return pairOf ((bitsOf (a) & m.bits) | (bitsOf (b) & ~m.bits));
    }
   #endif

    inline bool both (Mask m) noexcept   { return laneBits (m) == 3; }
    inline bool either (Mask m) noexcept { return laneBits (m) != 0; }

    /** Small integers (|k| < 2^51) held in int64 lanes, converted exactly without AVX-512. */
    inline Pair toDouble (PairBits k) noexcept
    {
        constexpr double magic = 6755399441055744.0; // 1.5 * 2^52
        return pairOf (k + bitsOf (Pair { magic, magic })) - magic;
    }

    namespace detail
    {
        constexpr double ln2Hi = 6.93147180369123816490e-01;  // 0x3fe62e42fee00000: k * ln2Hi is exact
        constexpr double ln2Lo = 1.90821492927058770002e-10;  // 0x3dea39ef35793c76
    }

    namespace detail
    {
        // logTable (built at compile time in FastMathTables.h): per cell of the reduced
        // mantissa, 1/c to 8 bits (so f / c is an exact product), c * (1/c) - 1 exactly,
        // and -log(1/c) as a part on a 2^-33 grid plus the rest, the two parts within
        // 2^-88 of the exact logarithm.

        // Taylor coefficients of log(1 + r) - r; |r| < 2^-7 leaves a remainder below 2^-63 |r|.
        constexpr double l2 = -0.5, l3 = 0x1.5555555555555p-2, l4 = -0.25, l5 = 0x1.999999999999ap-3,
                         l6 = -0x1.5555555555555p-3, l7 = 0x1.2492492492492p-3, l8 = -0.125,
                         l9 = 0x1.c71c71c71c71cp-4;
    }

    /** Natural logarithm of two positive normal finite numbers (anything else gives garbage).
        Table-driven so that no division sits on the critical path; every rounding but the
        last is carried in a low part, keeping the result below 1 ulp of the exact value. */
    inline Pair logPositiveNormal (Pair x) noexcept
    {
        using namespace detail;

        const PairBits bits = bitsOf (x);
        const PairBits mantissaBits = bits & 0x000fffffffffffffLL;

        // Mantissa in [sqrt(2)/2, sqrt(2)), so that values just below 1 do not cancel against ln 2.
        const PairBits upper = (mantissaBits + 0x00095f6400000000LL) & 0x0010000000000000LL;
        const PairBits reducedBits = mantissaBits | (upper ^ 0x3ff0000000000000LL);
        const Pair reduced = pairOf (reducedBits);
        const PairBits exponent = PairBits (PairUnsignedBits (bits) >> 52) - 1023 + PairBits (PairUnsignedBits (upper) >> 52);
        const Pair k = toDouble (exponent);

        // The cell is given by the exponent and the top 7 mantissa bits; c is its lower end.
        const PairBits index = PairBits (PairUnsignedBits (reducedBits) >> 45) - (0x3fe << 7);
        const Pair c = pairOf (reducedBits & ~0x00001fffffffffffLL);
        const Pair f = reduced - c; // exact: same binade

        const Pair invC { logTable[index[0]][0], logTable[index[1]][0] };
        const Pair delta { logTable[index[0]][1], logTable[index[1]][1] };
        const Pair logCHi { logTable[index[0]][2], logTable[index[1]][2] };
        const Pair logCLo { logTable[index[0]][3], logTable[index[1]][3] };

        // r = reduced / c - 1 = delta + f / c, with f / c an exact product; the sum is split
        // into a rounded part and its exact error (two-sum).
        const Pair fc = f * invC;
        const Pair rHi = delta + fc;
        const Pair rB = rHi - delta;
        const Pair rLo = (delta - (rHi - rB)) + (fc - rB);

        // log(1 + r) - r by Estrin's scheme.
        const Pair r2 = rHi * rHi;
        const Pair r4 = r2 * r2;
        const Pair tail = r2 * (l2 + rHi * l3)
                        + r4 * (((l4 + rHi * l5) + r2 * (l6 + rHi * l7)) + r4 * (l8 + rHi * l9));

        // k ln2Hi + log c's high part is exact (both on a 2^-33 grid, |k| < 2^11).
        const Pair w = k * ln2Hi + logCHi;
        const Pair hi = w + rHi;
        const Pair hB = hi - w;
        const Pair hiError = (w - (hi - hB)) + (rHi - hB);
        const Pair lo = (((hiError + rLo) + tail) + logCLo) + k * ln2Lo;
        return hi + lo;
    }

    namespace detail
    {
        // exp2Table (built at compile time in FastMathTables.h): 2^(j/128), j = 0..127,
        // as a rounded part and its rest, hi + lo within 2^-106 of the exact value.

        // ln 2 / 128 in two parts; hi has 36 significant bits, so k * hi is exact for |k| < 2^17.
        constexpr double ln2By128Hi = 0x1.62e42fefa0000p-8;
        constexpr double ln2By128Lo = 0x1.cf79abc9e3b3ap-47;
        constexpr double invLn2Times128 = 0x1.71547652b82fep+7;

        // Taylor coefficients of e^r - 1 beyond r; |r| <= ln 2 / 256 leaves a remainder below 2^-60.
        constexpr double e2 = 0.5, e3 = 0x1.5555555555555p-3, e4 = 0x1.5555555555555p-5,
                         e5 = 0x1.1111111111111p-7, e6 = 0x1.6c16c16c16c17p-10;
    }

    /** e^x for two arguments of magnitude up to 700 (anything else gives garbage).
        Table-driven (2^(j/128) in double-double) so that no division sits on the
        critical path; the result stays below 0.51 ulp of the exact value. */
    inline Pair expModerate (Pair x) noexcept
    {
        using namespace detail;

        // k = nearest integer to x * 128 / ln 2, via the 1.5 * 2^52 rounding trick.
        constexpr double shifter = 6755399441055744.0;
        const Pair shifted = x * invLn2Times128 + shifter;
        const Pair k = shifted - shifter;
        const PairBits kBits = bitsOf (shifted) - bitsOf (Pair { shifter, shifter });

        // x - k ln2/128: the first step is exact, the second only rounds a tiny term.
        const Pair r = (x - k * ln2By128Hi) - k * ln2By128Lo;

        // Estrin's scheme keeps the polynomial's dependency chain short.
        const Pair r2 = r * r;
        const Pair low = e2 + r * e3;
        const Pair high = (e4 + r * e5) + r2 * e6;
        const Pair p = r + r2 * (low + r2 * high);

        const PairBits index = kBits & 127;
        const Pair tHi { exp2Table[index[0]][0], exp2Table[index[1]][0] };
        const Pair tLo { exp2Table[index[0]][1], exp2Table[index[1]][1] };
        const Pair y = tHi + (tLo + tHi * p);

        // Scale by 2^(k >> 7): (k - j) is 128 (k >> 7), so a shift by 45 lands it in the
        // exponent field without an arithmetic 64-bit shift, which SSE2 lacks.
        return pairOf (bitsOf (y) + PairBits (PairUnsignedBits (kBits - index) << 45));
    }

    inline bool bothPositiveNormal (Pair x) noexcept
    {
        return both (lessEqual (splat (0x1.0p-1022), x) & lessEqual (x, splat (1.7976931348623157e308)));
    }

    inline bool bothModerate (Pair x) noexcept
    {
        return both (lessEqual (splat (-700.0), x) & lessEqual (x, splat (700.0)));
    }

    /** Natural logarithm of both lanes; outside the fast domain the C library answers. */
    inline Pair fastLog (Pair x) noexcept
    {
        if (__builtin_expect (bothPositiveNormal (x), 1))
            return logPositiveNormal (x);

        return Pair { std::log (x[0]), std::log (x[1]) };
    }

    /** e^x of both lanes; outside the fast domain the C library answers. */
    inline Pair fastExp (Pair x) noexcept
    {
        if (__builtin_expect (bothModerate (x), 1))
            return expModerate (x);

        return Pair { std::exp (x[0]), std::exp (x[1]) };
    }

    inline double fastLog (double x) noexcept { return fastLog (Pair { x, x })[0]; }
    inline double fastExp (double x) noexcept { return fastExp (Pair { x, x })[0]; }
}
