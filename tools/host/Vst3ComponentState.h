#pragma once

// The VST3 component's own state block inside the framework's hosting: the
// host's project chunk carries it base64-encoded as "IComponent", and the
// hosting hands it to IComponent::setState and back unchanged.
#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::host
{
/** What IComponent::getState hands the host: the plug-in's block, trailer included. */
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& instance);

/** Hands block to IComponent::setState, as a host restoring a project does. */
void setVst3ComponentState (juce::AudioPluginInstance& instance, const void* data, size_t size);
} // namespace sorvane::host
