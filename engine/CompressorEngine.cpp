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
    const int i = channel * numFilterSlots + filter;
    const auto& k = biquadCoefficients;
    auto& s = biquadState;

    const double in = guard (x);
    const double y = guard (((k.b1[i] * s.x1[i] + k.b0[i] * in) + k.b2[i] * s.x2[i])
                            - k.a1[i] * s.y1[i] - k.a2[i] * s.y2[i]);

    s.x2[i] = s.x1[i];
    s.y2[i] = s.y1[i];
    s.x1[i] = in;
    s.y1[i] = y;
    return y;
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
    double* slot = rmsRing[channel] + rmsWriteIndex;
    const double gated = std::fabs (detectorSample) < rmsGate ? 0.0 : detectorSample;

    rmsOldest[channel] = *slot;
    *slot = gated;
    return gated;
}

double CompressorEngine::updateRms (int channel, double gatedSample)
{
    const double oldest = rmsOldest[channel];
    const double sum = (gatedSample * gatedSample - oldest * oldest) + rmsSumOfSquares[channel];
    rmsSumOfSquares[channel] = sum;

    // Rounding drift can take the running sum slightly below zero.
    return std::sqrt (std::fabs (sum) / static_cast<double> (rmsLength));
}

void CompressorEngine::processCompressor (double L, double R, double scL, double scR, double rmsBlend,
                                          double* outL, double* outR,
                                          double sampleRate, double inputGain, double outputGain,
                                          double thresholdDb, double ratio, double attackMs, double releaseMs,
                                          double kneeDb, double linkAmount, bool mono, bool sideChain)
{
    const int channels = mono ? 1 : 2;

    const bool rateChanged = sampleRate != cachedSampleRate;
    cachedSampleRate = sampleRate;

    if (attackMs != cachedAttackMs || rateChanged)
        attackCoeff = smoothingCoefficient (sampleRate, attackMs);

    cachedAttackMs = attackMs;

    if (releaseMs != cachedReleaseMs || rateChanged)
        releaseCoeff = smoothingCoefficient (sampleRate, releaseMs);

    cachedReleaseMs = releaseMs;

    const double kneeWidth = kneeDb + 0.01;
    const double halfKnee = kneeWidth / 2.0;
    const double twiceKnee = 2.0 * kneeWidth;
    const double kneeSlope = 1.0 / ratio - 1.0;

    const double gained[2] = { L * inputGain, mono ? 0.0 : R * inputGain };
    const double threshold = guard (thresholdDb);

    // Side-chain samples get the same cleaning as the main inputs: one NaN in the
    // running sum would otherwise poison the detector until the next prepare().
    double detector[2];

    if (sideChain)
    {
        detector[0] = cleanInput (scL);
        detector[1] = cleanInput (scR);
    }
    else
    {
        detector[0] = gained[0];
        detector[1] = gained[1];
    }

    if (++rmsWriteIndex >= rmsLength)
        rmsWriteIndex = 0;

    double target[2], reduction[2];
    bool slowAttack = false;

    for (int c = 0; c < channels; ++c)
    {
        const double d = detector[c];
        const double rms = updateRms (c, pushRmsSample (c, d));

        // A blend that is not a positive normal number (e.g. a sub-gate sample read
        // against an empty window) is silence, not the 0 dB a guarded -inf would be.
        double lvl = silenceDb;

        if (d != 0.0)
        {
            const double blended = std::fabs (d) * (1.0 - rmsBlend) + rms * rmsBlend;

            if (blended > 0.0 && isNormal (blended))
                lvl = guard (decibelsOf (blended));
        }

        const double over = lvl - threshold;
        double y;

        if (2.0 * over < -kneeWidth)
            y = lvl;
        else if (2.0 * std::fabs (over) <= kneeWidth)
            y = guard (lvl + kneeSlope * (over + halfKnee) * (over + halfKnee) / twiceKnee);
        else
            y = guard (over / ratio + threshold);

        // Creeping up on the threshold from inside the knee is smoothed twice as
        // slowly, so the knee does not chatter on signals hovering around it.
        if (2.0 * std::fabs (over) <= kneeWidth && 2.0 * std::fabs (over) <= 1.8
            && ! (y < previousTargetDb[c]))
            slowAttack = true;

        target[c] = y;
        reduction[c] = lvl - y;
    }

    const double ac = slowAttack ? std::exp (-1000.0 / ((attackMs + attackMs) * sampleRate))
                                 : attackCoeff;
    const double rc = releaseCoeff;

    if (! mono && linkAmount != 0.0)
    {
        const double loudest = linkedMaximum (reduction[0], reduction[1]);

        if (linkAmount == 2.0)
        {
            reduction[0] = loudest;
            reduction[1] = loudest;
        }
        else
        {
            const double p = linkAmount * 0.5;
            reduction[0] = reduction[0] * (1.0 - p) + p * loudest;
            reduction[1] = reduction[1] * (1.0 - p) + p * loudest;
        }
    }

    double gain[2];

    for (int c = 0; c < channels; ++c)
    {
        const double released = guard (releaseEnvelopeDb[c]);
        const double attacked = guard (attackEnvelopeDb[c]);

        const double gr = reduction[c];
        const double u = std::max (gr, (1.0 - rc) * gr + rc * released);
        const double w = guard ((1.0 - ac) * u + ac * attacked);

        const double exponent = floorDb > -w ? floorDb : -w;
        double g = expOrOne (exponent / 20.0 * ln10f);

        // Only an expander (ratio below 1) may raise the level.
        if (g >= 1.0 && ratio >= 1.0)
            g = 1.0;

        gain[c] = g;
        releaseEnvelopeDb[c] = guard (u);
        attackEnvelopeDb[c] = w;
        previousTargetDb[c] = target[c];
    }

    // log10(1) * 20 * -1 is -0; keep that sign when the log is skipped.
    currentGainReductionDb = gain[0] == 1.0 ? -0.0 : std::log10 (gain[0]) * 20.0 * (-1.0);

    *outL = (gain[0] * outputGain) * gained[0];

    if (! mono)
        *outR = (gain[1] * outputGain) * gained[1];

}

