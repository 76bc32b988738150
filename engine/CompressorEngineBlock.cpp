// The block path: the same per-frame operations as processSample, scheduled
// stage by stage over a run of frames. Within a frame everything hangs on one
// long chain of dependent operations; split into stages, only the filters, the
// running sum and the two smoothing recursions carry anything from one frame to
// the next, and everything in between is independent from frame to frame, so
// the processor can work on several frames at once. Every value is computed by
// the same operations in the same order as in the frame path, so the results
// are the same bits.

#include "CompressorEngine.h"
#include "FrameKernels.h"
#include "BlockScratch.h"

namespace
{
    using Scratch = CompressorEngine::BlockScratch;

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

    /** Everything a run needs besides the engine's own state. */
    struct BlockSettings
    {
        FrameSettings frame;
        double linkAmount;
        double slowAttackCoeff;
        bool haveSlowAttackCoeff;
    };

    //==============================================================================
    /** Input cleaning, mid/side encoding, band split, width and the high-pass band:
        the four filter sections run side by side, each one a short recursion. */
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

        SectionPair lo1 (e, 0), lo2 (e, 1), hi1 (e, 2), hi2 (e, 3);

        const double widthFactor = p.wide * 0.5 + 0.5;
        const double mw = widthFactor * widthScale + widthOffset;

        for (int i = 0; i < n; ++i)
        {
            const double inL = cleanInput (L[i]);
            const double inR = cleanInput (R[i]);

            double a = inL, b = inR;

            if (p.midSide)
            {
                a = (inL + inR) * 0.5;
                b = (inR - inL) * 0.5;
            }

            const Pair low = lo2.run (lo1.run (guard (Pair { a, b })));
            const double loA = low[0], loB = low[1];
            const double hiA = a - loA;
            const double hiB = b - loB;

            double pp, qq;

            if (p.midSide)
            {
                pp = a;
                qq = (widthFactor + 0.5) * b;
            }
            else
            {
                const double m = (hiB + hiA) * 0.5;
                const double d = hiB - hiA;
                pp = ((m - d) * mw + m * (1.0 - mw)) + loA;
                qq = ((d + m) * mw + m * (1.0 - mw)) + loB;
            }

            const Pair high = hi2.run (hi1.run (guard (Pair { pp, qq })));

            const double in0 = p.hpEnable ? pp - high[0] : pp;
            const double in1 = p.hpEnable ? qq - high[1] : qq;

            s.dry[i] = Pair { a, b };
            s.highBand[i] = high;
            s.gained[i] = Pair { in0, in1 } * inputGain;
        }

        lo1.save (e, 0);
        lo2.save (e, 1);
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
        double sum0 = e.rmsSumOfSquares[0], sum1 = e.rmsSumOfSquares[1];
        double oldest0 = e.rmsOldest[0], oldest1 = e.rmsOldest[1];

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

            const double gated0 = std::fabs (detector[0]) < rmsGate ? 0.0 : detector[0];
            oldest0 = ring0[index];
            ring0[index] = gated0;
            sum0 = (gated0 * gated0 - oldest0 * oldest0) + sum0;

            if (! Mono)
            {
                const double gated1 = std::fabs (detector[1]) < rmsGate ? 0.0 : detector[1];
                oldest1 = ring1[index];
                ring1[index] = gated1;
                sum1 = (gated1 * gated1 - oldest1 * oldest1) + sum1;
            }

