#pragma once

// Runs state blocks through the built plug-in in a child process
// (tools/host/StateProbe.cpp) under a time limit per block, so that a block
// that hangs the plug-in is reported as a hang and one that crashes it as a
// crash, each by its index, instead of stopping the test run.
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sorvane::host::test
{
using Bytes = std::vector<uint8_t>;

struct StateOutcome
{
    enum class Kind
    {
        returned,
        hung,
        crashed
    };

    Kind kind = Kind::returned;
    std::map<std::string, double> values; // the plug-in's 16 values afterwards by ID, when it returned
};

/** How a host hands the plug-in a state block. */
enum class StateRoute
{
    vst3Component, // IComponent::setState of a Sorvane.vst3
    vst2Bank,      // the bank chunk of a VST2 Sorvane.so
    vst2Program    // the program chunk of a VST2 Sorvane.so
};

/** Hands the blocks to one instance of the plug-in at pluginPath, one after
    another. A block that has not returned after timeLimit counts as hung and
    the child is killed; one that ends the child counts as crashed. Either
    way the blocks after it go to a fresh instance in a new child. */
std::vector<StateOutcome> probeStates (const juce::String& pluginPath, StateRoute route, const std::vector<Bytes>& blocks,
                                       std::chrono::milliseconds timeLimit = std::chrono::seconds (5));
} // namespace sorvane::host::test
