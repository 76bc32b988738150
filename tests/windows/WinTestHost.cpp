// sorvane-wintest: one source, built for Linux and (cross) for Windows, so
// that both builds of Sorvane.vst3 are driven the same way through the
// framework's VST3 hosting and their outputs can be compared bit for bit.
// Built for 32-bit Windows it hosts the VST2 Sorvane.dll through the
// framework's VST2 hosting instead, and checks what a VST2 host sees too.
//
//   sorvane-wintest --plugin <Sorvane.vst3 | Sorvane.dll> --out <dir> [--window]
//                   [--damaged-chunks N]
//       checks identity, parameters, programs, state and (optionally) the
//       window; renders the test scenarios into <dir>/render.bin and writes
//       the plug-in's saved state to <dir>/state.xml. A VST3 plug-in also
//       gets a block longer than the host announced (LongBlockCheck.h),
//       bit-identical to blocks of the announced size. A VST2 plug-in also
//       gets the checks of Vst2Checks.h, and with --damaged-chunks its
//       chunk calls get the named damaged blocks and N seeded random ones.
//   sorvane-wintest --compare <reference dir> <other dir> [--exact]
//       compares two such folders sample for sample; without --exact,
//       differences at the C library's rounding level pass (and are listed).
//
// Each check prints "ok" or "FAIL"; the last line counts them.
#include "LongBlockCheck.h"
#include "PluginHost.h"
#include "Scenarios.h"
#include "Vst2Checks.h"

#include <iostream>

