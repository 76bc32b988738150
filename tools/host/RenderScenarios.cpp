// sorvane-scenarios: the scenarios of the cross-platform comparison
// (Scenarios.h) rendered with the processor linked in directly, no plug-in
// format in between. Built for every word size and platform the plug-in is
// built for, its outputs show whether the arithmetic itself is the same there.
//
//   sorvane-scenarios --out <dir>
//       renders into <dir>/render.bin and writes the saved settings document
//       to <dir>/state.xml, in the format of sorvane-wintest.
//   sorvane-scenarios --compare <reference dir> <other dir> [--exact]
//       compares two renderings (of this tool or of sorvane-wintest).
#include "Scenarios.h"
#include "SorvaneAudioProcessor.h"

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
    if (i < 0 || i + 1 >= args.size())
    {
        std::cerr << "usage: sorvane-scenarios --out <dir>\n"
                     "       sorvane-scenarios --compare <reference dir> <other dir> [--exact]\n";
        return 2;
    }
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
