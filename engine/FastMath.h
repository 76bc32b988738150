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

        // log(1 + f) = 2 atanh(s) with s = f / (2 + f); remez fit of the odd series' remainder.
        constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01,
                         lg3 = 2.857142874366239149e-01, lg4 = 2.222219843214978396e-01,
                         lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                         lg7 = 1.479819860511658591e-01;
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

    namespace detail
    {
        // 2^(j/128) rounded to nearest (hi) and the rounding error of hi (lo), j = 0..127.
        alignas (16) constexpr double exp2Table[128][2] = {
            { 0x1.0000000000000p+0, 0x0.0p+0 },
            { 0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54 },
            { 0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56 },
            { 0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54 },
            { 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
            { 0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55 },
            { 0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57 },
            { 0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54 },
            { 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
            { 0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54 },
            { 0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59 },
            { 0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57 },
            { 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
            { 0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58 },
            { 0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54 },
            { 0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55 },
            { 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
            { 0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54 },
            { 0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55 },
            { 0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54 },
            { 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
            { 0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54 },
            { 0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55 },
            { 0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55 },
            { 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
            { 0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55 },
            { 0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55 },
            { 0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54 },
            { 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
            { 0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59 },
            { 0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54 },
            { 0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56 },
            { 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
            { 0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55 },
            { 0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54 },
            { 0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55 },
            { 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
            { 0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54 },
            { 0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56 },
            { 0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54 },
            { 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
            { 0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54 },
            { 0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58 },
            { 0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55 },
            { 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
            { 0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54 },
            { 0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56 },
            { 0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54 },
            { 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
            { 0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54 },
            { 0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54 },
            { 0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55 },
            { 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
            { 0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55 },
            { 0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54 },
            { 0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55 },
            { 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
            { 0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60 },
            { 0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54 },
            { 0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54 },
            { 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
            { 0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55 },
            { 0x1.6623882552225p+0, -0x1.bb60987591c34p-54 },
            { 0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57 },
            { 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
            { 0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56 },
            { 0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57 },
            { 0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55 },
            { 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
            { 0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54 },
            { 0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54 },
            { 0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54 },
            { 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
            { 0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54 },
            { 0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56 },
            { 0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54 },
            { 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
            { 0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55 },
            { 0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54 },
            { 0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54 },
            { 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
            { 0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56 },
            { 0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55 },
            { 0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54 },
            { 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
            { 0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56 },
            { 0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54 },
            { 0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54 },
            { 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
            { 0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56 },
            { 0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54 },
            { 0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54 },
            { 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
            { 0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54 },
            { 0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54 },
            { 0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55 },
            { 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
            { 0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54 },
            { 0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57 },
            { 0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54 },
            { 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
            { 0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54 },
            { 0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55 },
            { 0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54 },
            { 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
            { 0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54 },
            { 0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54 },
            { 0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56 },
            { 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
            { 0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55 },
            { 0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54 },
            { 0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54 },
            { 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
            { 0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54 },
            { 0x1.da9e603db3285p+0, 0x1.c2300696db532p-54 },
            { 0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54 },
            { 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
            { 0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54 },
            { 0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55 },
            { 0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54 },
            { 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
            { 0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54 },
            { 0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54 },
            { 0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54 },
            { 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
            { 0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54 },
            { 0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55 },
            { 0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57 },
        };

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
