/*
 * Loads and inspects a plug-in through the framework's hosting. formatFor picks the format from
 * the path, and describeBundle asks that format to scan the file. loadPlugin creates an instance
 * from the scanned description, and describeInstance turns a loaded instance into a text report.
 * Each call builds its own format object, so these functions share no state.
 */
#include "PluginHost.h"

namespace sorvane::host
{
std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath)
{
   #if JUCE_PLUGINHOST_VST3
    // Trailing slashes are trimmed, so a bundle directory given as "Sorvane.vst3/" still counts as
    // VST3. The extension is compared ignoring case.
    if (bundlePath.trimCharactersAtEnd ("/").endsWithIgnoreCase (".vst3"))
        return std::make_unique<juce::VST3PluginFormat>();
   #endif
   #if JUCE_PLUGINHOST_VST
    // With VST2 hosting built in, any path that is not a .vst3 bundle goes to VST2.
    return std::make_unique<juce::VSTPluginFormat>();
   #else
    // The x86-64 Windows test host loads the VST3 only, the 32-bit one the
    // VST2 only.
    return std::make_unique<juce::VST3PluginFormat>();
   #endif
}

bool describeBundle (const juce::String& bundlePath, juce::PluginDescription& result, juce::String& error)
{
    auto format = formatFor (bundlePath);
    juce::OwnedArray<juce::PluginDescription> found;
    // A file may report several types; only the first is kept.
    format->findAllTypesForFile (found, bundlePath);

    if (found.isEmpty())
    {
        error = "no " + format->getName() + " plug-in found in " + bundlePath;
        return false;
    }

    // Copied out because found owns its entries and destroys them on return.
    result = *found.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath,
                                                      double sampleRate,
                                                      int blockSize,
                                                      juce::String& error)
{
    juce::PluginDescription description;
    if (! describeBundle (bundlePath, description, error))
        return nullptr;

    // A second format object, chosen by the same path test as describeBundle's.
    auto format = formatFor (bundlePath);
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    // The format may fail without a message, so one is filled in only when error is still empty.
    if (instance == nullptr && error.isEmpty())
        error = "the " + format->getName() + " format could not create an instance of " + bundlePath;

    return instance;
}

namespace
{
juce::String describeBuses (juce::AudioProcessor& processor, bool isInput)
{
    juce::StringArray parts;
    for (int i = 0; i < processor.getBusCount (isInput); ++i)
    {
        auto* bus = processor.getBus (isInput, i);
        // One entry per bus: name, then layout, channel count and whether it is enabled in
        // brackets. The entries are joined with "; ".
        parts.add (bus->getName() + " (" + bus->getCurrentLayout().getDescription() + ", "
                   + juce::String (bus->getNumberOfChannels()) + " ch, "
                   + (bus->isEnabled() ? "enabled" : "disabled") + ")");
    }
    return parts.joinIntoString ("; ");
}
} // namespace

juce::String describeInstance (juce::AudioPluginInstance& instance, const juce::PluginDescription& description)
{
    juce::String text;
    // Each fact becomes one "key: value" line appended to text.
    auto line = [&text] (const juce::String& key, const juce::String& value) { text << key << ": " << value << "\n"; };

    line ("name", instance.getName());
    line ("manufacturer", description.manufacturerName);
    line ("version", description.version);
    line ("format", description.pluginFormatName);
    line ("category", description.category);
    line ("instrument", description.isInstrument ? "yes" : "no");
    line ("accepts MIDI", instance.acceptsMidi() ? "yes" : "no");
    line ("produces MIDI", instance.producesMidi() ? "yes" : "no");
    line ("double precision", instance.supportsDoublePrecisionProcessing() ? "yes" : "no");
    line ("latency samples", juce::String (instance.getLatencySamples()));
    line ("tail seconds", juce::String (instance.getTailLengthSeconds()));
    line ("has editor", instance.hasEditor() ? "yes" : "no");
    line ("input buses", describeBuses (instance, true));
    line ("output buses", describeBuses (instance, false));

    const auto& parameters = instance.getParameters();
    line ("parameters", juce::String (parameters.size()));
    // Each parameter line gives its index, its name cut to 64 characters, its current value as the
    // plug-in's own text (up to 16 characters) and its default to 3 decimals.
    for (auto* parameter : parameters)
        text << "  " << parameter->getParameterIndex() << " \"" << parameter->getName (64) << "\" = "
             << parameter->getText (parameter->getValue(), 16) << " (default "
             << juce::String (parameter->getDefaultValue(), 3) << ")\n";

    line ("programs", juce::String (instance.getNumPrograms()));
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        text << "  " << i << " \"" << instance.getProgramName (i) << "\"\n";

    return text;
}
} // namespace sorvane::host