//==============================================================================
void CompressorEngine::processLimiter (double L, double R, double* outL, double* outR, double sampleRate, bool mono)
{
    if (sampleRate != limiterCachedSampleRate)
    {
        limiterAttackCoeff = smoothingCoefficient (sampleRate, 0.001);
        limiterReleaseCoeff = smoothingCoefficient (sampleRate, 50.0);
    }

    limiterCachedSampleRate = sampleRate;

    const int channels = mono ? 1 : 2;
    const double in[2] = { guard (L), mono ? 0.0 : guard (R) };
    double reduction[2];

    for (int c = 0; c < channels; ++c)
    {
        const double x = in[c];

        if (std::fabs (x) < limiterQuietMagnitude)
        {
            reduction[c] = 0.0;
            continue;
        }

        const double lvl = guard (decibelsOf (std::fabs (x)));
        const double over = lvl + 0.1;
        double y;

        if (2.0 * over < -0.01)
            y = lvl;
        else if (2.0 * std::fabs (over) <= 0.01)
            y = guard (lvl - 0.99 * (over + 0.005) * (over + 0.005) / 0.02);
        else
            y = guard (over / 100.0 - 0.1);

        reduction[c] = lvl - y;
    }

    if (! mono)
    {
        const double loudest = linkedMaximum (reduction[0], reduction[1]);
        reduction[0] = loudest;
        reduction[1] = loudest;
    }

    const double rc = limiterReleaseCoeff;
    const double ac = limiterAttackCoeff;
    double gain[2];

    for (int c = 0; c < channels; ++c)
    {
        const double released = guard (limiterReleaseEnvelopeDb[c]);
        const double attacked = guard (limiterAttackEnvelopeDb[c]);

        const double gr = reduction[c];
        const double u = std::max (gr, (1.0 - rc) * gr + rc * released);
        const double w = guard ((1.0 - ac) * u + ac * attacked);

        gain[c] = expOrOne (-w / 20.0 * ln10f);
        limiterReleaseEnvelopeDb[c] = guard (u);
        limiterAttackEnvelopeDb[c] = w;
    }

    *outL = gain[0] * in[0];

    if (! mono)
        *outR = gain[1] * in[1];
}

