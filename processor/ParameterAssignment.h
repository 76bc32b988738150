#pragma once

#include <JuceHeader.h>

namespace sorvane
{
/** Snaps a value onto a continuous parameter's grid, stores it and tells the
    host, also when the stored value does not change.

    Hosts and the editor rely on one notification per assignment (automation
    lanes record a point for every write); the framework's own operator=
    stays silent when the raw value is unchanged, so every writer of a
    continuous parameter goes through here. */
void assignFloat (juce::AudioParameterFloat& parameter, float newValue);

/** Switches a toggle, notifying the host only when its on/off state changes. */
void assignBool (juce::AudioParameterBool& parameter, bool newState);
} // namespace sorvane
