#include "ParameterAssignment.h"

namespace sorvane
{
void assignFloat (juce::AudioParameterFloat& parameter, float newValue)
{
    // convertTo0to1 snaps to the range's interval before normalising, and
    // setValue snaps again on the way back, so the stored value is the grid
    // point whatever the range's start and end.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (newValue));
}

void assignBool (juce::AudioParameterBool& parameter, bool newState)
{
    parameter = newState;
}
} // namespace sorvane