//==============================================================================
void CompressorEngine::processSample (double L, double R, double scL, double scR,
                                      double* outL, double* outR,
                                      double sampleRate, double inputGain, double outputGain,
                                      double ratio, double thresholdDb, double attackMs, double releaseMs,
                                      double rmsBlend, double wide, double wet, double kneeDb, double floorDbArg,
                                      bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide)
{
    floorDb = floorDbArg;

    const double inL = cleanInput (L);
    const double inR = cleanInput (R);

    stereoLink = 2.0;
    const double widthFactor = wide * 0.5 + 0.5;

    double out0, out1, dry0, dry1;

    if (mono)
    {
        const double h0 = processBiquad (3, 0, processBiquad (2, 0, inL));
        const double in0 = hpEnable ? inL - h0 : inL;

        double c0, unused;
        processCompressor (in0, in0, scL, scR, rmsBlend, &c0, &unused, sampleRate, inputGain, outputGain,
                           thresholdDb, ratio, attackMs, releaseMs, kneeDb, stereoLink, true, sideChain);

        if (hpEnable)
            c0 = c0 + h0 * outputGain;

        dry0 = inL;
        dry1 = inL;
        out0 = c0;
        out1 = c0;
    }
    else
    {
        double a = inL, b = inR;

        if (midSide)
        {
            stereoLink = 0.5;
            a = (inL + inR) * 0.5;
            b = (inR - inL) * 0.5;
        }

        // The split runs under mid/side too, so switching it off resumes from settled filters.
        const double loA = processBiquad (1, 0, processBiquad (0, 0, a));
        const double loB = processBiquad (1, 1, processBiquad (0, 1, b));
        const double hiA = a - loA;
        const double hiB = b - loB;

        double p, q;

        if (midSide)
        {
            p = a;
            q = (widthFactor + 0.5) * b;
        }
        else
        {
            const double mw = widthFactor * widthScale + widthOffset;
            const double m = (hiB + hiA) * 0.5;
            const double d = hiB - hiA;
            p = ((m - d) * mw + m * (1.0 - mw)) + loA;
            q = ((d + m) * mw + m * (1.0 - mw)) + loB;
        }

        // The high-pass pair runs even while unused, so enabling it mid-stream finds it settled.
        const double hP = processBiquad (3, 0, processBiquad (2, 0, p));
        const double hQ = processBiquad (3, 1, processBiquad (2, 1, q));

        const double in0 = hpEnable ? p - hP : p;
        const double in1 = hpEnable ? q - hQ : q;

        double c0, c1;
        processCompressor (in0, in1, scL, scR, rmsBlend, &c0, &c1, sampleRate, inputGain, outputGain,
                           thresholdDb, ratio, attackMs, releaseMs, kneeDb, stereoLink, false, sideChain);

        if (hpEnable)
        {
            c0 = c0 + hP * outputGain;
            c1 = c1 + hQ * outputGain;
        }

        dry0 = a;
        dry1 = b;
        out0 = c0;
        out1 = c1;
    }

    double o0 = (1.0 - wet) * dry0 + out0 * wet;
    double o1 = (1.0 - wet) * dry1 + out1 * wet;

    if (midSide && ! mono)
    {
        const double decoded0 = o0 - o1;
        const double decoded1 = o1 + o0;
        o0 = decoded0;
        o1 = decoded1;
    }

    if (limit)
    {
        processLimiter (o0, o1, outL, outR, sampleRate, mono);
    }
    else
    {
        *outL = o0;

        if (! mono)
            *outR = o1;
    }

    reportedGainReductionDb = guard (currentGainReductionDb);
}
