// sorvane-state-probe: hands a series of state blocks to the built plug-in the
// way a host restores a project, and prints the 16 values the plug-in holds
// after each one. It runs as a child of the damaged-state tests, which watch
// it: a block that never returns or that brings the plug-in down takes this
// process with it, not the test.
//
//   sorvane-state-probe --plugin PATH --as vst3|bank|program --blocks FILE [--from N]
//
// FILE holds the blocks one after another, each as a 32-bit little-endian
// size and its bytes. Output: "ready" once the plug-in is loaded, then one
// line per block, "INDEX dbEnable=V .. dbMSInput=V" (the values of the
// plug-in's own saved document), and "done" at the end.
#include "DamagedStates.h"
#include "PluginHost.h"
#include "Vst3ComponentState.h"

#include <cstdio>
#include <vector>

namespace
{
enum class Route
{
    vst3Component, // IComponent::setState, inside the host's project chunk
    vst2Bank,      // effSetChunk, bank
    vst2Program    // effSetChunk, program
};

/** The plug-in's own state block: what IComponent::getState or the VST2
    bank chunk hands the host. */
juce::MemoryBlock pluginsOwnBlock (juce::AudioPluginInstance& instance, Route route)
{
    if (route == Route::vst3Component)
        return sorvane::host::vst3ComponentState (instance);

    juce::MemoryBlock block;
    juce::VSTPluginFormat::getChunkData (&instance, block, false);
    return block;
}

void apply (juce::AudioPluginInstance& instance, Route route, const juce::MemoryBlock& block)
{
    if (route == Route::vst3Component)
        sorvane::host::setVst3ComponentState (instance, block.getData(), block.getSize());
    else
        juce::VSTPluginFormat::setChunkData (&instance, block.getData(), (int) block.getSize(), route == Route::vst2Program);
}

bool readBlocks (const juce::File& file, std::vector<juce::MemoryBlock>& blocks)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    while (! in.isExhausted())
    {
        const auto size = (uint32_t) in.readInt();
        juce::MemoryBlock block ((size_t) size);
        if (in.read (block.getData(), (int) size) != (int) size)
            return false;
        blocks.push_back (std::move (block));
    }
    return true;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "sorvane-state-probe: %s\n", message.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::StringArray args (argv + 1, argc - 1);
    auto option = [&args] (const char* name) { const int i = args.indexOf (name); return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String(); };

    const auto pluginPath = option ("--plugin");
    const auto routeName = option ("--as");
    const auto blocksPath = option ("--blocks");
    const int from = option ("--from").getIntValue();
    if (pluginPath.isEmpty() || blocksPath.isEmpty() || ! juce::StringArray { "vst3", "bank", "program" }.contains (routeName))
        return fail ("usage: --plugin PATH --as vst3|bank|program --blocks FILE [--from N]");
    const auto route = routeName == "vst3" ? Route::vst3Component : routeName == "bank" ? Route::vst2Bank : Route::vst2Program;

    std::vector<juce::MemoryBlock> blocks;
    if (! readBlocks (juce::File (blocksPath), blocks))
        return fail ("cannot read the blocks in " + blocksPath);

    juce::String error;
    auto instance = sorvane::host::loadPlugin (pluginPath, 48000.0, 64, error);
    if (instance == nullptr)
        return fail (error);
    std::printf ("ready\n");
    std::fflush (stdout);

    for (int i = juce::jmax (0, from); i < (int) blocks.size(); ++i)
    {
        apply (*instance, route, blocks[(size_t) i]);

        const auto own = pluginsOwnBlock (*instance, route);
        const auto document = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        std::printf ("%d", i);
        for (auto* name : sorvane::host::damaged::attributeNames)
            std::printf (" %s=%.9g", name, document != nullptr ? document->getDoubleAttribute (name, -1.0) : -1.0);
        std::printf ("\n");
        std::fflush (stdout);
    }
    std::printf ("done\n");
    std::fflush (stdout);
    return 0;
}