            s.detector[i] = detector;
            s.level[i] = Pair { sum0, Mono ? sum0 : sum1 };
        }

        e.rmsWriteIndex = index;
        e.rmsSumOfSquares[0] = sum0;
        e.rmsOldest[0] = oldest0;

        if (! Mono)
        {
            e.rmsSumOfSquares[1] = sum1;
            e.rmsOldest[1] = oldest1;
        }
    }

    /** Levels, the gain computer, the slow-attack test and the link: nothing here is
        carried from frame to frame except the previous target, which is an input. */
    template <bool Mono>
    void gainComputerStage (CompressorEngine& e, int n, BlockSettings& b, Scratch& s) noexcept
    {
        const CompressorSettings& p = b.frame.compressor;

        const double kneeWidth = p.kneeDb + 0.01;
        const double halfKnee = kneeWidth * 0.5;
        const double twiceKnee = 2.0 * kneeWidth;
        const double kneeSlope = 1.0 / p.ratio - 1.0;
        const double threshold = guard (p.thresholdDb);
        const bool peakOnly = p.rmsBlend == 0.0;

        Pair previous = load (e.previousTargetDb);
        bool anySlow = false;

        // Levels first: a short loop body lets the processor keep several frames' logarithms in flight.
        if (! peakOnly)
            for (int i = 0; i < n; ++i)
                s.level[i] = rmsOf (e, s.level[i]);

        for (int i = 0; i < n; ++i)
        {
            const Pair detector = s.detector[i];
            const Pair rms = peakOnly ? Pair { 0.0, 0.0 } : s.level[i];

            const Pair blended = absolute (detector) * (1.0 - p.rmsBlend) + rms * p.rmsBlend;
            const Mask audible = notEqual (detector, splat (0.0)) & lessEqual (splat (DBL_MIN), blended)
                               & lessEqual (blended, splat (DBL_MAX));
            const Pair logOfBlend = sorvane::fastmath::logPositiveNormal (select (audible, blended, Pair { 1.0, 1.0 }));
            s.level[i] = select (audible, logOfBlend * decibelsPerNeper, splat (silenceDb));
        }

        for (int i = 0; i < n; ++i)
        {
            const Pair level = s.level[i];

            const Pair over = level - threshold;
            const Pair distance = 2.0 * absolute (over);
            const Mask below = lessThan (2.0 * over, splat (-kneeWidth));
            const Mask inKnee = lessEqual (distance, splat (kneeWidth));
            // The knee and above-knee targets each need a division but a lane only ever uses
            // one of them: one division with the operands of the lane's region gives both.
            const Pair kneeNumerator = kneeSlope * (over + halfKnee) * (over + halfKnee);
            const Pair quotient = select (inKnee, kneeNumerator, over) / select (inKnee, splat (twiceKnee), splat (p.ratio));
            const Pair kneeTarget = level + quotient;
            const Pair aboveTarget = quotient + threshold;
            const Pair target = select (below, level, guard (select (inKnee, kneeTarget, aboveTarget)));

            const Mask slow = andNot (lessThan (target, previous), inKnee & lessEqual (distance, splat (1.8)));
            const bool slowAttack = Mono ? (sorvane::fastmath::laneBits (slow) & 1) != 0 : either (slow);

            // Whether a frame asks for slow attack follows the signal, so it is not branched on.
            s.slowAttack[i] = static_cast<uint8_t> (slowAttack);
            anySlow |= slowAttack;

            // In mono only channel 0's target is kept; channel 1 keeps comparing with its stored one.
            previous = Mono ? Pair { target[0], previous[1] } : target;

            Pair reduction = level - target;

            if (! Mono && b.linkAmount != 0.0)
            {
                const double loudest = linkedMaximum (reduction[0], reduction[1]);

                if (b.linkAmount == 2.0)
                {
                    reduction = Pair { loudest, loudest };
                }
                else
                {
                    const double share = b.linkAmount * 0.5;
                    reduction = reduction * (1.0 - share) + share * loudest;
                }
            }

            s.level[i] = reduction;
        }

        store<Mono> (e.previousTargetDb, previous);

        if (anySlow && ! b.haveSlowAttackCoeff)
        {
            b.slowAttackCoeff = std::exp (-1000.0 / ((p.attackMs + p.attackMs) * p.sampleRate));
            b.haveSlowAttackCoeff = true;
        }

        s.attackChoice[0] = e.attackCoeff;
        s.attackChoice[1] = b.slowAttackCoeff;
    }

    /** Release and attack stages over a run: the recursion that cannot be split.
        Each frame's attack coefficient is choices[choice[i]], or choices[0] for all when
        choice is null. In
        mono channel 1 is computed from its stored state on every frame but never kept,
        exactly as the frame path does. */
    template <bool Mono>
    void smoothingStage (Pair* values, const uint8_t* choice, const double* choices, double rc, int n,
                         double (&releaseState)[2], double (&attackState)[2]) noexcept
    {
        Pair release = load (releaseState);
        Pair attacked = load (attackState);

        for (int i = 0; i < n; ++i)
        {
            const double ac = choices[choice != nullptr ? choice[i] : 0];
            const Pair gr = values[i];

            const Pair u = maximum (gr, (1.0 - rc) * gr + rc * guard (release));
            const Pair w = guard ((1.0 - ac) * u + ac * guard (attacked));
            const Pair keptRelease = guard (u);

            release = Mono ? Pair { keptRelease[0], release[1] } : keptRelease;
            attacked = Mono ? Pair { w[0], attacked[1] } : w;
            values[i] = w;
        }

        store<Mono> (releaseState, release);
        store<Mono> (attackState, attacked);
    }

    /** Gains, output gain, the bypassed high band, the dry/wet mix and mid/side decoding. */
    template <bool Mono>
    double mixStage (CompressorEngine& e, int n, const FrameSettings& p, Scratch& s) noexcept
    {
        const double floor = e.floorDb;
        const double outputGain = p.compressor.outputGain;
        const double wet = p.wet;
        const bool unityCeiling = p.compressor.ratio >= 1.0;
        double lastGain = 1.0;

        for (int i = 0; i < n; ++i)
        {
            const Pair w = s.level[i];
            const Pair exponent = select (lessThan (-w, splat (floor)), splat (floor), -w);
            Pair gain = exponential (exponent / 20.0 * ln10f);

            if (unityCeiling)
                gain = select (lessEqual (splat (1.0), gain), splat (1.0), gain);

            s.level[i] = gain;
        }

        lastGain = s.level[n - 1][0];

        for (int i = 0; i < n; ++i)
        {
            const Pair gain = s.level[i];
            const Pair out = (gain * outputGain) * s.gained[i];
            double c0 = out[0], c1 = out[1];

            const Pair high = s.highBand[i];
            const Pair dry = s.dry[i];

            if (p.hpEnable)
            {
                c0 = c0 + high[0] * outputGain;

                if (! Mono)
                    c1 = c1 + high[1] * outputGain;
            }

            double o0 = (1.0 - wet) * dry[0] + c0 * wet;
            double o1 = 0.0;

            if (! Mono)
            {
                o1 = (1.0 - wet) * dry[1] + c1 * wet;

                if (p.midSide)
                {
                    const double decoded0 = o0 - o1;
                    const double decoded1 = o1 + o0;
                    o0 = decoded0;
                    o1 = decoded1;
                }
            }

            s.mixed[i] = Pair { o0, o1 };
        }

        return lastGain;
    }

    /** The limiter's levels and targets, then its smoothing, then its gains. */
    template <bool Mono>
    void limiterStage (CompressorEngine& e, double* outL, double* outR, int n, Scratch& s) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double in0 = guard (s.mixed[i][0]);
            const Pair in { in0, Mono ? in0 : guard (s.mixed[i][1]) };
            const Pair magnitude = absolute (in);

            Pair reduction { 0.0, 0.0 };

            if (either (lessEqual (splat (limiterQuietMagnitude), magnitude)))
            {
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

            s.limiterIn[i] = in;
            s.limiterLevel[i] = reduction;
        }

        smoothingStage<Mono> (s.limiterLevel, nullptr, &e.limiterAttackCoeff, e.limiterReleaseCoeff, n,
                              e.limiterReleaseEnvelopeDb, e.limiterAttackEnvelopeDb);

        for (int i = 0; i < n; ++i)
        {
            const Pair out = exponential (-s.limiterLevel[i] / 20.0 * ln10f) * s.limiterIn[i];
            outL[i] = out[0];

            if (! Mono)
                outR[i] = out[1];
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
        const bool rateChanged = c.sampleRate != e.cachedSampleRate;
        e.cachedSampleRate = c.sampleRate;

        if (c.attackMs != e.cachedAttackMs || rateChanged)
            e.attackCoeff = smoothingCoefficient (c.sampleRate, c.attackMs);

        e.cachedAttackMs = c.attackMs;

        if (c.releaseMs != e.cachedReleaseMs || rateChanged)
            e.releaseCoeff = smoothingCoefficient (c.sampleRate, c.releaseMs);

        e.cachedReleaseMs = c.releaseMs;

        if (p.limit)
        {
            if (c.sampleRate != e.limiterCachedSampleRate)
            {
                e.limiterAttackCoeff = smoothingCoefficient (c.sampleRate, 0.001);
                e.limiterReleaseCoeff = smoothingCoefficient (c.sampleRate, 50.0);
            }

            e.limiterCachedSampleRate = c.sampleRate;
        }
    }

    template <bool Mono>
    void processRuns (CompressorEngine& e, const double* L, const double* R, const double* scL, const double* scR,
                      double* outL, double* outR, int numFrames, BlockSettings& b) noexcept
    {
        Scratch& s = *e.blockScratch;
        const FrameSettings& p = b.frame;
        double lastGain = 1.0;

        for (int start = 0; start < numFrames; start += Scratch::runFrames)
        {
            const int n = std::min (Scratch::runFrames, numFrames - start);

            filterStage<Mono> (e, L + start, R + start, n, p, s);
            detectorStage<Mono> (e, scL + start, scR + start, n, p, s);
            gainComputerStage<Mono> (e, n, b, s);
            smoothingStage<Mono> (s.level, s.slowAttack, s.attackChoice, e.releaseCoeff, n, e.releaseEnvelopeDb, e.attackEnvelopeDb);
            lastGain = mixStage<Mono> (e, n, p, s);

            if (p.limit)
                limiterStage<Mono> (e, outL + start, outR + start, n, s);
            else
                writeStage<Mono> (outL + start, outR + start, n, s);
        }

        // Only the last frame's reduction is ever read, so only its logarithm is taken.
        e.currentGainReductionDb = lastGain == 1.0 ? -0.0 : -(sorvane::fastmath::fastLog (lastGain) * decibelsPerNeper);
        e.reportedGainReductionDb = guard (e.currentGainReductionDb);
    }
}

