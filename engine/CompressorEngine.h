#pragma once

#include <cstdint>

/**
    Stereo feed-forward compressor with a peak/RMS detector, soft knee,
    stereo link, width and mid/side handling, dry/wet mix and an optional
    output limiter, processed one double-precision sample frame at a time.

    Channel 0 is the left channel (mid under mid/side), channel 1 the right
    channel (side). Any value that is not a normal number (NaN, infinity,
    subnormal or zero) is treated as +0 wherever a stage cleans its inputs,
    outputs or state, so nothing can lock up in denormals or NaNs.

    The fields are public because the owner sets rmsLength directly before
    calling prepare(); nothing else should write them.
*/
class CompressorEngine
{
public:
    /** Creates an engine with a 400-sample RMS window; call prepare() before processing. */
    CompressorEngine();

    /** Releases the RMS rings. */
    ~CompressorEngine();

    // The engine owns raw ring buffers, so copying would double-free them.
    CompressorEngine (const CompressorEngine&) = delete;
    CompressorEngine& operator= (const CompressorEngine&) = delete;

    /** Allocates the RMS rings for rmsLength samples and clears every filter, detector, envelope and limiter state. */
    void prepare();

    /** Computes the coefficients of one high-pass section (RBJ cookbook) without touching its state. */
    void setHighPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel);

    /** Computes the coefficients of one low-pass section (RBJ cookbook) without touching its state. */
    void setLowPassCoefficients (double freqHz, double q, double sampleRate, int filter, int channel);

    /** Runs one sample through one biquad section (direct form I) and returns its output. */
    double processBiquad (int filter, int channel, double x);

    /** Sets the band-split and high-pass coefficients for the coming block; in mono channel 1 is left as it is. */
    void updateFilters (double sampleRate, bool mono, double hpHz);

    /** Returns the compressor's gain reduction of channel 0 at the last frame, in dB (positive for reduction). */
    double getGainReductionDb() const;

    /** Processes one sample frame; outL may point at the input, and in mono outR is never written. */
    void processSample (double L, double R, double scL, double scR,
                        double* outL, double* outR,
                        double sampleRate, double inputGain, double outputGain,
                        double ratio, double thresholdDb, double attackMs, double releaseMs,
                        double rmsBlend, double wide, double wet, double kneeDb, double floorDb,
                        bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide);

    /** Processes numFrames sample frames with one setting, exactly as that many calls of
        processSample would, but stage by stage over short runs of frames so that the
        processor can overlap consecutive frames. The outputs may be the inputs (in place)
        and the side-chain inputs may be the main inputs; in mono outR is never written.
        Allocates nothing: its working arrays come from prepare(). */
    void processBlock (const double* L, const double* R, const double* scL, const double* scR,
                       double* outL, double* outR, int numFrames,
                       double sampleRate, double inputGain, double outputGain,
                       double ratio, double thresholdDb, double attackMs, double releaseMs,
                       double rmsBlend, double wide, double wet, double kneeDb, double floorDb,
                       bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide);

    /** Applies input gain, detection, the soft-knee gain computer, linking, smoothing and output gain to one frame. */
    void processCompressor (double L, double R, double scL, double scR, double rmsBlend,
                            double* outL, double* outR,
                            double sampleRate, double inputGain, double outputGain,
                            double thresholdDb, double ratio, double attackMs, double releaseMs,
                            double kneeDb, double linkAmount, bool mono, bool sideChain);

    /** Stores a channel's gated detector sample at the current write position and returns the gated value. */
    double pushRmsSample (int channel, double detectorSample);

    /** Updates a channel's running sum of squares with the value just pushed and returns the window's RMS value. */
    double updateRms (int channel, double gatedSample);

    /** Runs the fixed -0.1 dB, 100:1 output limiter on one frame; in mono outR is never written. */
    void processLimiter (double L, double R, double* outL, double* outR, double sampleRate, bool mono);

    //==============================================================================
    struct BiquadCoefficients
    {
        double b0[16], b1[16], b2[16], a1[16], a2[16];
    };

    struct BiquadState
    {
        double x1[16], x2[16], y1[16], y2[16];
    };

    double floorDb;
    double currentGainReductionDb;
    double stereoLink;
    double splitFrequencyHz;
    double reportedGainReductionDb;
    double attackEnvelopeDb[2];
    double releaseEnvelopeDb[2];
    double previousTargetDb[2];
    double limiterAttackEnvelopeDb[2];
    double limiterReleaseEnvelopeDb[2];
    BiquadCoefficients biquadCoefficients;
    BiquadState biquadState;
    double cachedAttackMs;
    double cachedReleaseMs;
    double attackCoeff;
    double releaseCoeff;
    double cachedSampleRate;
    double limiterAttackCoeff;
    double limiterReleaseCoeff;
    double limiterCachedSampleRate;
    int32_t rmsWriteIndex;
    double* rmsRing[2];
    double rmsOldest[2];
    double rmsSumOfSquares[2];
    int32_t rmsLength;

    /** Working arrays of the block path, allocated by prepare() and owned by the engine. */
    struct BlockScratch;
    BlockScratch* blockScratch;
};
