#pragma once

// What the host tests share: loading a built plug-in, rendering through it,
// the in-process reference and exact comparison of samples.
#include "PluginHost.h"
#include "Render.h"

namespace sorvane::host::test
{
/** Loads the plug-in at path (VST3 bundle or VST2 library); fails the test if it can't. */
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double sampleRate, int blockSize);

struct HostedRender
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    RenderJob job;
    juce::AudioBuffer<double> output;
    juce::String error;
};

/** Configures and renders through a freshly loaded plug-in. */
HostedRender renderHosted (const juce::String& path, const RenderOptions& options);

/** Runs the in-process renderer (a separate process, so it has its own copy
    of the framework) with the same options; its samples come back through a
    raw file of doubles, channel after channel. */
juce::AudioBuffer<double> renderInProcess (RenderOptions options, int channels, juce::String& log);

/** Index (channel * samples + sample) of the first sample whose bits differ; -1 if none. */
int firstDifference (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b);

/** Renders through the plug-in at path and through the in-process renderer
    with the same options: the samples must be identical, and changed from
    the input. */
void expectHostedEqualsInProcess (const juce::String& path, const RenderOptions& options);

/** An empty block: hands pending parameter changes to the plug-in and back. */
void flush (juce::AudioPluginInstance& instance);

/** The input as it reaches a plug-in in single precision. */
juce::AudioBuffer<double> roundedToFloat (const juce::AudioBuffer<double>& buffer);

/** The input as it reached the plug-in in a render: as it is in double
    precision, through float in single precision. */
juce::AudioBuffer<double> inputAsReceived (const HostedRender& render, bool doublePrecision);
} // namespace sorvane::host::test
