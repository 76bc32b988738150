#include "CompressorEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    constexpr int numFilterSlots = 8;

    // 10^(dB/20) is evaluated as exp(dB/20 * ln 10) with ln 10 rounded to single
    // precision; the rounding shifts results at float resolution, so it must stay.
    constexpr double ln10f = static_cast<double> (2.302585093f);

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

    inline double smoothingCoefficient (double sampleRate, double timeMs) noexcept
    {
        return std::exp (-1000.0 / (sampleRate * timeMs));
    }

    /** exp(x) with the common case of a zero exponent (no reduction held) short-circuited; exp(±0) is exactly 1. */
    inline double expOrOne (double x) noexcept
    {
        return x == 0.0 ? 1.0 : std::exp (x);
    }

    inline double decibelsOf (double magnitude) noexcept
    {
        return 20.0 * std::log10 (magnitude);
    }

    /** -20 log10(gain), the reduction that a gain stands for. */
    inline double reductionDbOf (double gain) noexcept
    {
        return std::log10 (gain) * 20.0 * (-1.0);
    }

    //==============================================================================
    // The processing path lives in free functions of this file so that it inlines
    // into the per-frame entry (public members of a shared library may be
    // interposed, which stops the compiler from inlining them) and so that mono and
    // stereo each get a branch-free straight path.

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

    /** Two cascaded sections; the first one's output is guarded already. */
    inline double runPair (CompressorEngine& e, int channel, int firstSlot, double x) noexcept
    {
        const int i = channel * numFilterSlots + firstSlot;
        return runSection (e, i + 1, runSection (e, i, guard (x)));
    }

    inline double pushRms (CompressorEngine& e, int channel, double detectorSample) noexcept
    {
        double* slot = e.rmsRing[channel] + e.rmsWriteIndex;
        const double gated = std::fabs (detectorSample) < rmsGate ? 0.0 : detectorSample;

        e.rmsOldest[channel] = *slot;
        *slot = gated;
        return gated;
    }

    inline double rmsAfterPush (CompressorEngine& e, int channel, double gatedSample) noexcept
    {
        const double oldest = e.rmsOldest[channel];
        const double sum = (gatedSample * gatedSample - oldest * oldest) + e.rmsSumOfSquares[channel];
        e.rmsSumOfSquares[channel] = sum;

        // Rounding drift can take the running sum slightly below zero.
        return std::sqrt (std::fabs (sum) / static_cast<double> (e.rmsLength));
    }

    /** Release stage (instant rise, smoothed fall) followed by the attack stage; returns the attack output. */
    inline double smoothReduction (double gr, double rc, double ac, double& releaseState, double& attackState) noexcept
    {
        const double released = guard (releaseState);
        const double attacked = guard (attackState);

        const double u = std::max (gr, (1.0 - rc) * gr + rc * released);
        const double w = guard ((1.0 - ac) * u + ac * attacked);

        releaseState = guard (u);
        attackState = w;
        return w;
    }

    struct CompressorSettings
    {
        double rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio, attackMs, releaseMs, kneeDb, linkAmount;
        bool sideChain;
    };

    template <bool Mono>
    void compressFrame (CompressorEngine& e, double L, double R, double scL, double scR,
                        const CompressorSettings& p, double& out0, double& out1) noexcept
    {
        constexpr int channels = Mono ? 1 : 2;

        const bool rateChanged = p.sampleRate != e.cachedSampleRate;
        e.cachedSampleRate = p.sampleRate;

        if (p.attackMs != e.cachedAttackMs || rateChanged)
            e.attackCoeff = smoothingCoefficient (p.sampleRate, p.attackMs);

        e.cachedAttackMs = p.attackMs;

        if (p.releaseMs != e.cachedReleaseMs || rateChanged)
            e.releaseCoeff = smoothingCoefficient (p.sampleRate, p.releaseMs);

        e.cachedReleaseMs = p.releaseMs;

        const double kneeWidth = p.kneeDb + 0.01;
        const double halfKnee = kneeWidth / 2.0;
        const double twiceKnee = 2.0 * kneeWidth;
        const double kneeSlope = 1.0 / p.ratio - 1.0;

        const double gained[2] = { L * p.inputGain, Mono ? 0.0 : R * p.inputGain };
        const double threshold = guard (p.thresholdDb);

        // Side-chain samples get the same cleaning as the main inputs: one NaN in the
        // running sum would otherwise poison the detector until the next prepare().
        double detector[2] = { gained[0], gained[1] };

        if (p.sideChain)
        {
            detector[0] = cleanInput (scL);
            detector[1] = Mono ? 0.0 : cleanInput (scR);
        }

        if (++e.rmsWriteIndex >= e.rmsLength)
            e.rmsWriteIndex = 0;

        double target[2], reduction[2];
        bool slowAttack = false;

        for (int c = 0; c < channels; ++c)
        {
            const double d = detector[c];
            const double rms = rmsAfterPush (e, c, pushRms (e, c, d));

            // A blend that is not a positive normal number (e.g. a sub-gate sample read
            // against an empty window) is silence, not the 0 dB a guarded -inf would be.
            double level = silenceDb;

            if (d != 0.0)
            {
                const double blended = std::fabs (d) * (1.0 - p.rmsBlend) + rms * p.rmsBlend;

                if (blended > 0.0 && isNormal (blended))
                    level = guard (decibelsOf (blended));
            }

            const double over = level - threshold;
            const double distance = 2.0 * std::fabs (over);
            const bool inKnee = distance <= kneeWidth;
            double y;

            if (2.0 * over < -kneeWidth)
                y = level;
            else if (inKnee)
                y = guard (level + kneeSlope * (over + halfKnee) * (over + halfKnee) / twiceKnee);
            else
                y = guard (over / p.ratio + threshold);

            // Creeping up on the threshold from inside the knee is smoothed twice as
            // slowly, so the knee does not chatter on signals hovering around it.
            if (inKnee && distance <= 1.8 && ! (y < e.previousTargetDb[c]))
                slowAttack = true;

            target[c] = y;
            reduction[c] = level - y;
        }

        const double ac = slowAttack ? std::exp (-1000.0 / ((p.attackMs + p.attackMs) * p.sampleRate))
                                     : e.attackCoeff;
        const double rc = e.releaseCoeff;

        if (! Mono && p.linkAmount != 0.0)
        {
            const double loudest = linkedMaximum (reduction[0], reduction[1]);

            if (p.linkAmount == 2.0)
            {
                reduction[0] = loudest;
                reduction[1] = loudest;
            }
            else
            {
                const double share = p.linkAmount * 0.5;
                reduction[0] = reduction[0] * (1.0 - share) + share * loudest;
                reduction[1] = reduction[1] * (1.0 - share) + share * loudest;
            }
        }

        double gain[2];

        for (int c = 0; c < channels; ++c)
        {
            const double w = smoothReduction (reduction[c], rc, ac, e.releaseEnvelopeDb[c], e.attackEnvelopeDb[c]);
            const double exponent = e.floorDb > -w ? e.floorDb : -w;
            double g = expOrOne (exponent / 20.0 * ln10f);

            // Only an expander (ratio below 1) may raise the level.
            if (g >= 1.0 && p.ratio >= 1.0)
                g = 1.0;

            gain[c] = g;
            e.previousTargetDb[c] = target[c];
        }

        // log10(1) * 20 * -1 is -0; keep that sign when the log is skipped.
        e.currentGainReductionDb = gain[0] == 1.0 ? -0.0 : reductionDbOf (gain[0]);

        out0 = (gain[0] * p.outputGain) * gained[0];

        if (! Mono)
            out1 = (gain[1] * p.outputGain) * gained[1];
    }

    /** The limiter's reduction before smoothing for one guarded sample. */
    inline double limiterReduction (double x) noexcept
    {
        if (std::fabs (x) < limiterQuietMagnitude)
            return 0.0;

        const double level = guard (decibelsOf (std::fabs (x)));
        const double over = level + 0.1;
        double y;

        if (2.0 * over < -0.01)
            y = level;
        else if (2.0 * std::fabs (over) <= 0.01)
            y = guard (level - 0.99 * (over + 0.005) * (over + 0.005) / 0.02);
        else
            y = guard (over / 100.0 - 0.1);

        return level - y;
    }

    template <bool Mono>
    void limitFrame (CompressorEngine& e, double L, double R, double* outL, double* outR, double sampleRate) noexcept
    {
        if (sampleRate != e.limiterCachedSampleRate)
        {
            e.limiterAttackCoeff = smoothingCoefficient (sampleRate, 0.001);
            e.limiterReleaseCoeff = smoothingCoefficient (sampleRate, 50.0);
        }

        e.limiterCachedSampleRate = sampleRate;

        const double in0 = guard (L);
        const double in1 = Mono ? 0.0 : guard (R);

        double gr0 = limiterReduction (in0);
        double gr1 = 0.0;

        if (! Mono)
        {
            gr1 = limiterReduction (in1);
            gr0 = gr1 = linkedMaximum (gr0, gr1);
        }

        const double rc = e.limiterReleaseCoeff;
        const double ac = e.limiterAttackCoeff;

        const double w0 = smoothReduction (gr0, rc, ac, e.limiterReleaseEnvelopeDb[0], e.limiterAttackEnvelopeDb[0]);
        *outL = expOrOne (-w0 / 20.0 * ln10f) * in0;

        if (! Mono)
        {
            const double w1 = smoothReduction (gr1, rc, ac, e.limiterReleaseEnvelopeDb[1], e.limiterAttackEnvelopeDb[1]);
            *outR = expOrOne (-w1 / 20.0 * ln10f) * in1;
        }
    }

    struct FrameSettings
    {
        CompressorSettings compressor;
        double wide, wet;
        bool limit, hpEnable, midSide;
    };

    template <bool Mono>
    void processFrame (CompressorEngine& e, double L, double R, double scL, double scR,
                       double* outL, double* outR, FrameSettings& p) noexcept
    {
        const double inL = cleanInput (L);
        const double inR = cleanInput (R);

        e.stereoLink = 2.0;
        const double widthFactor = p.wide * 0.5 + 0.5;
        const double outputGain = p.compressor.outputGain;

        double o0, o1 = 0.0;

        if (Mono)
        {
            const double h0 = runPair (e, 0, 2, inL);
            const double in0 = p.hpEnable ? inL - h0 : inL;

            double c0, unused;
            p.compressor.linkAmount = e.stereoLink;
            compressFrame<true> (e, in0, in0, scL, scR, p.compressor, c0, unused);

            if (p.hpEnable)
                c0 = c0 + h0 * outputGain;

            o0 = (1.0 - p.wet) * inL + c0 * p.wet;
        }
        else
        {
            double a = inL, b = inR;

            if (p.midSide)
            {
                e.stereoLink = 0.5;
                a = (inL + inR) * 0.5;
                b = (inR - inL) * 0.5;
            }

            // The split runs under mid/side too, so switching it off resumes from settled filters.
            const double loA = runPair (e, 0, 0, a);
            const double loB = runPair (e, 1, 0, b);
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
                const double mw = widthFactor * widthScale + widthOffset;
                const double m = (hiB + hiA) * 0.5;
                const double d = hiB - hiA;
                pp = ((m - d) * mw + m * (1.0 - mw)) + loA;
                qq = ((d + m) * mw + m * (1.0 - mw)) + loB;
            }

            // The high-pass pair runs even while unused, so enabling it mid-stream finds it settled.
            const double hP = runPair (e, 0, 2, pp);
            const double hQ = runPair (e, 1, 2, qq);

            const double in0 = p.hpEnable ? pp - hP : pp;
            const double in1 = p.hpEnable ? qq - hQ : qq;

            double c0, c1;
            p.compressor.linkAmount = e.stereoLink;
            compressFrame<false> (e, in0, in1, scL, scR, p.compressor, c0, c1);

            if (p.hpEnable)
            {
                c0 = c0 + hP * outputGain;
                c1 = c1 + hQ * outputGain;
            }

            o0 = (1.0 - p.wet) * a + c0 * p.wet;
            o1 = (1.0 - p.wet) * b + c1 * p.wet;

            if (p.midSide)
            {
                const double decoded0 = o0 - o1;
                const double decoded1 = o1 + o0;
                o0 = decoded0;
                o1 = decoded1;
            }
        }

        if (p.limit)
        {
            limitFrame<Mono> (e, o0, o1, outL, outR, p.compressor.sampleRate);
        }
        else
        {
            *outL = o0;

            if (! Mono)
                *outR = o1;
        }

        e.reportedGainReductionDb = guard (e.currentGainReductionDb);
    }
}

