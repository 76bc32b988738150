#include "SorvaneAudioProcessor.h"
#include "CompressorEngine.h"

void SorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A window of one hundredth of a second; at least one sample, so absurdly
    // low rates still leave the detector something to average.
    engine->rmsLength = juce::jmax (1, static_cast<int> (sampleRate / 100.0));
    engine->prepare();

    doubleScratch.setSize (getTotalNumInputChannels(), juce::jmax (1, maximumExpectedSamplesPerBlock), false, true, false);
}

void SorvaneAudioProcessor::releaseResources() {}

bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& mainIn = layouts.getMainInputChannelSet();
    const auto& mainOut = layouts.getMainOutputChannelSet();

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    return mainIn == mainOut;
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&)
{
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}
