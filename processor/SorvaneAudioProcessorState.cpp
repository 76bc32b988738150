#include "SorvaneAudioProcessor.h"
#include "ParameterAssignment.h"

#include <cmath>

namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";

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

    for (const auto control : sorvane::stateOrder())
    {
        const char* attribute = sorvane::describe (control).id;

        if (auto* toggle = toggleParameter (control))
            state.setAttribute (attribute, toggle->get() ? 1 : 0);
        else
            state.setAttribute (attribute, static_cast<double> (continuousParameter (control)->get()));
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

    for (const auto control : sorvane::stateOrder())
    {
        const char* attribute = sorvane::describe (control).id;

        if (auto* toggle = toggleParameter (control))
        {
            const double restored = state->getDoubleAttribute (attribute, toggle->get() ? 1.0 : 0.0);
            sorvane::assignBool (*toggle, restored != 0.0);
        }
        else
        {
            auto& continuous = *continuousParameter (control);
            const float current = continuous.get();
            const double restored = state->getDoubleAttribute (attribute, static_cast<double> (current));
            sorvane::assignFloat (continuous, restoredContinuousValue (restored, current));
        }
    }

    // The next program request from the host must not overwrite what the
    // project just brought back.
    stateJustRestored = true;
}
