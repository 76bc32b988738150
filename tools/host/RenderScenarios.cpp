// sorvane-scenarios: the scenarios of the cross-platform comparison
// (Scenarios.h) rendered with the processor linked in directly, no plug-in
// format in between. Built for every word size and platform the plug-in is
// built for, its outputs show whether the arithmetic itself is the same there.
//
//   sorvane-scenarios --out <dir> [--block-path baseline|avx2]
//       renders into <dir>/render.bin and writes the saved settings document
//       to <dir>/state.xml, in the format of sorvane-wintest; with the
//       engine's block path held to one instruction-set variant if asked
//       (exit code 77, rendering nothing, where it cannot run).
//   sorvane-scenarios --compare <reference dir> <other dir> [--exact]
//       compares two renderings (of this tool or of sorvane-wintest).
#include "Scenarios.h"
#include "SorvaneAudioProcessor.h"
#include "BlockPathDispatch.h"

#include <iostream>

int main (int argc, char** argv)
{
    using namespace sorvane::host::scenarios;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (const auto i = args.indexOf ("--compare"); i >= 0 && i + 2 < args.size())
        return compare (juce::File (args[i + 1]), juce::File (args[i + 2]), args.contains ("--exact"));

    const auto i = args.indexOf ("--out");
    const auto v = args.indexOf ("--block-path");
    const auto variantName = v >= 0 && v + 1 < args.size() ? args[v + 1] : juce::String();
    if (i < 0 || i + 1 >= args.size() || (v >= 0 && variantName != "baseline" && variantName != "avx2"))
    {
        std::cerr << "usage: sorvane-scenarios --out <dir> [--block-path baseline|avx2]\n"
                     "       sorvane-scenarios --compare <reference dir> <other dir> [--exact]\n";
        return 2;
    }

    namespace blockpath = sorvane::blockpath;
    if (v >= 0)
    {
        const auto variant = variantName == "avx2" ? blockpath::Variant::avx2 : blockpath::Variant::baseline;
        if (! blockpath::force (variant))
        {
            std::cout << "scenarios: skipped, " << (blockpath::isBuilt (variant) ? "this processor cannot run" : "this build has no")
                      << " block path variant " << variantName << std::endl;
            return 77;
        }
    }
    std::cout << "      block path: " << (blockpath::current() == blockpath::Variant::avx2 ? "avx2" : "baseline") << std::endl;
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]));
    outDir.createDirectory();

    SorvaneAudioProcessor processor;
    // The layout a host sets up: main pair and side-chain pair in, one pair out.
    processor.enableAllBuses();
    check (processor.getTotalNumInputChannels() == 4 && processor.getTotalNumOutputChannels() == 2,
           "four inputs and two outputs");

    const auto signal = makeSignal();
    const auto runs = renderAll (processor, signal);
    check (writeRuns (outDir.getChildFile ("render.bin"), runs), "render " + juce::String ((int) runs.size()) + " runs");
    checkPassThrough (runs, signal);

    processor.releaseResources();
    checkState (processor, outDir);
    return finish ("scenarios");
}
