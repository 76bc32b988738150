#pragma once

// Inline natural logarithm and exponential for the per-frame path, two lanes at a
// time (left and right channel). A call into the C library costs more here than
// the function itself: every live register is spilled around it and the
// out-of-order window cannot see past it. These follow the classic fdlibm
// reductions and polynomials, which stay below 1 ulp of the exact result, so they
// differ from the C library's results by at most a couple of ulps.
//
// GCC/Clang vector extensions keep the code portable; every lane operation is an
// ordinary IEEE double operation, so -ffp-contract=off still governs rounding.

#include <cmath>
#include <cstdint>
#include <cstring>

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
        constexpr double invLn2 = 1.44269504088896338700e+00;

        // log(1 + f) = 2 atanh(s) with s = f / (2 + f); remez fit of the odd series' remainder.
        constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01,
                         lg3 = 2.857142874366239149e-01, lg4 = 2.222219843214978396e-01,
                         lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                         lg7 = 1.479819860511658591e-01;

        // exp(r) = 1 + 2r / (2 - c) with c = r - r^2 (p1 + r^2 (p2 + ...)).
        constexpr double p1 = 1.66666666666666019037e-01, p2 = -2.77777777770155933842e-03,
                         p3 = 6.61375632143793436117e-05, p4 = -1.65339022054652515390e-06,
                         p5 = 4.13813679705723846039e-08;
    }

    /** Natural logarithm of two positive normal finite numbers (anything else gives garbage). */
    inline Pair logPositiveNormal (Pair x) noexcept
    {
        using namespace detail;

        const PairBits bits = bitsOf (x);
        const PairBits mantissaBits = bits & 0x000fffffffffffffLL;

        // Mantissa as 1.m; above ~sqrt(2) it is halved so that f = m - 1 lies in [-0.29, 0.41].
        const Pair m = pairOf (mantissaBits | 0x3ff0000000000000LL);
        const PairBits upper = (mantissaBits + 0x00095f6400000000LL) & 0x0010000000000000LL;
        const Pair reduced = pairOf (mantissaBits | (upper ^ 0x3ff0000000000000LL));
        const PairBits exponent = PairBits (PairUnsignedBits (bits) >> 52) - 1023 + PairBits (PairUnsignedBits (upper) >> 52);

        const Pair f = reduced - 1.0;
        const Pair k = toDouble (exponent);

        const Pair s = f / (2.0 + f);
        const Pair z = s * s;
        const Pair w = z * z;
        const Pair t1 = w * (lg2 + w * (lg4 + w * lg6));
        const Pair t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
        const Pair r = t2 + t1;

        // Close to sqrt(2) (before halving) the half-square form is the more accurate one.
        const Pair hfsq = 0.5 * f * f;
        const Pair nearRootTwo = k * ln2Hi - ((hfsq - (s * (hfsq + r) + k * ln2Lo)) - f);
        const Pair elsewhere = k * ln2Hi - ((s * (f - r) - k * ln2Lo) - f);

        const Mask useHalfSquare = lessEqual (splat (1.0 + 0x6147a * 0x1.0p-20), m) & lessThan (m, splat (1.0 + 0x6b852 * 0x1.0p-20));
        return select (useHalfSquare, nearRootTwo, elsewhere);
    }

    /** e^x for two arguments of magnitude up to 700 (anything else gives garbage). */
    inline Pair expModerate (Pair x) noexcept
    {
        using namespace detail;

        // k = nearest integer to x / ln 2, via the 1.5 * 2^52 rounding trick.
        constexpr double shifter = 6755399441055744.0;
        const Pair shifted = x * invLn2 + shifter;
        const Pair k = shifted - shifter;
        const PairBits kBits = bitsOf (shifted) - bitsOf (Pair { shifter, shifter });

        const Pair hi = x - k * ln2Hi;
        const Pair lo = k * ln2Lo;
        const Pair r = hi - lo;
        const Pair t = r * r;
        const Pair c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * p5))));
        const Pair y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);

        // Scale by 2^k by adding k to the exponent field (unsigned: shifting a negative k is not portable).
        return pairOf (bitsOf (y) + PairBits (PairUnsignedBits (kBits) << 52));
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
