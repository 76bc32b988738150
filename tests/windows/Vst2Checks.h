#pragma once

// What the Windows test host checks of a VST2 plug-in (the 32-bit
// Sorvane.dll) beyond what it checks of every format: the effect record and
// the dispatcher's answers, parameter texts, the program calls, bank and
// program chunks, the host's bypass and damaged chunks.
#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::wintest
{
/** The effect record, names, parameters with their texts, the program calls,
    chunks restored in a fresh instance and the host's bypass. */
void checkVst2 (juce::AudioPluginInstance& instance, const juce::String& path);

/** Damaged chunks through the bank and program chunk calls, each in a child
    process of this program watched for a time limit, so that a hang or a
    crash is reported and the next block still runs. */
void checkDamagedChunks (const juce::String& path, int randomCount, int secondsPerBlock);

/** The child's side: runs the blocks from `first` on, printing a line
    before and after each. Returns the exit code. */
int runDamagedChunks (const juce::String& path, int first, int randomCount);
} // namespace sorvane::wintest