//==============================================================================
CompressorEngine::CompressorEngine()
    : floorDb (0.0),
      currentGainReductionDb (0.0),
      stereoLink (2.0),
      splitFrequencyHz (200.0),
      reportedGainReductionDb (0.0),
      attackEnvelopeDb(),
      releaseEnvelopeDb(),
      previousTargetDb(),
      limiterAttackEnvelopeDb(),
      limiterReleaseEnvelopeDb(),
      biquadCoefficients(),
      biquadState(),
      cachedAttackMs (0.0),
      cachedReleaseMs (0.0),
      attackCoeff (0.0),
      releaseCoeff (0.0),
      cachedSampleRate (0.0),
      limiterAttackCoeff (0.0),
      limiterReleaseCoeff (0.0),
      limiterCachedSampleRate (0.0),
      rmsWriteIndex (0),
      rmsRing { nullptr, nullptr },
      rmsOldest(),
      rmsSumOfSquares(),
      rmsLength (400)
{
}

CompressorEngine::~CompressorEngine()
{
    delete[] rmsRing[0];
    delete[] rmsRing[1];
}

void CompressorEngine::prepare()
{
    // A sample rate below 100 Hz yields a window of 0 samples; one sample is the
    // shortest window that still has an entry to write and a length to divide by.
    if (rmsLength < 1)
        rmsLength = 1;

    for (auto*& ring : rmsRing)
    {
        delete[] ring;
        ring = nullptr;
    }

    for (auto*& ring : rmsRing)
        ring = new double[static_cast<size_t> (rmsLength)];

    currentGainReductionDb = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        attackEnvelopeDb[c] = 0.0;
        releaseEnvelopeDb[c] = 0.0;
        previousTargetDb[c] = 0.0;
        limiterAttackEnvelopeDb[c] = 0.0;
        limiterReleaseEnvelopeDb[c] = 0.0;
    }

    biquadCoefficients = BiquadCoefficients();
    biquadState = BiquadState();

    rmsWriteIndex = 0;
    std::fill (rmsRing[0], rmsRing[0] + rmsLength, 0.0);
    std::fill (rmsRing[1], rmsRing[1] + rmsLength, 0.0);

    for (int c = 0; c < 2; ++c)
    {
        rmsOldest[c] = 0.0;
        rmsSumOfSquares[c] = 0.0;
    }

    cachedSampleRate = 0.0;
    releaseCoeff = 0.0;
    attackCoeff = 0.0;
    cachedReleaseMs = 0.0;
    cachedAttackMs = 0.0;
    limiterCachedSampleRate = 0.0;
    limiterReleaseCoeff = 0.0;
    limiterAttackCoeff = 0.0;
}

