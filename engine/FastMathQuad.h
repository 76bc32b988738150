#pragma once

// The inline logarithm and exponential of FastMath.h on four lanes: two sample
// frames of two channels each. Every lane goes through exactly the operations
// of the two-lane versions, so a lane's result does not depend on how many lanes
// are computed beside it. Meant for code compiled for AVX, where each four-lane
// operation is one instruction.

#include "FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__AVX__)
 #include <immintrin.h>
#endif

// Four-lane values are passed between inline functions only, never across a
// call boundary that another compiler or flag set would see.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sorvane::fastmath
{
    using Quad = double __attribute__ ((vector_size (32)));
    using QuadBits = int64_t __attribute__ ((vector_size (32)));
    using QuadUnsignedBits = uint64_t __attribute__ ((vector_size (32)));

    inline QuadBits bitsOf (Quad x) noexcept { QuadBits b; std::memcpy (&b, &x, sizeof b); return b; }
    inline Quad quadOf (QuadBits b) noexcept { Quad x; std::memcpy (&x, &b, sizeof x); return x; }

    inline Quad splatQuad (double x) noexcept { return Quad { x, x, x, x }; }

    /** Lane masks of four lanes, with the operations of the two-lane Mask. */
    struct QuadMask { QuadBits bits; };

    inline QuadMask lessThan (Quad a, Quad b) noexcept  { return { a < b }; }
    inline QuadMask lessEqual (Quad a, Quad b) noexcept { return { a <= b }; }
    inline QuadMask notEqual (Quad a, Quad b) noexcept  { return { a != b }; }
    inline QuadMask operator& (QuadMask a, QuadMask b) noexcept { return { a.bits & b.bits }; }

    /** b where a is clear. */
    inline QuadMask andNot (QuadMask a, QuadMask b) noexcept { return { ~a.bits & b.bits }; }

    /** Lane-wise a where the mask is set, b where it is clear. */
    inline Quad select (QuadMask m, Quad a, Quad b) noexcept
    {
        return quadOf ((bitsOf (a) & m.bits) | (bitsOf (b) & ~m.bits));
    }

    /** One bit per lane, lane 0 in bit 0. */
    inline int laneBits (QuadMask m) noexcept
    {
       #if defined (__AVX__)
        return _mm256_movemask_pd (reinterpret_cast<__m256d> (m.bits));
       #else
        return (m.bits[0] != 0 ? 1 : 0) | (m.bits[1] != 0 ? 2 : 0) | (m.bits[2] != 0 ? 4 : 0) | (m.bits[3] != 0 ? 8 : 0);
       #endif
    }

    inline Quad squareRoot (Quad x) noexcept
    {
       #if defined (__AVX__)
        return reinterpret_cast<Quad> (_mm256_sqrt_pd (reinterpret_cast<__m256d> (x)));
       #else
        return Quad { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
       #endif
    }

    inline Quad toDouble (QuadBits k) noexcept
    {
        constexpr double magic = 6755399441055744.0; // 1.5 * 2^52
        return quadOf (k + bitsOf (splatQuad (magic))) - magic;
    }

    /** logPositiveNormal on four lanes. */
    inline Quad logPositiveNormal (Quad x) noexcept
    {
        using namespace detail;

        const QuadBits bits = bitsOf (x);
        const QuadBits mantissaBits = bits & 0x000fffffffffffffLL;

        const QuadBits upper = (mantissaBits + 0x00095f6400000000LL) & 0x0010000000000000LL;
        const QuadBits reducedBits = mantissaBits | (upper ^ 0x3ff0000000000000LL);
        const Quad reduced = quadOf (reducedBits);
        const QuadBits exponent = QuadBits (QuadUnsignedBits (bits) >> 52) - 1023 + QuadBits (QuadUnsignedBits (upper) >> 52);
        const Quad k = toDouble (exponent);

        const QuadBits index = QuadBits (QuadUnsignedBits (reducedBits) >> 45) - (0x3fe << 7);
        const Quad c = quadOf (reducedBits & ~0x00001fffffffffffLL);
        const Quad f = reduced - c;

       #if defined (__AVX__)
        // A table row is one 32-byte load; four rows transposed give the four columns.
        const __m256d row0 = _mm256_loadu_pd (logTable[index[0]]);
        const __m256d row1 = _mm256_loadu_pd (logTable[index[1]]);
        const __m256d row2 = _mm256_loadu_pd (logTable[index[2]]);
        const __m256d row3 = _mm256_loadu_pd (logTable[index[3]]);
        const __m256d even01 = _mm256_unpacklo_pd (row0, row1);
        const __m256d odd01 = _mm256_unpackhi_pd (row0, row1);
        const __m256d even23 = _mm256_unpacklo_pd (row2, row3);
        const __m256d odd23 = _mm256_unpackhi_pd (row2, row3);
        const Quad invC = reinterpret_cast<Quad> (_mm256_permute2f128_pd (even01, even23, 0x20));
        const Quad delta = reinterpret_cast<Quad> (_mm256_permute2f128_pd (odd01, odd23, 0x20));
        const Quad logCHi = reinterpret_cast<Quad> (_mm256_permute2f128_pd (even01, even23, 0x31));
        const Quad logCLo = reinterpret_cast<Quad> (_mm256_permute2f128_pd (odd01, odd23, 0x31));
       #else
        const Quad invC { logTable[index[0]][0], logTable[index[1]][0], logTable[index[2]][0], logTable[index[3]][0] };
        const Quad delta { logTable[index[0]][1], logTable[index[1]][1], logTable[index[2]][1], logTable[index[3]][1] };
        const Quad logCHi { logTable[index[0]][2], logTable[index[1]][2], logTable[index[2]][2], logTable[index[3]][2] };
        const Quad logCLo { logTable[index[0]][3], logTable[index[1]][3], logTable[index[2]][3], logTable[index[3]][3] };
       #endif

        const Quad fc = f * invC;
        const Quad rHi = delta + fc;
        const Quad rB = rHi - delta;
        const Quad rLo = (delta - (rHi - rB)) + (fc - rB);

        const Quad r2 = rHi * rHi;
        const Quad r4 = r2 * r2;
        const Quad tail = r2 * (l2 + rHi * l3)
                        + r4 * (((l4 + rHi * l5) + r2 * (l6 + rHi * l7)) + r4 * (l8 + rHi * l9));

        const Quad w = k * ln2Hi + logCHi;
        const Quad hi = w + rHi;
        const Quad hB = hi - w;
        const Quad hiError = (w - (hi - hB)) + (rHi - hB);
        const Quad lo = (((hiError + rLo) + tail) + logCLo) + k * ln2Lo;
        return hi + lo;
    }

    /** expModerate on four lanes. */
    inline Quad expModerate (Quad x) noexcept
    {
        using namespace detail;

        constexpr double shifter = 6755399441055744.0;
        const Quad shifted = x * invLn2Times128 + shifter;
        const Quad k = shifted - shifter;
        const QuadBits kBits = bitsOf (shifted) - bitsOf (splatQuad (shifter));

        const Quad r = (x - k * ln2By128Hi) - k * ln2By128Lo;

        const Quad r2 = r * r;
        const Quad low = e2 + r * e3;
        const Quad high = (e4 + r * e5) + r2 * e6;
        const Quad p = r + r2 * (low + r2 * high);

        const QuadBits index = kBits & 127;
       #if defined (__AVX__)
        // A table row is one 16-byte load; four rows interleaved give the two columns.
        const __m256d rows02 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (exp2Table[index[0]])),
                                                     _mm_loadu_pd (exp2Table[index[2]]), 1);
        const __m256d rows13 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (exp2Table[index[1]])),
                                                     _mm_loadu_pd (exp2Table[index[3]]), 1);
        const Quad tHi = reinterpret_cast<Quad> (_mm256_unpacklo_pd (rows02, rows13));
        const Quad tLo = reinterpret_cast<Quad> (_mm256_unpackhi_pd (rows02, rows13));
       #else
        const Quad tHi { exp2Table[index[0]][0], exp2Table[index[1]][0], exp2Table[index[2]][0], exp2Table[index[3]][0] };
        const Quad tLo { exp2Table[index[0]][1], exp2Table[index[1]][1], exp2Table[index[2]][1], exp2Table[index[3]][1] };
       #endif
        const Quad y = tHi + (tLo + tHi * p);

        return quadOf (bitsOf (y) + QuadBits (QuadUnsignedBits (kBits - index) << 45));
    }
}
