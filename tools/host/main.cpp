// sorvane-host: loads Sorvane.vst3 through the framework's VST3 hosting and
// reports what a host sees of it.
#include "PluginHost.h"

#include <iostream>

namespace
{
void printUsage()
{
    std::cout << "usage: sorvane-host --info [--plugin <path to Sorvane.vst3>]\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::String pluginPath = SORVANE_DEFAULT_VST3_PATH;
    if (auto index = args.indexOf ("--plugin"); index >= 0 && index + 1 < args.size())
        pluginPath = args[index + 1];

    if (! args.contains ("--info"))
    {
        printUsage();
        return 2;
    }

    juce::String error;
    auto instance = sorvane::host::loadPlugin (pluginPath, 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "sorvane-host: " << error << "\n";
        return 1;
    }

    juce::PluginDescription description;
    sorvane::host::describeBundle (pluginPath, description, error);
    std::cout << "plugin: " << juce::File (pluginPath).getFullPathName() << "\n"
              << sorvane::host::describeInstance (*instance, description);
    return 0;
}