//==============================================================================
void CompressorEngine::setHighPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel)
{
    const double omega = freqHz * 6.283185307179586 / sampleRate;
    const double c = std::cos (omega);
    const double s = std::sin (omega);
    const double alpha = s / (q + q);
    const double k = 1.0 / (alpha + 1.0);

    const int i = channel * numFilterSlots + filter;
    biquadCoefficients.a1[i] = c * (-2.0) * k;
    biquadCoefficients.a2[i] = (1.0 - alpha) * k;

    const double b0 = (c + 1.0) * k * 0.5;
    biquadCoefficients.b0[i] = b0;
    biquadCoefficients.b1[i] = b0 * (-2.0);
    biquadCoefficients.b2[i] = b0;
}

void CompressorEngine::setLowPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel)
{
    const double omega = freqHz * 6.283185307179586 / sampleRate;
    const double c = std::cos (omega);
    const double s = std::sin (omega);
    const double alpha = s / (q + q);
    const double k = 1.0 / (alpha + 1.0);

    const int i = channel * numFilterSlots + filter;
    biquadCoefficients.a1[i] = c * (-2.0) * k;
    biquadCoefficients.a2[i] = (1.0 - alpha) * k;

    const double b0 = (1.0 - c) * k * 0.5;
    biquadCoefficients.b0[i] = b0;
    biquadCoefficients.b1[i] = b0 * 2.0;
    biquadCoefficients.b2[i] = b0;
}

