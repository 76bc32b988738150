#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void SorvaneAudioProcessor::setStateInformation (const void*, int)
{
}
