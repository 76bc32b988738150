// sorvane-host: loads Sorvane.vst3 (or the VST2 Sorvane.so) through the
// framework's own hosting, the way a DAW does; reports what a host sees of it,
// or renders audio through it.
#include "PluginHost.h"
#include "Render.h"

#include <iostream>

namespace
{
// The render options' lines come from renderUsage, so this text lists whatever that function
// prints between the --info and --plugin lines.
void printUsage()
{
    std::cout << "usage: sorvane-host --info [--plugin PATH]\n"
                 "       sorvane-host --render [FILE.wav] [options] [--plugin PATH]\n"
                 "  --info                          what a host sees: identity, buses, parameters, programs\n"
              << sorvane::host::renderUsage()
              << "  --plugin PATH                   the Sorvane.vst3 bundle (default: the one built with this tool),\n"
                 "                                  or a VST2 Sorvane.so\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // The default is the path fixed at build time; --plugin replaces it only when a value follows,
    // so a trailing --plugin is ignored.
    juce::String pluginPath = SORVANE_DEFAULT_VST3_PATH;
    if (auto index = args.indexOf ("--plugin"); index >= 0 && index + 1 < args.size())
        pluginPath = args[index + 1];

    const bool info = args.contains ("--info");
    const bool renderRequested = args.contains ("--render");
    // Exactly one of --info and --render must be given; neither or both prints the usage and exits
    // with 2, the same code as bad render options, while a plug-in that fails to load exits with
    // 1.
    if (info == renderRequested)
    {
        printUsage();
        return 2;
    }

    juce::String error;
    if (info)
    {
        // Info renders nothing, so it prepares the instance at a fixed 48 kHz and 512 samples.
        auto instance = sorvane::host::loadPlugin (pluginPath, 48000.0, 512, error);
        if (instance == nullptr)
        {
            std::cerr << "sorvane-host: " << error << "\n";
            return 1;
        }

        juce::PluginDescription description;
        // The info is printed whatever describeBundle returns.
        sorvane::host::describeBundle (pluginPath, description, error);
        std::cout << "plugin: " << juce::File (pluginPath).getFullPathName() << "\n"
                  << sorvane::host::describeInstance (*instance, description);
        return 0;
    }

    sorvane::host::RenderOptions options;
    sorvane::host::RenderJob job;
    // The options are parsed and turned into a job before loading, so the instance is prepared
    // with the job's sample rate and the block size the options announce.
    if (! sorvane::host::parseRenderOptions (args, options, error) || ! sorvane::host::makeRenderJob (options, job, error))
    {
        std::cerr << "sorvane-host: " << error << "\n";
        return 2;
    }

    auto instance = sorvane::host::loadPlugin (pluginPath, job.sampleRate, options.announcedBlockSize(), error);
    if (instance == nullptr)
    {
        std::cerr << "sorvane-host: " << error << "\n";
        return 1;
    }

    const auto formatName = sorvane::host::formatFor (pluginPath)->getName();
    std::cout << "plugin: " << juce::File (pluginPath).getFullPathName() << " (" << formatName << ")\n";
    // formatName is captured by value so the callback can build its message whenever runRender
    // calls it.
    const int result = sorvane::host::runRender (*instance, job, std::cout, std::cerr, [formatName]
    {
        // The plug-in publishes its reduction to its own window only; neither
        // format gives a host a channel for it, so say so rather than guess.
        return "not visible to a " + formatName + " host (the plug-in shows it in its own window);"
               " the level change above is the host's estimate";
    });
    // A nonzero result is passed on unchanged as the exit code, after this line.
    if (result != 0)
        std::cerr << "sorvane-host: rendering failed\n";
    return result;
}