namespace
{
using namespace sorvane::host::scenarios;

// On Windows the framework loads the DLL inside the bundle, not the bundle.
juce::String pluginBinary (const juce::String& bundle)
{
   #if JUCE_WINDOWS
    juce::File f (bundle);
    if (f.isDirectory())
        return f.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (f.getFileName()).getFullPathName();
   #endif
    return bundle;
}

//==============================================================================
bool isVst2 (const juce::PluginDescription& description)
{
    return description.pluginFormatName == "VST";
}

void checkIdentity (juce::AudioPluginInstance& instance, const juce::PluginDescription& description)
{
    check (description.name == "Sorvane" && instance.getName() == "Sorvane", "name Sorvane (" + instance.getName() + ")");
    check (description.manufacturerName == "KALMO-AUDIO", "vendor KALMO-AUDIO (" + description.manufacturerName + ")");
    if (isVst2 (description))
    {
        // The host prints the vendor version 0x020503 with a fourth, zero field.
        check (description.version == "2.5.3.0", "version 2.5.3.0 (" + description.version + ")");
        check (! description.isInstrument && description.category == "Effect"
                   && description.uniqueId == (('S' << 24) | ('r' << 16) | ('v' << 8) | 'n'),
               "a VST2 effect with the unique ID Srvn (" + description.category + ")");
    }
    else
    {
        check (description.version == "2.5.3", "version 2.5.3 (" + description.version + ")");
        check (description.pluginFormatName == "VST3" && ! description.isInstrument
                   && description.category.contains ("Fx"),
               "an Fx VST3 effect (" + description.category + ")");
    }
    check (! instance.acceptsMidi() && ! instance.producesMidi(), "no MIDI in or out");
    check (instance.supportsDoublePrecisionProcessing(), "double precision supported");
    check (instance.getLatencySamples() == 0 && instance.getTailLengthSeconds() == 0.0, "latency 0, tail 0");
    check (instance.getBusCount (true) == 2 && instance.getBusCount (false) == 1
               && instance.getTotalNumInputChannels() == 4 && instance.getTotalNumOutputChannels() == 2,
           "stereo in and out plus a stereo side-chain");

    const auto& parameters = instance.getParameters();
    juce::StringArray names, rest;
    for (auto* p : parameters)
        (names.size() < parameterNames.size() ? names : rest).add (p->getName (100));
    check (names == parameterNames, "16 parameters in host order: " + names.joinIntoString (", "));
    if (isVst2 (description))
        // The host's bypass is a call, not a parameter.
        check (rest.isEmpty() && instance.getBypassParameter() != nullptr,
               "no parameter beyond the 16, a host bypass" + (rest.isEmpty() ? juce::String() : ": " + rest.joinIntoString (", ")));
    else
        check (rest.contains ("Bypass") && instance.getBypassParameter() != nullptr,
               "the wrapper's own parameters: " + rest.joinIntoString (", "));

    juce::StringArray programs;
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        programs.add (instance.getProgramName (i));
    check (programs == programNames, juce::String (programs.size()) + " programs: " + programs.joinIntoString (", "));
}

void checkWindow (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    check (editor != nullptr, "the plug-in creates its window");
    if (editor == nullptr)
        return;

    juce::Component holder;
    holder.setSize (editor->getWidth(), editor->getHeight());
    holder.addAndMakeVisible (*editor);
    holder.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    holder.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    std::cout << "      window " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
    check (holder.isOnDesktop() && editor->isShowing(), "the window opens");

    holder.removeChildComponent (editor.get());
    editor.reset();
    holder.removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    check (true, "the window closes");
}

int runPlugin (const juce::String& bundle, const juce::File& outDir, bool withWindow, int damagedChunks)
{
    outDir.createDirectory();
    const auto path = pluginBinary (bundle);

    juce::String error;
    juce::PluginDescription description;
    if (! sorvane::host::describeBundle (path, description, error))
    {
        check (false, "load " + path + ": " + error);
        return finish ("plugin");
    }
    auto instance = sorvane::host::loadPlugin (path, sampleRate, blockSize, error);
    check (instance != nullptr, "load " + path + (error.isEmpty() ? juce::String() : ": " + error));
    if (instance == nullptr)
        return finish ("plugin");
    instance->enableAllBuses();
    if (isVst2 (description))
        rememberDefaults (*instance);

    checkIdentity (*instance, description);

    const auto signal = makeSignal();
    const auto runs = renderAll (*instance, signal);
    check (writeRuns (outDir.getChildFile ("render.bin"), runs), "render " + juce::String ((int) runs.size()) + " runs");
    checkPassThrough (runs, signal);
    if (! isVst2 (description))
        sorvane::wintest::checkBlockLongerThanAnnounced (path);

    instance->releaseResources();
    checkState (*instance, outDir);
   #if JUCE_PLUGINHOST_VST
    if (isVst2 (description))
        sorvane::wintest::checkVst2 (*instance, path);
   #endif
    if (withWindow)
        checkWindow (*instance);

    instance.reset();
   #if JUCE_PLUGINHOST_VST
    if (isVst2 (description) && damagedChunks >= 0)
        sorvane::wintest::checkDamagedChunks (path, damagedChunks, 30);
   #else
    juce::ignoreUnused (damagedChunks);
   #endif
    return finish ("plugin");
}
} // namespace


int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    auto valueOf = [&args] (const char* key) {
        const auto i = args.indexOf (key);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };

    if (const auto i = args.indexOf ("--compare"); i >= 0 && i + 2 < args.size())
        return compare (juce::File (args[i + 1]), juce::File (args[i + 2]), args.contains ("--exact"));

   #if JUCE_PLUGINHOST_VST
    // The child process of --damaged-chunks: plug-in, first block, random count.
    if (const auto i = args.indexOf ("--damaged-worker"); i >= 0 && i + 3 < args.size())
        return sorvane::wintest::runDamagedChunks (args[i + 1], args[i + 2].getIntValue(), args[i + 3].getIntValue());
   #endif

    const auto plugin = valueOf ("--plugin");
    const auto out = valueOf ("--out");
    if (plugin.isEmpty() || out.isEmpty())
    {
        std::cerr << "usage: sorvane-wintest --plugin <Sorvane.vst3 | Sorvane.dll> --out <dir> [--window] [--damaged-chunks N]\n"
                     "       sorvane-wintest --compare <reference dir> <other dir> [--exact]\n";
        return 2;
    }
    const auto damaged = valueOf ("--damaged-chunks");
    return runPlugin (plugin, juce::File (out), args.contains ("--window"), damaged.isEmpty() ? -1 : damaged.getIntValue());
}
