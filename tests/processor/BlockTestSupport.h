#pragma once

// Signals, buffers and an independent driver of CompressorEngine: the engine
// settings a block should reach are computed here from the unit formulas in
// their stated precision, and a second engine run with them gives the
// samples the processor must produce.
#include "ProcessorTestSupport.h"
#include "CompressorEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sorvane::test
{
/** Deterministic noise plus a tone, different per seed; loud enough to cross
    every threshold the tests use. */
inline std::vector<double> testSignal (int numSamples, uint64_t seed, double level = 0.5)
{
    std::vector<double> out ((size_t) numSamples);
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;

    for (int i = 0; i < numSamples; ++i)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double noise = (static_cast<double> (state >> 11) * 0x1.0p-53) * 2.0 - 1.0;
        const double tone = std::sin (0.031 * (double) i * (double) (seed + 1));
        // Bursts every 1000 samples so attack and release both have work to do.
        const double envelope = ((i / 1000) % 2 == 0) ? 1.0 : 0.15;
        out[(size_t) i] = level * envelope * (0.6 * tone + 0.4 * noise);
    }

    return out;
}

/** A host buffer of `channels` channels filled with testSignal(seed + c). */
inline juce::AudioBuffer<double> makeBuffer (int channels, int numSamples, uint64_t seed = 1)
{
    juce::AudioBuffer<double> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
    {
        const auto signal = testSignal (numSamples, seed + (uint64_t) c * 17);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, signal[(size_t) i]);
    }
    return buffer;
}

inline bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** Index of the first sample where the two channels differ bit for bit, or -1. */
template <typename T>
int firstDifference (const T* a, const T* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (! sameBits (a[i], b[i]))
            return i;
    return -1;
}

/** What the engine receives for one block. */
struct EngineSettings
{
    double inputGain, outputGain, ratio, thresholdDb, attackMs, releaseMs;
    double rmsBlend, wide, wet, kneeDb, hpHz;
    bool sideChain, limit, hpEnable, midSide;
};

/** The settings that the current parameter values stand for. */
inline EngineSettings settingsFromParameters (SorvaneAudioProcessor& p, bool sideChainAvailable = true)
{
    const double ln10f = static_cast<double> (std::log (10.0f));
    auto gain = [ln10f] (float x) { return std::exp (static_cast<double> (x * 40.0f - 20.0f) / 20.0 * ln10f); };

    EngineSettings s {};
    s.inputGain = gain (p.inputParam->get());
    s.outputGain = gain (p.outputParam->get());
    s.ratio = static_cast<double> (p.ratioParam->get() * 19.5f + 0.5f);
    s.thresholdDb = 20.0 * std::log10 (static_cast<double> (p.thresholdParam->get() * 0.99f + 0.01f));
    s.attackMs = static_cast<double> (p.attackParam->get() * 100.0f + 0.01f);
    s.releaseMs = static_cast<double> (p.releaseParam->get() * 300.0f + 0.01f);
    s.rmsBlend = static_cast<double> (p.rmsParam->get());
    s.wide = static_cast<double> (p.wideParam->get());
    s.wet = static_cast<double> (p.wetParam->get());
    s.kneeDb = static_cast<double> (p.kneeParam->get()) * 48.0;
    s.hpHz = static_cast<double> (p.hpParam->get() * 1950.0f + 50.0f);
    s.sideChain = p.sideChainParam->get() && sideChainAvailable;
    s.limit = p.limitParam->get();
    s.hpEnable = p.hpEnableParam->get();
    s.midSide = p.msInputParam->get();
    return s;
}

/** A second engine, prepared the way a host-prepared processor is. */
struct ReferenceEngine
{
    CompressorEngine engine;
    double sampleRate;

    explicit ReferenceEngine (double rate) : sampleRate (rate)
    {
        // One hundredth of a second, rounded down, through the integer steps
        // of the original: rate * 10 truncated, then / 1000 truncated.
        engine.rmsLength = static_cast<int32_t> (static_cast<int> (rate * 10.0) / 1000.0);
        engine.prepare();
    }

    /** Runs one block in place; sc channels may alias the main ones. */
    void run (const EngineSettings& s, double* left, double* right, const double* scLeft, const double* scRight,
              int numSamples, bool mono)
    {
        engine.updateFilters (sampleRate, mono, s.hpHz);
        for (int i = 0; i < numSamples; ++i)
            engine.processSample (left[i], right[i], scLeft[i], scRight[i], left + i, right + i, sampleRate,
                                  s.inputGain, s.outputGain, s.ratio, s.thresholdDb, s.attackMs, s.releaseMs,
                                  s.rmsBlend, s.wide, s.wet, s.kneeDb, -160.0,
                                  mono, s.sideChain, s.limit, s.hpEnable, s.midSide);
    }
};

/** Tells the processor its rate and block size, then prepares it, as every
    wrapper does. */
inline void prepareLikeAHost (juce::AudioProcessor& p, double sampleRate, int blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sideChain);
    layout.outputBuses.add (main);
    return layout;
}

/** A value on the host's side of the parameter, as automation would set it. */
inline void setFromHost (juce::AudioProcessorParameter* p, float value) { p->setValue (value); }
} // namespace sorvane::test
