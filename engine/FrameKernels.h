#pragma once

// The operations of one sample frame, shared by the per-frame entry and the
// staged block path so that both compute every value the same way. Internal to
// the engine: everything lives in an unnamed namespace of each including file.

#include "CompressorEngine.h"
#include "FastMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    using sorvane::fastmath::Pair;
    using sorvane::fastmath::Mask;
    using sorvane::fastmath::select;
    using sorvane::fastmath::both;
    using sorvane::fastmath::either;
    using sorvane::fastmath::splat;
    using sorvane::fastmath::lessThan;
    using sorvane::fastmath::lessEqual;
    using sorvane::fastmath::notEqual;
    using sorvane::fastmath::andNot;

    constexpr int numFilterSlots = 8;

    // 10^(dB/20) is evaluated as exp(dB/20 * ln 10) with ln 10 rounded to single
    // precision; the rounding shifts results at float resolution, so it must stay.
    constexpr double ln10f = static_cast<double> (2.302585093f);

    // 20 log10(x) is taken as ln(x) * 20/ln 10: the same value within a few ulps at
    // half the cost of log10.
    constexpr double decibelsPerNeper = 8.685889638065036553;

    // The Q of every section, the single-precision value nearest 0.7071068.
    constexpr double filterQ = static_cast<double> (0.7071068f);

    // Width constants are single-precision values, widened.
    constexpr double widthScale = static_cast<double> (0.6f);
    constexpr double widthOffset = static_cast<double> (0.2f);

    constexpr double silenceDb = -160.0;
    constexpr double rmsGate = 1e-11;
    constexpr double inputCeiling = 100000.0;

    // Below this magnitude the limiter's level is at most -0.175 dB, far below its
    // knee (-0.105 dB), so its target equals its level and the reduction is exactly 0.
    constexpr double limiterQuietMagnitude = 0.98;

    inline bool isNormal (double x) noexcept
    {
        const double a = std::fabs (x);
        return a >= DBL_MIN && a <= DBL_MAX; // false for NaN
    }

    /** The normal-number guard: NaN, infinities, subnormals and zeros become +0. */
    inline double guard (double x) noexcept
    {
        return isNormal (x) ? x : 0.0;
    }

    inline Pair absolute (Pair x) noexcept
    {
        return sorvane::fastmath::pairOf (sorvane::fastmath::bitsOf (x) & 0x7fffffffffffffffLL);
    }

    inline Mask isNormal (Pair x) noexcept
    {
        const Pair a = absolute (x);
        return lessEqual (splat (DBL_MIN), a) & lessEqual (a, splat (DBL_MAX));
    }

    /** The guard on both lanes; values are almost always normal, so test before masking. */
    inline Pair guard (Pair x) noexcept
    {
        const Mask normal = isNormal (x);
        if (__builtin_expect (both (normal), 1))
            return x;
        return select (normal, x, Pair { 0.0, 0.0 });
    }

    /** Input cleaning: guarded, and anything of magnitude 100000 or more is a fault, not audio. */
    inline double cleanInput (double x) noexcept
    {
        const double g = guard (x);
        return std::fabs (g) < inputCeiling ? g : 0.0;
    }

    /** The larger of two reductions, compared in single precision and widened back. */
    inline double linkedMaximum (double gr0, double gr1) noexcept
    {
        return static_cast<double> (std::max (static_cast<float> (gr0), static_cast<float> (gr1)));
    }

    /** std::max (a, b) on both lanes: b only where a < b. */
    inline Pair maximum (Pair a, Pair b) noexcept
    {
        return select (lessThan (a, b), b, a);
    }

    inline double smoothingCoefficient (double sampleRate, double timeMs) noexcept
    {
        return std::exp (-1000.0 / (sampleRate * timeMs));
    }

    /** e^x on both lanes. Below 2^-54 in magnitude e^x rounds to exactly 1, which is also
        what a held reduction that has decayed to nothing gives: skip the work then. */
    inline Pair exponential (Pair x) noexcept
    {
        if (both (lessThan (absolute (x), splat (0x1.0p-54))))
            return Pair { 1.0, 1.0 };
        return sorvane::fastmath::fastExp (x);
    }

    inline Pair load (const double (&values)[2]) noexcept
    {
        return Pair { values[0], values[1] };
    }

    /** Stores lane 0, and lane 1 unless only channel 0 is processed. */
    template <bool Mono>
    inline void store (double (&values)[2], Pair x) noexcept
    {
        values[0] = x[0];
        if (! Mono)
            values[1] = x[1];
    }

    //==============================================================================
    // The processing path lives in free functions of internal linkage so that it inlines
    // into the per-frame entry (public members of a shared library may be
    // interposed, which stops the compiler from inlining them). Both channels are
    // computed side by side in the two lanes of a Pair; in mono, lane 1 carries a
    // copy of lane 0 and is never stored.

    /** One direct-form-I section; x must already be guarded. */
    inline double runSection (CompressorEngine& e, int i, double x) noexcept
    {
        const auto& k = e.biquadCoefficients;
        auto& s = e.biquadState;

        const double y = guard (((k.b1[i] * s.x1[i] + k.b0[i] * x) + k.b2[i] * s.x2[i])
                                - k.a1[i] * s.y1[i] - k.a2[i] * s.y2[i]);

        s.x2[i] = s.x1[i];
        s.y2[i] = s.y1[i];
        s.x1[i] = x;
        s.y1[i] = y;
        return y;
    }

    /** The same slot of channel 0 and channel 1 at once; x must already be guarded. */
    inline Pair runSectionPair (CompressorEngine& e, int slot, Pair x) noexcept
    {
        const int i = slot, j = numFilterSlots + slot;
        const auto& k = e.biquadCoefficients;
        auto& s = e.biquadState;

        const Pair x1 { s.x1[i], s.x1[j] }, x2 { s.x2[i], s.x2[j] };
        const Pair y1 { s.y1[i], s.y1[j] }, y2 { s.y2[i], s.y2[j] };

        const Pair y = guard (((Pair { k.b1[i], k.b1[j] } * x1 + Pair { k.b0[i], k.b0[j] } * x)
                               + Pair { k.b2[i], k.b2[j] } * x2)
                              - Pair { k.a1[i], k.a1[j] } * y1 - Pair { k.a2[i], k.a2[j] } * y2);

        s.x2[i] = x1[0]; s.x2[j] = x1[1];
        s.y2[i] = y1[0]; s.y2[j] = y1[1];
        s.x1[i] = x[0];  s.x1[j] = x[1];
        s.y1[i] = y[0];  s.y1[j] = y[1];
        return y;
    }

    /** Two cascaded sections of channel 0 (mono path). */
    inline double runCascade (CompressorEngine& e, int firstSlot, double x) noexcept
    {
        return runSection (e, firstSlot + 1, runSection (e, firstSlot, guard (x)));
    }

    /** Two cascaded sections on both channels. */
    inline Pair runCascadePair (CompressorEngine& e, int firstSlot, Pair x) noexcept
    {
        return runSectionPair (e, firstSlot + 1, runSectionPair (e, firstSlot, guard (x)));
    }

    inline double pushRms (CompressorEngine& e, int channel, double detectorSample) noexcept
    {
        double* slot = e.rmsRing[channel] + e.rmsWriteIndex;
        const double gated = std::fabs (detectorSample) < rmsGate ? 0.0 : detectorSample;

        e.rmsOldest[channel] = *slot;
        *slot = gated;
        return gated;
    }

    inline double updateRunningSum (CompressorEngine& e, int channel, double gatedSample) noexcept
    {
        const double oldest = e.rmsOldest[channel];
        const double sum = (gatedSample * gatedSample - oldest * oldest) + e.rmsSumOfSquares[channel];
        e.rmsSumOfSquares[channel] = sum;
        return sum;
    }

    /** The window's RMS value; rounding drift can take a running sum slightly below zero. */
    inline double rmsOf (const CompressorEngine& e, double sum) noexcept
    {
        return std::sqrt (std::fabs (sum) / static_cast<double> (e.rmsLength));
    }

    inline Pair rmsOf (const CompressorEngine& e, Pair sums) noexcept
    {
        const Pair meanSquare = absolute (sums) / static_cast<double> (e.rmsLength);
       #if defined (__SSE2__)
        return reinterpret_cast<Pair> (_mm_sqrt_pd (reinterpret_cast<__m128d> (meanSquare)));
       #else
        return Pair { std::sqrt (meanSquare[0]), std::sqrt (meanSquare[1]) };
       #endif
    }

    /** Release stage (instant rise, smoothed fall) then attack stage; states are guarded before use. */
    template <bool Mono>
    inline Pair smoothReduction (Pair gr, double rc, double ac, double (&releaseState)[2], double (&attackState)[2]) noexcept
    {
        const Pair released = guard (load (releaseState));
        const Pair attacked = guard (load (attackState));

        const Pair u = maximum (gr, (1.0 - rc) * gr + rc * released);
        const Pair w = guard ((1.0 - ac) * u + ac * attacked);

        store<Mono> (releaseState, guard (u));
        store<Mono> (attackState, w);
        return w;
    }

    /** The attack and release coefficients, computed again only when the rate
        or the time changed since the last frame. */
    inline void refreshSmoothingCoefficients (CompressorEngine& e, double sampleRate, double attackMs, double releaseMs) noexcept
    {
        const bool rateChanged = sampleRate != e.cachedSampleRate;
        e.cachedSampleRate = sampleRate;

        if (attackMs != e.cachedAttackMs || rateChanged)
            e.attackCoeff = smoothingCoefficient (sampleRate, attackMs);

        e.cachedAttackMs = attackMs;

        if (releaseMs != e.cachedReleaseMs || rateChanged)
            e.releaseCoeff = smoothingCoefficient (sampleRate, releaseMs);

        e.cachedReleaseMs = releaseMs;
    }

    /** The limiter's fixed 0.001 ms attack and 50 ms release, computed again only for a new rate. */
    inline void refreshLimiterCoefficients (CompressorEngine& e, double sampleRate) noexcept
    {
        if (sampleRate != e.limiterCachedSampleRate)
        {
            e.limiterAttackCoeff = smoothingCoefficient (sampleRate, 0.001);
            e.limiterReleaseCoeff = smoothingCoefficient (sampleRate, 50.0);
        }

        e.limiterCachedSampleRate = sampleRate;
    }

    struct CompressorSettings
    {
        double rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio, attackMs, releaseMs, kneeDb, linkAmount;
        bool sideChain;
    };

    template <bool Mono>
    __attribute__ ((always_inline)) inline void compressFrame (CompressorEngine& e, double L, double R, double scL, double scR,
                        const CompressorSettings& p, double& out0, double& out1) noexcept
    {
        refreshSmoothingCoefficients (e, p.sampleRate, p.attackMs, p.releaseMs);

        const double kneeWidth = p.kneeDb + 0.01;
        const double halfKnee = kneeWidth * 0.5; // W / 2, exactly
        const double twiceKnee = 2.0 * kneeWidth;
        const double kneeSlope = 1.0 / p.ratio - 1.0;

        const Pair gained = Pair { L, Mono ? L : R } * p.inputGain;
        const double threshold = guard (p.thresholdDb);

        // Side-chain samples get the same cleaning as the main inputs: one NaN in the
        // running sum would otherwise poison the detector until the next prepare().
        Pair detector = gained;

        if (p.sideChain)
        {
            const double cleanL = cleanInput (scL);
            detector = Pair { cleanL, Mono ? cleanL : cleanInput (scR) };
        }

        if (++e.rmsWriteIndex >= e.rmsLength)
            e.rmsWriteIndex = 0;

        const double sum0 = updateRunningSum (e, 0, pushRms (e, 0, detector[0]));
        const double sum1 = Mono ? sum0 : updateRunningSum (e, 1, pushRms (e, 1, detector[1]));

        // A pure peak blend adds rms * 0, which is 0 for any window: the square root
        // only lengthens the frame's critical path then.
        const Pair rms = p.rmsBlend == 0.0 ? Pair { 0.0, 0.0 } : rmsOf (e, Pair { sum0, sum1 });

        // A blend that is not a positive normal number (e.g. a sub-gate sample read
        // against an empty window) is silence, not the 0 dB a guarded -inf would be.
        const Pair blended = absolute (detector) * (1.0 - p.rmsBlend) + rms * p.rmsBlend;
        const Mask audible = notEqual (detector, splat (0.0)) & lessEqual (splat (DBL_MIN), blended)
                           & lessEqual (blended, splat (DBL_MAX));
        const Pair logOfBlend = sorvane::fastmath::logPositiveNormal (select (audible, blended, Pair { 1.0, 1.0 }));
        // The logarithm of a positive normal number times a constant is normal or exactly 0,
        // which is what the guard would leave, so it needs no guard of its own.
        const Pair level = select (audible, logOfBlend * decibelsPerNeper, splat (silenceDb));

        // Gain computer; the regions are disjoint, so testing them side by side keeps table order.
        const Pair over = level - threshold;
        const Pair distance = 2.0 * absolute (over);
        const Mask below = lessThan (2.0 * over, splat (-kneeWidth));
        const Mask inKnee = lessEqual (distance, splat (kneeWidth));
        // Only the knee and above-knee targets are guarded; the level itself is already clean.
        const Pair kneeTarget = level + kneeSlope * (over + halfKnee) * (over + halfKnee) / twiceKnee;
        const Pair aboveTarget = over / p.ratio + threshold;
        const Pair target = select (below, level, guard (select (inKnee, kneeTarget, aboveTarget)));

        // Creeping up on the threshold from inside the knee is smoothed twice as
        // slowly, so the knee does not chatter on signals hovering around it.
        const Mask slow = andNot (lessThan (target, load (e.previousTargetDb)), inKnee & lessEqual (distance, splat (1.8)));
        const bool slowAttack = Mono ? (sorvane::fastmath::laneBits (slow) & 1) != 0 : either (slow);

        const double ac = slowAttack ? std::exp (-1000.0 / ((p.attackMs + p.attackMs) * p.sampleRate))
                                     : e.attackCoeff;

        Pair reduction = level - target;

        if (! Mono && p.linkAmount != 0.0)
        {
            const double loudest = linkedMaximum (reduction[0], reduction[1]);

            if (p.linkAmount == 2.0)
            {
                reduction = Pair { loudest, loudest };
            }
            else
            {
                const double share = p.linkAmount * 0.5;
                reduction = reduction * (1.0 - share) + share * loudest;
            }
        }

        const Pair w = smoothReduction<Mono> (reduction, e.releaseCoeff, ac, e.releaseEnvelopeDb, e.attackEnvelopeDb);
        const Pair exponent = select (lessThan (-w, splat (e.floorDb)), splat (e.floorDb), -w);
        Pair gain = exponential (exponent / 20.0 * ln10f);

        // Only an expander (ratio below 1) may raise the level.
        if (p.ratio >= 1.0)
            gain = select (lessEqual (splat (1.0), gain), splat (1.0), gain);

        store<Mono> (e.previousTargetDb, target);

        // -(log10(1) * 20) is -0; keep that sign when the log is skipped.
        e.currentGainReductionDb = gain[0] == 1.0 ? -0.0 : -(sorvane::fastmath::fastLog (gain[0]) * decibelsPerNeper);

        const Pair out = (gain * p.outputGain) * gained;
        out0 = out[0];
        out1 = out[1];
    }

    template <bool Mono>
    __attribute__ ((always_inline)) inline void limitFrame (CompressorEngine& e, double L, double R, double* outL, double* outR, double sampleRate) noexcept
    {
        refreshLimiterCoefficients (e, sampleRate);

        const double in0 = guard (L);
        const Pair in { in0, Mono ? in0 : guard (R) };
        const Pair magnitude = absolute (in);

        Pair reduction { 0.0, 0.0 };

        if (either (lessEqual (splat (limiterQuietMagnitude), magnitude)))
        {
            // Zero lanes read -160 dB: far below the knee, no reduction, like the quiet ones.
            const Mask audible = notEqual (magnitude, splat (0.0));
            const Pair logOfMagnitude = sorvane::fastmath::logPositiveNormal (select (audible, magnitude, Pair { 1.0, 1.0 }));
            const Pair level = select (audible, logOfMagnitude * decibelsPerNeper, splat (silenceDb));

            const Pair over = level + 0.1;
            const Mask below = lessThan (2.0 * over, splat (-0.01));
            const Mask inKnee = lessEqual (2.0 * absolute (over), splat (0.01));
            const Pair kneeTarget = level - 0.99 * (over + 0.005) * (over + 0.005) / 0.02;
            const Pair aboveTarget = over / 100.0 - 0.1;
            reduction = level - select (below, level, guard (select (inKnee, kneeTarget, aboveTarget)));
        }

        if (! Mono)
        {
            const double loudest = linkedMaximum (reduction[0], reduction[1]);
            reduction = Pair { loudest, loudest };
        }

        const Pair w = smoothReduction<Mono> (reduction, e.limiterReleaseCoeff, e.limiterAttackCoeff,
                                              e.limiterReleaseEnvelopeDb, e.limiterAttackEnvelopeDb);

        const Pair out = exponential (-w / 20.0 * ln10f) * in;

        *outL = out[0];

        if (! Mono)
            *outR = out[1];
    }

    struct FrameSettings
    {
        CompressorSettings compressor;
        double wide, wet;
        bool limit, hpEnable, midSide;
    };
}
