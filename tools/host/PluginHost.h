#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sorvane::host
{
/** Loads the VST3 bundle at bundlePath through the framework's VST3 hosting,
    the way a DAW would, and prepares it for the given rate and block size.
    Returns nullptr and fills error when the bundle can't be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath,
                                                      double sampleRate,
                                                      int blockSize,
                                                      juce::String& error);

/** The description the VST3 format scan reports for the bundle. */
bool describeBundle (const juce::String& bundlePath, juce::PluginDescription& result, juce::String& error);

/** What a host sees of a loaded instance, one fact per line. */
juce::String describeInstance (juce::AudioPluginInstance& instance, const juce::PluginDescription& description);
} // namespace sorvane::host
