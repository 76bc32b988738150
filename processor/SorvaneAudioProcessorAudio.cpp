#include "SorvaneAudioProcessor.h"
#include "CompressorEngine.h"
#include "ParameterAssignment.h"

#include <cmath>

namespace
{
constexpr double gainFloorDb = -160.0;

/** One hundredth of a second of samples, rounded down, taken from the rate
    in tenths of a hertz as hosts announce rates such as 44100.9. At least one
    sample: absurd rates (below 100 Hz, NaN) must still leave the detector a
    window, and rates too large for the arithmetic are held at its limit. */
int rmsWindowLength (double sampleRate)
{
    if (! (sampleRate * 10.0 < 2147483647.0))
        return sampleRate > 0.0 ? 2147483 : 1;

    const auto tenthsOfHz = static_cast<int> (sampleRate * 10.0);
    return juce::jmax (1, static_cast<int> (static_cast<double> (tenthsOfHz) / 1000.0));
}

/** One bus of the host buffer as a view onto the host's own channels.
    Unlike the framework's getBusBuffer it never reaches past the channels the
    host actually handed us, so a buffer narrower than the layout only loses
    the channels it lacks. The view refers to the channel pointers in place,
    so building it does not allocate. */
template <typename Sample>
juce::AudioBuffer<Sample> busView (const juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, int busIndex)
{
    const int available = buffer.getNumChannels();
    int offset = 0, count = 0;

    if (busIndex < processor.getBusCount (true))
    {
        offset = processor.getChannelIndexInProcessBlockBuffer (true, busIndex, 0);
        count = processor.getChannelCountOfBus (true, busIndex);
    }

    offset = juce::jlimit (0, available, offset);
    count = juce::jlimit (0, available - offset, count);

    return juce::AudioBuffer<Sample> (buffer.getArrayOfWritePointers() + offset, count, buffer.getNumSamples());
}
} // namespace

void SorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A window of one hundredth of a second; at least one sample, so absurdly
    // low rates still leave the detector something to average.
    engine->rmsLength = rmsWindowLength (sampleRate);
    engine->prepare();

    // The single-precision entry works on a double copy of each block; giving
    // it its room here keeps the audio thread free of allocations as long as
    // the host keeps to the block size it announced.
    const int channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    doubleScratch.setSize (channels, juce::jmax (1, maximumExpectedSamplesPerBlock), false, true, false);
}

void SorvaneAudioProcessor::releaseResources() {}

bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& mainIn = layouts.getMainInputChannelSet();
    const auto& mainOut = layouts.getMainOutputChannelSet();

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // The side-chain bus may be anything, disabled included: block processing
    // copes with zero, one or more side-chain channels.
    return mainIn == mainOut;
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    auto mainBus = busView (*this, buffer, 0);
    auto sideBus = busView (*this, buffer, 1);

    const int numSamples = buffer.getNumSamples();

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    double* const* mainChannels = mainBus.getArrayOfWritePointers();
    double* left = mainBus.getNumChannels() > 0 ? mainChannels[0] : nullptr;
    double* right = left;
    const bool mono = ! (mainBus.getNumChannels() >= 2 && getTotalNumOutputChannels() >= 2);

    if (! mono)
        right = mainChannels[1];

    if (! enableParam->get())
        return;

    // Every parameter is read once, so a change arriving mid-block waits for
    // the next one and the whole block sees one consistent setting.
    const bool sideChainRequested = sideChainParam->get();
    const bool hpEnable = hpEnableParam->get();
    const bool limit = limitParam->get();
    const bool midSide = msInputParam->get();

    using sorvane::Control;
    using sorvane::engineValue;

    const double inputGain = engineValue (Control::input, inputParam->get());
    const double rmsBlend = engineValue (Control::rms, rmsParam->get());
    const double wide = engineValue (Control::wide, wideParam->get());
    const double hpHz = engineValue (Control::hp, hpParam->get());
    const double kneeDb = engineValue (Control::knee, kneeParam->get());
    const double ratio = engineValue (Control::ratio, ratioParam->get());
    const double thresholdDb = engineValue (Control::threshold, thresholdParam->get());
    const double attackMs = engineValue (Control::attack, attackParam->get());
    const double releaseMs = engineValue (Control::release, releaseParam->get());
    const double outputGain = engineValue (Control::output, outputParam->get());
    const double wet = engineValue (Control::wet, wetParam->get());

    const double* scLeft = left;
    const double* scRight = left;
    bool sideChain = false;

    if (sideBus.getNumChannels() == 0)
    {
        // Without side-chain channels the switch cannot work; turning it off
        // shows the user (and the host's automation) why nothing happens.
        if (sideChainRequested)
            sorvane::assignBool (*sideChainParam, false);
    }
    else
    {
        const double* const* scChannels = sideBus.getArrayOfReadPointers();
        scLeft = scChannels[0];
        scRight = sideBus.getNumChannels() >= 2 ? scChannels[1] : scChannels[0];
        sideChain = sideChainRequested;
    }

    const double sampleRate = getSampleRate();
    engine->updateFilters (sampleRate, mono, hpHz);

    // The engine's rings exist only after the first prepareToPlay; a host that
    // sends audio before preparing gets its block back untouched.
    const bool enginePrepared = engine->rmsRing[0] != nullptr;

    if (left == nullptr || right == nullptr || scLeft == nullptr || scRight == nullptr || ! enginePrepared)
        return;

    engine->processBlock (left, right, scLeft, scRight, left, right, numSamples,
                          sampleRate, inputGain, outputGain, ratio, thresholdDb, attackMs, releaseMs,
                          rmsBlend, wide, wet, kneeDb, gainFloorDb,
                          mono, sideChain, limit, hpEnable, midSide);

    gainReductionDb.store (engine->getGainReductionDb());
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Reuses the room given in prepareToPlay; only a block larger than the
    // host announced makes the copy grow (and allocate) here.
    doubleScratch.makeCopyOf (buffer, true);
    processBlock (doubleScratch, midiMessages);
    buffer.makeCopyOf (doubleScratch, true);
}