double CompressorEngine::processBiquad (int filter, int channel, double x)
{
    return runSection (*this, channel * numFilterSlots + filter, guard (x));
}

void CompressorEngine::updateFilters (double sampleRate, bool mono, double hpHz)
{
    const int channels = mono ? 1 : 2;

    for (int channel = 0; channel < channels; ++channel)
    {
        setLowPassCoefficients (splitFrequencyHz, filterQ, sampleRate, 0, channel);
        setLowPassCoefficients (splitFrequencyHz, filterQ, sampleRate, 1, channel);
        setHighPassCoefficients (hpHz, filterQ, sampleRate, 2, channel);
        setHighPassCoefficients (hpHz, filterQ, sampleRate, 3, channel);
    }
}

double CompressorEngine::getGainReductionDb() const
{
    return reportedGainReductionDb;
}

//==============================================================================
double CompressorEngine::pushRmsSample (int channel, double detectorSample)
{
    return pushRms (*this, channel, detectorSample);
}

double CompressorEngine::updateRms (int channel, double gatedSample)
{
    return rmsAfterPush (*this, channel, gatedSample);
}

void CompressorEngine::processCompressor (double L, double R, double scL, double scR, double rmsBlend,
                                          double* outL, double* outR,
                                          double sampleRate, double inputGain, double outputGain,
                                          double thresholdDb, double ratio, double attackMs, double releaseMs,
                                          double kneeDb, double linkAmount, bool mono, bool sideChain)
{
    const CompressorSettings settings { rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio,
                                        attackMs, releaseMs, kneeDb, linkAmount, sideChain };

    if (mono)
    {
        double unused;
        compressFrame<true> (*this, L, R, scL, scR, settings, *outL, unused);
    }
    else
    {
        // Both results are computed before either is stored, so the outputs may alias.
        double out0, out1;
        compressFrame<false> (*this, L, R, scL, scR, settings, out0, out1);
        *outL = out0;
        *outR = out1;
    }
}

void CompressorEngine::processLimiter (double L, double R, double* outL, double* outR, double sampleRate, bool mono)
{
    if (mono)
        limitFrame<true> (*this, L, R, outL, outR, sampleRate);
    else
        limitFrame<false> (*this, L, R, outL, outR, sampleRate);
}

void CompressorEngine::processSample (double L, double R, double scL, double scR,
                                      double* outL, double* outR,
                                      double sampleRate, double inputGain, double outputGain,
                                      double ratio, double thresholdDb, double attackMs, double releaseMs,
                                      double rmsBlend, double wide, double wet, double kneeDb, double floorDbArg,
                                      bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide)
{
    floorDb = floorDbArg;

    FrameSettings settings { { rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio,
                               attackMs, releaseMs, kneeDb, stereoLink, sideChain },
                             wide, wet, limit, hpEnable, midSide };

    if (mono)
        processFrame<true> (*this, L, R, scL, scR, outL, outR, settings);
    else
        processFrame<false> (*this, L, R, scL, scR, outL, outR, settings);
}
