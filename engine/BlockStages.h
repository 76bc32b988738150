#pragma once

// The block path: the same per-frame operations as processSample, scheduled
// stage by stage over a run of frames. Within a frame everything hangs on one
// long chain of dependent operations; split into stages, only the filters, the
// running sums and the two smoothing recursions carry anything from one frame
// to the next, and everything in between is independent from frame to frame,
// so the processor can work on several frames at once. Every value is computed
// by the same operations in the same order as in the frame path, so the
// results are the same bits.
//
// Included once per instruction-set variant; everything here has internal
// linkage so the variants cannot mix.

#include "FastMathQuad.h"
#include "FrameKernels.h"
#include "BlockScratch.h"
#include "BlockPathDispatch.h"

#include <cstring>

namespace
{
    using sorvane::fastmath::select;

    using Scratch = CompressorEngine::BlockScratch;

    using sorvane::fastmath::Quad;
    using sorvane::fastmath::QuadBits;
    using sorvane::fastmath::lessThan;
    using sorvane::fastmath::lessEqual;
    using sorvane::fastmath::notEqual;
    using sorvane::fastmath::andNot;
    using sorvane::fastmath::laneBits;

    template <typename V>
    constexpr int framesIn = static_cast<int> (sizeof (V) / sizeof (Pair));

    template <typename V>
    inline V loadFrames (const Pair* frames) noexcept
    {
        V v;
        std::memcpy (&v, frames, sizeof v);
        return v;
    }

    template <typename V>
    inline void storeFrames (Pair* frames, V v) noexcept
    {
        std::memcpy (frames, &v, sizeof v);
    }

    template <typename V>
    inline V broadcast (double x) noexcept
    {
        if constexpr (framesIn<V> == 1)
            return V { x, x };
        else
            return V { x, x, x, x };
    }

    inline Quad absolute (Quad x) noexcept
    {
        return sorvane::fastmath::quadOf (sorvane::fastmath::bitsOf (x) & 0x7fffffffffffffffLL);
    }

    inline Quad guard (Quad x) noexcept
    {
        const Quad a = absolute (x);
        const auto normal = lessEqual (broadcast<Quad> (DBL_MIN), a) & lessEqual (a, broadcast<Quad> (DBL_MAX));

        if (__builtin_expect (laneBits (normal) == 15, 1))
            return x;

        return select (normal, x, broadcast<Quad> (0.0));
    }

    /** One biquad section of both channels, held in registers over a run of frames. */
    struct SectionPair
    {
        Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;

        SectionPair (const CompressorEngine& e, int slot) noexcept
        {
            const int i = slot, j = numFilterSlots + slot;
            const auto& k = e.biquadCoefficients;
            const auto& s = e.biquadState;
            b0 = Pair { k.b0[i], k.b0[j] };
            b1 = Pair { k.b1[i], k.b1[j] };
            b2 = Pair { k.b2[i], k.b2[j] };
            a1 = Pair { k.a1[i], k.a1[j] };
            a2 = Pair { k.a2[i], k.a2[j] };
            x1 = Pair { s.x1[i], s.x1[j] };
            x2 = Pair { s.x2[i], s.x2[j] };
            y1 = Pair { s.y1[i], s.y1[j] };
            y2 = Pair { s.y2[i], s.y2[j] };
        }

        void save (CompressorEngine& e, int slot) const noexcept
        {
            const int i = slot, j = numFilterSlots + slot;
            auto& s = e.biquadState;
            s.x1[i] = x1[0]; s.x1[j] = x1[1];
            s.x2[i] = x2[0]; s.x2[j] = x2[1];
            s.y1[i] = y1[0]; s.y1[j] = y1[1];
            s.y2[i] = y2[0]; s.y2[j] = y2[1];
        }

