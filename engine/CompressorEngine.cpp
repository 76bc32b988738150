/*
 * Runs a per-sample stereo or mono compressor chain. Stereo frames can be mid/side encoded, split
 * into low and high bands with width applied to the highs, and passed around the compressor
 * through a high-pass band before a wet/dry mix and an optional limiter. The engine holds all
 * shared state: biquad coefficients and states in flat channel-major slots, envelopes, RMS rings
 * and the reported gain reduction. The constructor leaves the RMS rings null, so prepare must run
 * before any processing, and updateFilters must fill the coefficient slots before the filters
 * produce useful output.
 */
#include "CompressorEngine.h"
#include "FrameKernels.h"
#include "BlockScratch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    // One frame of the full chain; Mono selects the single-channel path at compile time, where R
    // and the right output are left untouched unless the limiter writes them.
    template <bool Mono>
    void processFrame (CompressorEngine& e, double L, double R, double scL, double scR,
                       double* outL, double* outR, FrameSettings& p) noexcept
    {
        const double inL = cleanInput (L);
        const double inR = cleanInput (R);

        // The link is reset to 2.0 every frame and lowered to 0.5 only under mid/side; this value,
        // not the one in the passed settings, is what the compressor receives.
        e.stereoLink = 2.0;
        // Maps wide 0 to 0.5 and wide 1 to 1.0.
        const double widthFactor = p.wide * 0.5 + 0.5;
        const double outputGain = p.compressor.outputGain;

        // Only o1 starts at zero; in mono it stays zero and is handed to the limiter as the unused
        // channel.
        double o0, o1 = 0.0;

        if (Mono)
        {
            // Slot 2 is where updateFilters places the high-pass coefficients, so h0 is the
            // high-passed input.
            const double h0 = runCascade (e, 2, inL);
            // With the high-pass on, the compressor sees only the complement of h0; h0 itself
            // skips compression and is added back below, scaled by the output gain.
            const double in0 = p.hpEnable ? inL - h0 : inL;

            double c0, unused;
            p.compressor.linkAmount = e.stereoLink;
            compressFrame<true> (e, in0, in0, scL, scR, p.compressor, c0, unused);

            if (p.hpEnable)
                c0 = c0 + h0 * outputGain;

            // wet 0 gives the clean input, wet 1 the processed signal.
            o0 = (1.0 - p.wet) * inL + c0 * p.wet;
        }
        else
        {
            double a = inL, b = inR;

            if (p.midSide)
            {
                e.stereoLink = 0.5;
                // Encoding: L = 1, R = 0 gives a = 0.5, b = -0.5.
                a = (inL + inR) * 0.5;
                b = (inR - inL) * 0.5;
            }

            // The split runs under mid/side too, so switching it off resumes from settled filters.
            const Pair low = runCascadePair (e, 0, Pair { a, b });
            const double loA = low[0], loB = low[1];
            // Each high band is the remainder of its input after the low split, so loA + hiA
            // rebuilds a exactly.
            const double hiA = a - loA;
            const double hiB = b - loB;

            double pp, qq;

            if (p.midSide)
            {
                pp = a;
                // The side signal is scaled by 1.0 at wide 0 and by 1.5 at wide 1.
                qq = (widthFactor + 0.5) * b;
            }
            else
            {
                // Width acts on the high bands only; the untouched lows are added back at the end
                // of each line.
                const double mw = widthFactor * widthScale + widthOffset;
                const double m = (hiB + hiA) * 0.5;
                const double d = hiB - hiA;
                pp = ((m - d) * mw + m * (1.0 - mw)) + loA;
                qq = ((d + m) * mw + m * (1.0 - mw)) + loB;
            }

            // The high-pass pair runs even while unused, so enabling it mid-stream finds it settled.
            const Pair high = runCascadePair (e, 2, Pair { pp, qq });
            const double hP = high[0], hQ = high[1];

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

            // The dry part uses a and b, which are still encoded under mid/side, so the decode
            // below applies to both the dry and the processed part.
            o0 = (1.0 - p.wet) * a + c0 * p.wet;
            o1 = (1.0 - p.wet) * b + c1 * p.wet;

            if (p.midSide)
            {
                // Decoding inverts the encoding above: a = 0.5, b = -0.5 give o0 = 1, o1 = 0,
                // recovering L and R at wet 0.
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

        // The reported gain reduction is refreshed only here, so processCompressor and
        // processLimiter leave getGainReductionDb unchanged.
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
      rmsLength (400),
      blockScratch (nullptr)
{
}

// delete on a null pointer does nothing, so destruction is valid even when prepare never ran.
CompressorEngine::~CompressorEngine()
{
    delete[] rmsRing[0];
    delete[] rmsRing[1];
    delete blockScratch;
}

// Reallocates the RMS rings at the current rmsLength and returns every envelope, filter state and
// cached coefficient to zero, so the next frame starts from silence.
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

    // Each ring holds rmsLength doubles, one per channel.
    for (auto*& ring : rmsRing)
        ring = new double[static_cast<size_t> (rmsLength)];

    // Its size does not depend on any setting, so one allocation serves every later prepare.
    if (blockScratch == nullptr)
        blockScratch = new BlockScratch();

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

    // Zeroing the cached rates and times means no cache matches a real setting afterwards.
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
namespace
{
/** The parts both cookbook sections share, in their order of computation:
    cos ω, α and k = 1 / a0. */
struct CookbookTerms
{
    // k scales every coefficient, which normalises the section so a0 becomes 1.
    double c, alpha, k;
};

CookbookTerms cookbookTerms (double freqHz, double q, double sampleRate)
{
    // ω = 2π·f / fs; at f = fs/4, ω = π/2, giving cos ω = 0 and sin ω = 1.
    const double omega = freqHz * 6.283185307179586 / sampleRate;
    const double c = std::cos (omega);
    const double s = std::sin (omega);
    // α = sin ω / (2q); with q = 0.707 at fs/4, α ≈ 0.707 and k ≈ 0.586.
    const double alpha = s / (q + q);
    return { c, alpha, 1.0 / (alpha + 1.0) };
}
} // namespace

void CompressorEngine::setHighPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel)
{
    const auto [c, alpha, k] = cookbookTerms (freqHz, q, sampleRate);

    // Slots are laid out channel-major: channel 1, filter 2 lands at numFilterSlots + 2.
    const int i = channel * numFilterSlots + filter;
    biquadCoefficients.a1[i] = c * (-2.0) * k;
    biquadCoefficients.a2[i] = (1.0 - alpha) * k;

    // b0 = (1 + cos ω)/2 · k, with b1 = -2·b0 and b2 = b0; at fs/4 this gives b0 ≈ 0.293.
    const double b0 = (c + 1.0) * k * 0.5;
    biquadCoefficients.b0[i] = b0;
    biquadCoefficients.b1[i] = b0 * (-2.0);
    biquadCoefficients.b2[i] = b0;
}

void CompressorEngine::setLowPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel)
{
    const auto [c, alpha, k] = cookbookTerms (freqHz, q, sampleRate);

    const int i = channel * numFilterSlots + filter;
    biquadCoefficients.a1[i] = c * (-2.0) * k;
    biquadCoefficients.a2[i] = (1.0 - alpha) * k;

    // b0 = (1 − cos ω)/2 · k, with b1 = 2·b0; at DC cos ω = 1, so b0 = 0.
    const double b0 = (1.0 - c) * k * 0.5;
    biquadCoefficients.b0[i] = b0;
    biquadCoefficients.b1[i] = b0 * 2.0;
    biquadCoefficients.b2[i] = b0;
}

double CompressorEngine::processBiquad (int filter, int channel, double x)
{
    // Runs one section at the flat slot index after passing the input through guard.
    return runSection (*this, channel * numFilterSlots + filter, guard (x));
}

void CompressorEngine::updateFilters (double sampleRate, bool mono, double hpHz)
{
    // Mono fills only channel 0's slots, so channel 1 keeps whatever coefficients it last had.
    const int channels = mono ? 1 : 2;

    for (int channel = 0; channel < channels; ++channel)
    {
        // Slots 0 and 1 both take the split low-pass, and slots 2 and 3 both take the high-pass,
        // all at the same filterQ.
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
    return rmsOf (*this, updateRunningSum (*this, channel, gatedSample));
}

void CompressorEngine::processCompressor (double L, double R, double scL, double scR, double rmsBlend,
                                          double* outL, double* outR,
                                          double sampleRate, double inputGain, double outputGain,
                                          double thresholdDb, double ratio, double attackMs, double releaseMs,
                                          double kneeDb, double linkAmount, bool mono, bool sideChain)
{
    // The positional order must match CompressorSettings: rmsBlend first and sideChain last.
    const CompressorSettings settings { rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio,
                                        attackMs, releaseMs, kneeDb, linkAmount, sideChain };

    if (mono)
    {
        double unused;
        // Unlike processFrame, the mono path here forwards both L and R to the compressor.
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

// Here ratio precedes thresholdDb, the reverse of processCompressor's parameter order.
void CompressorEngine::processSample (double L, double R, double scL, double scR,
                                      double* outL, double* outR,
                                      double sampleRate, double inputGain, double outputGain,
                                      double ratio, double thresholdDb, double attackMs, double releaseMs,
                                      double rmsBlend, double wide, double wet, double kneeDb, double floorDbArg,
                                      bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide)
{
    // floorDb is kept on the engine, not in the frame settings.
    floorDb = floorDbArg;

    // stereoLink is passed here as the link amount, but processFrame overwrites it before
    // compressing.
    FrameSettings settings { { rmsBlend, sampleRate, inputGain, outputGain, thresholdDb, ratio,
                               attackMs, releaseMs, kneeDb, stereoLink, sideChain },
                             wide, wet, limit, hpEnable, midSide };

    if (mono)
        processFrame<true> (*this, L, R, scL, scR, outL, outR, settings);
    else
        processFrame<false> (*this, L, R, scL, scR, outL, outR, settings);
}
