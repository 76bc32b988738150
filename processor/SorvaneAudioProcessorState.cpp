#include "SorvaneAudioProcessor.h"
#include "ParameterAssignment.h"

#include <cmath>

namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";

/** One attribute of the saved document. The order of this table is the
    attribute order of every document ever written: dbWet stands before
    dbMSInput, as in the projects users already have. */
struct StateEntry
{
    const char* attribute;
    juce::AudioParameterBool* SorvaneAudioProcessor::*toggle;
    juce::AudioParameterFloat* SorvaneAudioProcessor::*continuous;
};

const StateEntry stateEntries[] = {
    { "dbEnable", &SorvaneAudioProcessor::enableParam, nullptr },
    { "dbSideChain", &SorvaneAudioProcessor::sideChainParam, nullptr },
    { "dbHPEnable", &SorvaneAudioProcessor::hpEnableParam, nullptr },
    { "dbInput", nullptr, &SorvaneAudioProcessor::inputParam },
    { "dbRMS", nullptr, &SorvaneAudioProcessor::rmsParam },
    { "dbWide", nullptr, &SorvaneAudioProcessor::wideParam },
    { "dbHP", nullptr, &SorvaneAudioProcessor::hpParam },
    { "dbKnee", nullptr, &SorvaneAudioProcessor::kneeParam },
    { "dbRatio", nullptr, &SorvaneAudioProcessor::ratioParam },
    { "dbThreshold", nullptr, &SorvaneAudioProcessor::thresholdParam },
    { "dbAttack", nullptr, &SorvaneAudioProcessor::attackParam },
    { "dbRelease", nullptr, &SorvaneAudioProcessor::releaseParam },
    { "dbOutput", nullptr, &SorvaneAudioProcessor::outputParam },
    { "dbLimit", &SorvaneAudioProcessor::limitParam, nullptr },
    { "dbWet", nullptr, &SorvaneAudioProcessor::wetParam },
    { "dbMSInput", &SorvaneAudioProcessor::msInputParam, nullptr },
};

/** The value a restored number is assigned. Text that reads as NaN would put
    NaN into the parameter, so the current value stays instead. Anything
    beyond the range ends at its edge either way; limiting it in double
    precision first keeps the narrowing to float well defined. */
float restoredContinuousValue (double restored, float current)
{
    if (std::isnan (restored))
        return current;

    return static_cast<float> (juce::jlimit (-1.0, 2.0, restored));
}
} // namespace

void SorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);

    for (const auto& entry : stateEntries)
    {
        if (entry.toggle != nullptr)
            state.setAttribute (entry.attribute, (this->*entry.toggle)->get() ? 1 : 0);
        else
            state.setAttribute (entry.attribute, static_cast<double> ((this->*entry.continuous)->get()));
    }

    copyXmlToBinary (state, destData);
}

void SorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    const auto state = getXmlFromBinary (data, sizeInBytes);

    // The tag is matched without regard to letter case (as the framework's
    // own tag test does, minus its debug assertion); attribute names are
    // looked up exactly.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (stateTag))
        return;

    for (const auto& entry : stateEntries)
    {
        if (entry.toggle != nullptr)
        {
            auto& toggle = *(this->*entry.toggle);
            const double restored = state->getDoubleAttribute (entry.attribute, toggle.get() ? 1.0 : 0.0);
            sorvane::assignBool (toggle, restored != 0.0);
        }
        else
        {
            auto& continuous = *(this->*entry.continuous);
            const float current = continuous.get();
            const double restored = state->getDoubleAttribute (entry.attribute, static_cast<double> (current));
            sorvane::assignFloat (continuous, restoredContinuousValue (restored, current));
        }
    }

    // The next program request from the host must not overwrite what the
    // project just brought back.
    stateJustRestored = true;
}
