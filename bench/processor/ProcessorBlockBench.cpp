// processBlock per stereo frame, both entries, at three block sizes and three
// settings. Set against the engine's own per-frame figure (engine_bench,
// Stereo) the engine case shows the block overhead: parameter reads and conversions,
// filter coefficients, the side-chain choice and, for single precision, the
// copies to and from the double buffer.
#include "SorvaneAudioProcessor.h"
#include "BlockPathDispatch.h"
#include "../support/GaussianNoise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int storageFrames = 1 << 17;

/** The noise in every channel of a long buffer, one sequence channel after channel. */
template <typename Sample>
void fillWithNoise (juce::AudioBuffer<Sample>& buffer)
{
    sorvane::bench::GaussianNoise noise (1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, static_cast<Sample> (noise.next()));
}

/** Which controls a run uses; the second benchmark argument. */
enum Setting
{
    engineCase,  // the engine benchmark's Stereo case
    everyStage,  // every stage of the frame at work
    productDefaults
};

void applySetting (SorvaneAudioProcessor& processor, int setting)
{
    // The settings of the engine benchmark's Stereo case as grid values
    // (unity gains, 4:1 at -20 dB, 10/100 ms, peak detection, no knee, width
    // 0, fully wet, no side chain, high-pass band or limiter), so the two
    // per-frame figures can be set against each other.
    const std::pair<juce::AudioProcessorParameter*, float> engineSettings[] = {
        { processor.inputParam, 0.5f },       { processor.outputParam, 0.5f },   { processor.ratioParam, 0.179f },
        { processor.thresholdParam, 0.091f }, { processor.kneeParam, 0.0f },     { processor.attackParam, 0.1f },
        { processor.releaseParam, 0.333f },   { processor.rmsParam, 0.0f },      { processor.wideParam, 0.0f },
        { processor.wetParam, 1.0f },         { processor.hpParam, 0.0f },       { processor.hpEnableParam, 0.0f },
        { processor.limitParam, 0.0f },       { processor.sideChainParam, 0.0f },
    };

    // The same compressor with everything switched in: the high-pass band
    // bypassing it, the limiter, a 6 dB knee, half RMS, half width.
    const std::pair<juce::AudioProcessorParameter*, float> stageSettings[] = {
        { processor.kneeParam, 0.125f }, { processor.rmsParam, 0.5f },      { processor.wideParam, 0.5f },
        { processor.hpEnableParam, 1.0f }, { processor.limitParam, 1.0f },
    };

    if (setting == productDefaults)
        return;

    for (auto& [parameter, value] : engineSettings)
        parameter->setValue (value);

    if (setting == everyStage)
        for (auto& [parameter, value] : stageSettings)
            parameter->setValue (value);
}

template <typename Sample>
void processBlocks (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));

    SorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    applySetting (processor, static_cast<int> (state.range (1)));

    juce::AudioBuffer<Sample> storage (4, storageFrames);
    fillWithNoise (storage);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > storageFrames)
        {
            state.PauseTiming();
            fillWithNoise (storage);
            position = 0;
            state.ResumeTiming();
        }

        Sample* channels[4];
        for (int c = 0; c < 4; ++c)
            channels[c] = storage.getWritePointer (c) + position;
        juce::AudioBuffer<Sample> block (channels, 4, blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (channels[0]);
        benchmark::ClobberMemory();
        position += blockSize;
    }

    // A block of no frames costs what every block costs on top of its frames:
    // parameter reads, unit conversions and the filter coefficients.
    if (blockSize == 0)
        return;

    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["ns/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlockDouble (benchmark::State& state) { processBlocks<double> (state); }
void BM_ProcessBlockFloat (benchmark::State& state) { processBlocks<float> (state); }

/** The same with the engine's block path held to the x86-64 baseline, as on a
    processor without AVX2 and in the 32-bit builds. */
template <typename Sample>
void processBlocksOnBaseline (benchmark::State& state)
{
    const auto best = sorvane::blockpath::current();
    sorvane::blockpath::force (sorvane::blockpath::Variant::baseline);
    processBlocks<Sample> (state);
    sorvane::blockpath::force (best);
}

void BM_ProcessBlockDoubleBaseline (benchmark::State& state) { processBlocksOnBaseline<double> (state); }
void BM_ProcessBlockFloatBaseline (benchmark::State& state) { processBlocksOnBaseline<float> (state); }
} // namespace

// Arguments: block size, then the setting (0 engine case, 1 every stage, 2 product defaults).
BENCHMARK (BM_ProcessBlockDouble)->ArgsProduct ({ { 0, 16, 64, 512 }, { engineCase, everyStage, productDefaults } });
BENCHMARK (BM_ProcessBlockFloat)->ArgsProduct ({ { 0, 16, 64, 512 }, { engineCase, everyStage, productDefaults } });
BENCHMARK (BM_ProcessBlockDoubleBaseline)->ArgsProduct ({ { 16, 64, 512 }, { engineCase, everyStage, productDefaults } });
BENCHMARK (BM_ProcessBlockFloatBaseline)->ArgsProduct ({ { 16, 64, 512 }, { engineCase, everyStage, productDefaults } });
