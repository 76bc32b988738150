// sorvane-render-inprocess: the same rendering as `sorvane-host --render`,
// with the processor linked in directly instead of loaded as a VST3. It is
// the reference the VST3 is checked against, and it can report the gain
// reduction the processor publishes for its window.
#include "Render.h"
#include "SorvaneAudioProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("--help") || args.contains ("--info"))
    {
        std::cout << "usage: sorvane-render-inprocess [FILE.wav] [options]   (the --render options of sorvane-host)\n"
                  << sorvane::host::renderUsage();
        return args.contains ("--help") ? 0 : 2;
    }

    sorvane::host::RenderOptions options;
    sorvane::host::RenderJob job;
    juce::String error;
    if (! sorvane::host::parseRenderOptions (args, options, error) || ! sorvane::host::makeRenderJob (options, job, error))
    {
        std::cerr << "sorvane-render-inprocess: " << error << "\n";
        return 2;
    }

    SorvaneAudioProcessor processor;
    double largest = 0.0;
    std::cout << "plugin: the Sorvane processor, linked in (no VST3)\n";
    return sorvane::host::runRender (
        processor, job, std::cout, std::cerr,
        [&]
        {
            return juce::String (processor.gainReductionDb.load(), 2) + " dB after the last block, at most "
                   + juce::String (largest, 2) + " dB after any block (the value the processor publishes for its meter)";
        },
        [&] { largest = juce::jmax (largest, processor.gainReductionDb.load()); });
}
