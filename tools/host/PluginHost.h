#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sorvane::host
{
/** The framework's hosting for the plug-in at bundlePath: VST3 for a .vst3
    bundle, VST2 for anything else (Sorvane.so, Sorvane.dll). */
std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath);

/** Loads the plug-in at bundlePath (a VST3 bundle or a VST2 library) through
    the framework's own hosting, the way a DAW would, and prepares it for the
    given rate and block size. Returns nullptr and fills error when it can't
    be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath,
                                                      double sampleRate,
                                                      int blockSize,
                                                      juce::String& error);

/** The description the format's scan reports for the plug-in file. */
bool describeBundle (const juce::String& bundlePath, juce::PluginDescription& result, juce::String& error);

/** What a host sees of a loaded instance, one fact per line. */
juce::String describeInstance (juce::AudioPluginInstance& instance, const juce::PluginDescription& description);
} // namespace sorvane::host