        /** x must already be guarded. */
        Pair run (Pair x) noexcept
        {
            const Pair y = guard (((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2);
            x2 = x1;
            y2 = y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    /** One biquad section of channel 0 (the mono path), held in registers. */
    struct Section
    {
        double b0, b1, b2, a1, a2, x1, x2, y1, y2;

        Section (const CompressorEngine& e, int i) noexcept
        {
            const auto& k = e.biquadCoefficients;
            const auto& s = e.biquadState;
            b0 = k.b0[i]; b1 = k.b1[i]; b2 = k.b2[i]; a1 = k.a1[i]; a2 = k.a2[i];
            x1 = s.x1[i]; x2 = s.x2[i]; y1 = s.y1[i]; y2 = s.y2[i];
        }

        void save (CompressorEngine& e, int i) const noexcept
        {
            auto& s = e.biquadState;
            s.x1[i] = x1; s.x2[i] = x2; s.y1[i] = y1; s.y2[i] = y2;
        }

        double run (double x) noexcept
        {
            const double y = guard (((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2);
            x2 = x1;
            y2 = y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    /** Two cascaded sections on both channels over frames 0 to n - 1: input (t) gives the
        first section's (guarded) input of frame t, output (t, y) takes the second section's
        output of frame t. Calls of input and output each come in the order of t, and
        output (t - 1) may come after input (t).

        With AVX the two sections run as one four-lane section, the second one frame behind
        the first, so both recursions advance with each instruction. */
    template <typename Input, typename Output>
    inline void runCascade (SectionPair& first, SectionPair& second, int n, Input&& input, Output&& output) noexcept
    {
       #if defined (__AVX__)
        auto join = [] (Pair low, Pair high)
        {
            return reinterpret_cast<Quad> (_mm256_insertf128_pd (_mm256_castpd128_pd256 (reinterpret_cast<__m128d> (low)),
                                                                  reinterpret_cast<__m128d> (high), 1));
        };
        auto lowHalf = [] (Quad q) { return reinterpret_cast<Pair> (_mm256_castpd256_pd128 (reinterpret_cast<__m256d> (q))); };
        auto highHalf = [] (Quad q) { return reinterpret_cast<Pair> (_mm256_extractf128_pd (reinterpret_cast<__m256d> (q), 1)); };

        Pair firstOut = first.run (input (0));

        const Quad b0 = join (first.b0, second.b0), b1 = join (first.b1, second.b1), b2 = join (first.b2, second.b2);
        const Quad a1 = join (first.a1, second.a1), a2 = join (first.a2, second.a2);
        Quad x1 = join (first.x1, second.x1), x2 = join (first.x2, second.x2);
        Quad y1 = join (first.y1, second.y1), y2 = join (first.y2, second.y2);

        for (int t = 1; t < n; ++t)
        {
            const Quad x = join (input (t), firstOut);
            const Quad y = guard (((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2);
            x2 = x1;
            y2 = y1;
            x1 = x;
            y1 = y;
            firstOut = lowHalf (y);
            output (t - 1, highHalf (y));
        }

        first.x1 = lowHalf (x1); first.x2 = lowHalf (x2); first.y1 = lowHalf (y1); first.y2 = lowHalf (y2);
        second.x1 = highHalf (x1); second.x2 = highHalf (x2); second.y1 = highHalf (y1); second.y2 = highHalf (y2);

        output (n - 1, second.run (firstOut));
       #else
        for (int t = 0; t < n; ++t)
            output (t, second.run (first.run (input (t))));
       #endif
    }

    /** cleanInput on both channels. */
    inline Pair cleanInputs (Pair x) noexcept
    {
        const Pair g = guard (x);
        return select (lessThan (absolute (g), splat (inputCeiling)), g, splat (0.0));
    }

    /** Everything a run needs besides the engine's own state. */
    struct BlockSettings
    {
        FrameSettings frame;
        double linkAmount;
        double slowAttackCoeff;
        bool haveSlowAttackCoeff;
    };

    //==============================================================================
    /** Input cleaning, mid/side encoding, band split, width and the high-pass band. Each
        filter section is a short recursion of its own; the sections of one frame follow
        each other, so the sections of consecutive frames overlap. */
    template <bool Mono>
    void filterStage (CompressorEngine& e, const double* L, const double* R, int n,
                      const FrameSettings& p, Scratch& s) noexcept
    {
        const double inputGain = p.compressor.inputGain;

        if (Mono)
        {
            Section h1 (e, 2), h2 (e, 3);

            for (int i = 0; i < n; ++i)
            {
                const double inL = cleanInput (L[i]);
                const double h0 = h2.run (h1.run (guard (inL)));
                const double in0 = p.hpEnable ? inL - h0 : inL;

                s.dry[i] = Pair { inL, inL };
                s.highBand[i] = Pair { h0, h0 };
                s.gained[i] = Pair { in0, in0 } * inputGain;
            }

            h1.save (e, 2);
            h2.save (e, 3);
            return;
        }

        // Two loops of two sections each: all four at once hold more state than there are registers.
        SectionPair lo1 (e, 0), lo2 (e, 1);

        const double widthFactor = p.wide * 0.5 + 0.5;
        const double mw = widthFactor * widthScale + widthOffset;
        const bool midSide = p.midSide;

        auto encode = [&] (int i)
        {
            const Pair in = cleanInputs (Pair { L[i], R[i] });
            const double inL = in[0], inR = in[1];

            double a = inL, b = inR;

            if (midSide)
            {
                a = (inL + inR) * 0.5;
                b = (inR - inL) * 0.5;
            }

            s.dry[i] = Pair { a, b };
            return guard (Pair { a, b });
        };

        const double sideFactor = widthFactor + 0.5;
        const double midShare = 1.0 - mw;

        auto widen = [&] (int i, Pair low)
        {
            const Pair dry = s.dry[i];

            if (midSide)
            {
                s.highBand[i] = Pair { dry[0], sideFactor * dry[1] };
            }
            else
            {
                // P = ((m - d) Mw + m (1 - Mw)) + loA, Q = ((d + m) Mw + m (1 - Mw)) + loB.
                const Pair high = dry - low;
                const double m = (high[1] + high[0]) * 0.5;
                const double d = high[1] - high[0];
                s.highBand[i] = (Pair { m - d, d + m } * mw + m * midShare) + low;
            }
        };

        runCascade (lo1, lo2, n, encode, widen);

        lo1.save (e, 0);
        lo2.save (e, 1);

        SectionPair hi1 (e, 2), hi2 (e, 3);
        const bool hpEnable = p.hpEnable;

        // The width stage's output waits in highBand until the high band replaces it.
        auto widened = [&] (int i) { return guard (s.highBand[i]); };

        auto split = [&] (int i, Pair high)
        {
            const Pair widenedFrame = s.highBand[i];
            s.highBand[i] = high;
            s.gained[i] = (hpEnable ? widenedFrame - high : widenedFrame) * inputGain;
        };

        runCascade (hi1, hi2, n, widened, split);

        hi1.save (e, 2);
        hi2.save (e, 3);
    }

    /** Detector samples and the RMS windows' running sums: the one recursion of the detector. */
    template <bool Mono>
    void detectorStage (CompressorEngine& e, const double* scL, const double* scR, int n,
                        const FrameSettings& p, Scratch& s) noexcept
    {
        double* const ring0 = e.rmsRing[0];
        double* const ring1 = e.rmsRing[1];
        const int32_t length = e.rmsLength;
        int32_t index = e.rmsWriteIndex;
        Pair sum = load (e.rmsSumOfSquares);
        Pair oldest = load (e.rmsOldest);

        // In mono channel 1's lane is computed alongside but never read or kept.
        for (int i = 0; i < n; ++i)
        {
            Pair detector = s.gained[i];

            if (p.compressor.sideChain)
            {
                const double cleanL = cleanInput (scL[i]);
                detector = Pair { cleanL, Mono ? cleanL : cleanInput (scR[i]) };
            }

            if (++index >= length)
                index = 0;

            const Pair gated = select (lessThan (absolute (detector), splat (rmsGate)), splat (0.0), detector);
            oldest = Pair { ring0[index], Mono ? oldest[1] : ring1[index] };
            ring0[index] = gated[0];

            if (! Mono)
                ring1[index] = gated[1];

            sum = (gated * gated - oldest * oldest) + sum;

            s.detector[i] = detector;
            s.level[i] = Mono ? Pair { sum[0], sum[0] } : sum;
        }

        e.rmsWriteIndex = index;
        store<Mono> (e.rmsSumOfSquares, sum);
        store<Mono> (e.rmsOldest, oldest);
    }

    /** std::max (a, b), that is b only where a < b, in one instruction: MAXPD returns its
        second operand unless the first is greater, so equal values, zeros of either sign
        and NaNs come out exactly as from the comparison and select. */
    inline Pair maximumOnChain (Pair a, Pair b) noexcept
    {
       #if defined (__SSE2__)
        return reinterpret_cast<Pair> (_mm_max_pd (reinterpret_cast<__m128d> (b), reinterpret_cast<__m128d> (a)));
       #else
        return maximum (a, b);
       #endif
    }

    /** Release and attack stages over a run: the recursion that cannot be split, kept as
        short as it can be. Each frame's attack coefficient is choices[choice[i]], or
        choices[0] for all when choice is null. The states are guarded once on entry; what
        the recursion carries is guarded already, so guarding it again on every frame, as
        the frame path does, changes nothing. In mono channel 1 is computed from its stored
        state on every frame but never kept, exactly as the frame path does. */
    template <bool Mono>
    void smoothingStage (Pair* values, const uint8_t* choice, const double* choices, double rc, int n,
                         double (&releaseState)[2], double (&attackState)[2]) noexcept
    {
        Pair release = guard (load (releaseState));
        Pair attacked = guard (load (attackState));
        const double keep[2] = { 1.0 - choices[0], choice != nullptr ? 1.0 - choices[1] : 0.0 };
        const double releaseKeep = 1.0 - rc;

        for (int i = 0; i < n; ++i)
        {
            const int which = choice != nullptr ? choice[i] : 0;
            const double ac = choices[which];
            const Pair gr = values[i];

            const Pair u = maximumOnChain (gr, releaseKeep * gr + rc * release);
            const Pair w = guard (keep[which] * u + ac * attacked);
            const Pair keptRelease = guard (u);

            release = Mono ? Pair { keptRelease[0], release[1] } : keptRelease;
            attacked = Mono ? Pair { w[0], attacked[1] } : w;
            values[i] = w;
        }

        store<Mono> (releaseState, release);
        store<Mono> (attackState, attacked);
    }

    //==============================================================================
    // The stages below carry nothing from frame to frame. They work on vectors V of
    // whole frames: a Pair is one frame (lane 0 channel 0, lane 1 channel 1), a Quad two
    // consecutive frames. A run of frames that does not fill its last vector computes
    // one frame too many from whatever the scratch arrays hold; that frame is never used.

    inline Pair squareRoot (Pair x) noexcept
    {
       #if defined (__SSE2__)
        return reinterpret_cast<Pair> (_mm_sqrt_pd (reinterpret_cast<__m128d> (x)));
       #else
        return Pair { std::sqrt (x[0]), std::sqrt (x[1]) };
       #endif
    }

    using sorvane::fastmath::squareRoot;

    /** e^x lane by lane, deciding per frame exactly as exponential (Pair) does: a frame with
        an argument outside the fast domain gets the C library's result on both channels.
        (The shortcut to 1 for tiny arguments is what the fast form gives for them anyway.) */
    inline Quad exponential (Quad x) noexcept
    {
        const auto moderate = lessEqual (broadcast<Quad> (-700.0), x) & lessEqual (x, broadcast<Quad> (700.0));
        const int bits = laneBits (moderate);
        Quad y = sorvane::fastmath::expModerate (x);

        if (__builtin_expect (bits != 15, 0))
        {
            if ((bits & 3) != 3)
            {
                y[0] = std::exp (x[0]);
                y[1] = std::exp (x[1]);
            }

            if ((bits & 12) != 12)
            {
                y[2] = std::exp (x[2]);
                y[3] = std::exp (x[3]);
            }
        }

        return y;
    }

    /** Each frame's two channels take the linked maximum of that frame. */
    template <typename V>
    inline V linkedPerFrame (V r) noexcept
    {
        if constexpr (framesIn<V> == 1)
        {
            const double m0 = linkedMaximum (r[0], r[1]);
            return V { m0, m0 };
        }
        else
        {
           #if defined (__AVX__)
            // std::max (a, b) is a < b ? b : a, which is MAXPS (b, a); channel 0's lane holds
            // that for its frame (the other lane may differ in the sign of a zero).
            const __m128 narrow = _mm256_cvtpd_ps (reinterpret_cast<__m256d> (r));
            const __m128 larger = _mm_max_ps (_mm_shuffle_ps (narrow, narrow, _MM_SHUFFLE (2, 3, 0, 1)), narrow);
            return reinterpret_cast<V> (_mm256_cvtps_pd (_mm_shuffle_ps (larger, larger, _MM_SHUFFLE (2, 2, 0, 0))));
           #else
            const double m0 = linkedMaximum (r[0], r[1]);
            const double m1 = linkedMaximum (r[2], r[3]);
            return V { m0, m0, m1, m1 };
           #endif
        }
    }

    /** (o0 - o1, o1 + o0) per frame. */
    template <typename V>
    inline V decodeMidSide (V o) noexcept
    {
        if constexpr (framesIn<V> == 1)
        {
            return V { o[0] - o[1], o[1] + o[0] };
        }
        else
        {
            const V swapped = __builtin_shuffle (o, QuadBits { 1, 0, 3, 2 });
            return __builtin_shuffle (o - swapped, o + swapped, QuadBits { 0, 5, 2, 7 });
        }
    }

    /** Channel 0 of each frame on both of its lanes. */
    template <typename V>
    inline V channelZeroOnBoth (V x) noexcept
    {
        if constexpr (framesIn<V> == 1)
            return V { x[0], x[0] };
        else
            return __builtin_shuffle (x, QuadBits { 0, 0, 2, 2 });
    }

    /** Running sums to the windows' RMS values. */
    template <typename V>
    void rmsStage (const CompressorEngine& e, int n, Scratch& s) noexcept
    {
        const double length = static_cast<double> (e.rmsLength);

        for (int i = 0; i < n; i += framesIn<V>)
            storeFrames (s.level + i, squareRoot (absolute (loadFrames<V> (s.level + i)) / length));
    }

    /** Detector levels in dB: the blend of peak and RMS and its logarithm. */
    template <typename V>
    void levelStage (int n, double rmsBlend, Scratch& s) noexcept
    {
        const bool peakOnly = rmsBlend == 0.0;
        const double peakShare = 1.0 - rmsBlend;

        for (int i = 0; i < n; i += framesIn<V>)
        {
            const V detector = loadFrames<V> (s.detector + i);
            const V rms = peakOnly ? broadcast<V> (0.0) : loadFrames<V> (s.level + i);

            const V blended = absolute (detector) * peakShare + rms * rmsBlend;
            const auto audible = notEqual (detector, broadcast<V> (0.0)) & lessEqual (broadcast<V> (DBL_MIN), blended)
                               & lessEqual (blended, broadcast<V> (DBL_MAX));
            const V logOfBlend = sorvane::fastmath::logPositiveNormal (select (audible, blended, broadcast<V> (1.0)));
            storeFrames (s.level + i, select (audible, logOfBlend * decibelsPerNeper, broadcast<V> (silenceDb)));
        }
    }

    /** The gain computer, the slow-attack test and the link. Nothing is carried from frame
        to frame except the previous target, which is an input here. */
    template <typename V, bool Mono>
    void gainComputerStage (CompressorEngine& e, int n, BlockSettings& b, Scratch& s) noexcept
    {
        constexpr int frames = framesIn<V>;
        const CompressorSettings& p = b.frame.compressor;

        const double kneeWidth = p.kneeDb + 0.01;
        const double halfKnee = kneeWidth * 0.5;
        const double twiceKnee = 2.0 * kneeWidth;
        const double kneeSlope = 1.0 / p.ratio - 1.0;
        const double ratio = p.ratio;
        const double threshold = guard (p.thresholdDb);
        const double link = Mono ? 0.0 : b.linkAmount;
        const double share = link * 0.5;
        const double ownShare = 1.0 - share;

        // In mono only channel 0's target is kept; channel 1 keeps comparing with its stored one.
        double previous0 = e.previousTargetDb[0], previous1 = e.previousTargetDb[1];
        const double storedPrevious1 = previous1;
        int anySlow = 0;

        for (int i = 0; i < n; i += frames)
        {
            const V level = loadFrames<V> (s.level + i);

            const V over = level - threshold;
            const V distance = 2.0 * absolute (over);
            const auto below = lessThan (2.0 * over, broadcast<V> (-kneeWidth));
            const auto inKnee = lessEqual (distance, broadcast<V> (kneeWidth));

            // A lane only ever uses one of the knee and above-knee quotients: one division
            // with the operands of the lane's region gives both.
            const V kneeNumerator = kneeSlope * (over + halfKnee) * (over + halfKnee);
            const V quotient = select (inKnee, kneeNumerator, over) / select (inKnee, broadcast<V> (twiceKnee), broadcast<V> (ratio));
            const V target = select (below, level, guard (select (inKnee, level + quotient, quotient + threshold)));

            V previous;

            if constexpr (frames == 1)
                previous = V { previous0, previous1 };
            else
                previous = V { previous0, previous1, target[0], Mono ? storedPrevious1 : target[1] };

            const auto slow = andNot (lessThan (target, previous), inKnee & lessEqual (distance, broadcast<V> (1.8)));
            const int slowBits = laneBits (slow);

            for (int f = 0; f < frames; ++f)
            {
                const int frameBits = (slowBits >> (2 * f)) & (Mono ? 1 : 3);
                s.slowAttack[i + f] = static_cast<uint8_t> (frameBits != 0);

                if (i + f < n)
                {
                    anySlow |= frameBits;
                    previous0 = target[2 * f];
                    previous1 = Mono ? storedPrevious1 : target[2 * f + 1];
                }
            }

            V reduction = level - target;

            if (! Mono && link != 0.0)
            {
                const V loudest = linkedPerFrame (reduction);

                if (link == 2.0)
                    reduction = loudest;
                else
                    reduction = reduction * ownShare + share * loudest;
            }

            storeFrames (s.level + i, reduction);
        }

        e.previousTargetDb[0] = previous0;

        if (! Mono)
            e.previousTargetDb[1] = previous1;

        if (anySlow != 0 && ! b.haveSlowAttackCoeff)
        {
            b.slowAttackCoeff = std::exp (-1000.0 / ((p.attackMs + p.attackMs) * p.sampleRate));
            b.haveSlowAttackCoeff = true;
        }

        s.attackChoice[0] = e.attackCoeff;
        s.attackChoice[1] = b.slowAttackCoeff;
    }

    /** The compressor's gains from the smoothed reductions; returns the last frame's gain of channel 0. */
    template <typename V>
    double gainStage (const CompressorEngine& e, int n, double ratio, Scratch& s) noexcept
    {
        const V floor = broadcast<V> (e.floorDb);
        const bool unityCeiling = ratio >= 1.0;

        for (int i = 0; i < n; i += framesIn<V>)
        {
            const V w = loadFrames<V> (s.level + i);
            const V exponent = select (lessThan (-w, floor), floor, -w);
            V gain = exponential (exponent / 20.0 * ln10f);

            // Only an expander (ratio below 1) may raise the level.
            if (unityCeiling)
                gain = select (lessEqual (broadcast<V> (1.0), gain), broadcast<V> (1.0), gain);

            storeFrames (s.level + i, gain);
        }

        return s.level[n - 1][0];
    }

    /** Output gain, the bypassed high band, the dry/wet mix and mid/side decoding. */
    template <typename V, bool Mono>
    void mixStage (int n, const FrameSettings& p, Scratch& s) noexcept
    {
        const double outputGain = p.compressor.outputGain;
        const double wet = p.wet;
        const double dryShare = 1.0 - wet;
        const bool hpEnable = p.hpEnable;
        const bool decode = ! Mono && p.midSide;

        for (int i = 0; i < n; i += framesIn<V>)
        {
            V c = (loadFrames<V> (s.level + i) * outputGain) * loadFrames<V> (s.gained + i);

            if (hpEnable)
                c = c + loadFrames<V> (s.highBand + i) * outputGain;

            V o = dryShare * loadFrames<V> (s.dry + i) + c * wet;

            if (decode)
                o = decodeMidSide (o);

            storeFrames (s.mixed + i, o);
        }
    }

    /** The limiter's levels and targets, then its smoothing, then its gains. */
    template <typename V, bool Mono>
    void limiterStage (CompressorEngine& e, double* outL, double* outR, int n, Scratch& s) noexcept
    {
        constexpr int frames = framesIn<V>;

        for (int i = 0; i < n; i += frames)
        {
            V in = guard (loadFrames<V> (s.mixed + i));

            // In mono the limiter sees channel 0 on both lanes of a frame.
            if (Mono)
                in = channelZeroOnBoth (in);

            const V magnitude = absolute (in);
            V reduction = broadcast<V> (0.0);

            // Below 0.98 a lane's target is its level and its reduction exactly +0, so the
            // logarithms are only needed when some lane reaches it.
            if (laneBits (lessEqual (broadcast<V> (limiterQuietMagnitude), magnitude)) != 0)
            {
                const auto audible = notEqual (magnitude, broadcast<V> (0.0));
                const V logOfMagnitude = sorvane::fastmath::logPositiveNormal (select (audible, magnitude, broadcast<V> (1.0)));
                const V level = select (audible, logOfMagnitude * decibelsPerNeper, broadcast<V> (silenceDb));

                const V over = level + 0.1;
                const auto below = lessThan (2.0 * over, broadcast<V> (-0.01));
                const auto inKnee = lessEqual (2.0 * absolute (over), broadcast<V> (0.01));
                const V kneeTarget = level - 0.99 * (over + 0.005) * (over + 0.005) / 0.02;
                const V aboveTarget = over / 100.0 - 0.1;
                reduction = level - select (below, level, guard (select (inKnee, kneeTarget, aboveTarget)));
            }

            if (! Mono)
                reduction = linkedPerFrame (reduction);

            storeFrames (s.limiterIn + i, in);
            storeFrames (s.limiterLevel + i, reduction);
        }

        smoothingStage<Mono> (s.limiterLevel, nullptr, &e.limiterAttackCoeff, e.limiterReleaseCoeff, n,
                              e.limiterReleaseEnvelopeDb, e.limiterAttackEnvelopeDb);

        for (int i = 0; i < n; i += frames)
        {
            const V out = exponential (-loadFrames<V> (s.limiterLevel + i) / 20.0 * ln10f) * loadFrames<V> (s.limiterIn + i);

            for (int f = 0; f < frames && i + f < n; ++f)
            {
                outL[i + f] = out[2 * f];

                if (! Mono)
                    outR[i + f] = out[2 * f + 1];
            }
        }
    }

    template <bool Mono>
    void writeStage (double* outL, double* outR, int n, const Scratch& s) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            outL[i] = s.mixed[i][0];

            if (! Mono)
                outR[i] = s.mixed[i][1];
        }
    }

    /** The coefficient caches as the first frame of the block leaves them; later frames
        with the same setting would compute the same values again. */
    void refreshCoefficients (CompressorEngine& e, const FrameSettings& p) noexcept
    {
        const CompressorSettings& c = p.compressor;
        refreshSmoothingCoefficients (e, c.sampleRate, c.attackMs, c.releaseMs);

        if (p.limit)
            refreshLimiterCoefficients (e, c.sampleRate);
    }

    template <typename V, bool Mono>
    void processRuns (CompressorEngine& e, const sorvane::blockpath::BlockCall& c, BlockSettings& b) noexcept
    {
        Scratch& s = *e.blockScratch;
        const FrameSettings& p = b.frame;
        double lastGain = 1.0;

        for (int start = 0; start < c.numFrames; start += Scratch::runFrames)
        {
            const int remaining = c.numFrames - start;
            const int n = remaining < Scratch::runFrames ? remaining : Scratch::runFrames;

            filterStage<Mono> (e, c.L + start, c.R + start, n, p, s);
            detectorStage<Mono> (e, c.scL + start, c.scR + start, n, p, s);

            if (p.compressor.rmsBlend != 0.0)
                rmsStage<V> (e, n, s);

            levelStage<V> (n, p.compressor.rmsBlend, s);
            gainComputerStage<V, Mono> (e, n, b, s);
            smoothingStage<Mono> (s.level, s.slowAttack, s.attackChoice, e.releaseCoeff, n,
                                  e.releaseEnvelopeDb, e.attackEnvelopeDb);
            lastGain = gainStage<V> (e, n, p.compressor.ratio, s);
            mixStage<V, Mono> (n, p, s);

            if (p.limit)
                limiterStage<V, Mono> (e, c.outL + start, c.outR + start, n, s);
            else
                writeStage<Mono> (c.outL + start, c.outR + start, n, s);
        }

        // Only the last frame's reduction is ever read, so only its logarithm is taken.
        e.currentGainReductionDb = lastGain == 1.0 ? -0.0 : -(sorvane::fastmath::fastLog (lastGain) * decibelsPerNeper);
        e.reportedGainReductionDb = guard (e.currentGainReductionDb);
    }

    /** The whole block: what processSample does per frame, stage by stage, with the
        feed-forward stages on vectors V of one (Pair) or two (Quad) frames. */
    template <typename V>
    void runStagedBlock (CompressorEngine& e, const sorvane::blockpath::BlockCall& c) noexcept
    {
        e.floorDb = c.floorDb;
        e.stereoLink = (! c.mono && c.midSide) ? 0.5 : 2.0;

        BlockSettings settings { { { c.rmsBlend, c.sampleRate, c.inputGain, c.outputGain, c.thresholdDb, c.ratio,
                                     c.attackMs, c.releaseMs, c.kneeDb, e.stereoLink, c.sideChain },
                                   c.wide, c.wet, c.limit, c.hpEnable, c.midSide },
                                 e.stereoLink, 0.0, false };

        refreshCoefficients (e, settings.frame);

        if (c.mono)
            processRuns<V, true> (e, c, settings);
        else
            processRuns<V, false> (e, c, settings);
    }
}