//==============================================================================
void CompressorEngine::processBlock (const double* L, const double* R, const double* scL, const double* scR,
                                     double* outL, double* outR, int numFrames,
                                     double sampleRate, double inputGain, double outputGain,
                                     double ratio, double thresholdDb, double attackMs, double releaseMs,
                                     double rmsBlend, double wide, double wet, double kneeDb, double floorDbArg,
                                     bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide)
{
    if (numFrames <= 0)
        return;

    // A single frame gains nothing from staging; the frame path is the reference.
    if (numFrames == 1 || blockScratch == nullptr)
    {
        for (int i = 0; i < numFrames; ++i)
            processSample (L[i], R[i], scL[i], scR[i], outL + i, outR + i, sampleRate, inputGain, outputGain,
                           ratio, thresholdDb, attackMs, releaseMs, rmsBlend, wide, wet, kneeDb, floorDbArg,
                           mono, sideChain, limit, hpEnable, midSide);
        return;
    }

    floorDb = floorDbArg;
    stereoLink = (! mono && midSide) ? 0.5 : 2.0;

    BlockSettings settings { { { rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio,
                                 attackMs, releaseMs, kneeDb, stereoLink, sideChain },
                               wide, wet, limit, hpEnable, midSide },
                             stereoLink, 0.0, false };

    refreshCoefficients (*this, settings.frame);

    if (mono)
        processRuns<true> (*this, L, R, scL, scR, outL, outR, numFrames, settings);
    else
        processRuns<false> (*this, L, R, scL, scR, outL, outR, numFrames, settings);
}
