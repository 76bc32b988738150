// The built Sorvane.vst3 as a DAW sees it, loaded through the framework's
// VST3 hosting.
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Fixture that, before each test, reads the bundle's description and loads an instance at 48 kHz
// with 512-sample blocks; a fatal failure in SetUp keeps the test body from running, so no test
// touches a null instance.
struct LoadedPlugin : ::testing::Test
{
    // Filled by describeBundle from the bundle itself, so identity is checked both here and on the
    // live instance, independently.
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        juce::String error;
        // The same error string is reused by loadPlugin below, so each failure message carries the
        // reason of the step that failed.
        ASSERT_TRUE (sorvane::host::describeBundle (SORVANE_VST3_PATH, description, error)) << error;
        instance = sorvane::host::loadPlugin (SORVANE_VST3_PATH, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }
};
} // namespace

// Latency and tail are exact comparisons: any nonzero latency or tail reported through the host
// fails.
TEST_F (LoadedPlugin, ReportsItsIdentity)
{
    EXPECT_EQ (description.name, "Sorvane");
    EXPECT_EQ (instance->getName(), "Sorvane");
    EXPECT_EQ (description.manufacturerName, "KALMO-AUDIO");
    EXPECT_EQ (description.version, "2.5.3");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    // Only containment is required, so a category string with further words beside the effect
    // token still passes.
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->supportsDoublePrecisionProcessing());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (LoadedPlugin, ExposesSixteenParametersInHostOrderPlusTheWrappersOwn)
{
    const juce::StringArray expected { "Enable", "Side Chain", "HP Enable", "Input", "RMS-PEAK", "WIDE",
                                       "HP", "Knee", "Ratio", "Threshold", "Attack", "Release",
                                       "Output", "Limit", "M/S Input", "Wet" };
    // Normalised 0..1 defaults in the same order as the names above; for example Ratio is expected
    // at 0.474 and Threshold at 0.501.
    const float defaults[] = { 1, 0, 0, 0.5f, 0, 0, 0, 0, 0.474f, 0.501f, 0.02f, 0.267f, 0.5f, 0, 0, 1 };

    const auto& parameters = instance->getParameters();
    // At least 17 means the sixteen own parameters plus at least one the wrapper adds; how many
    // extra there are is left open.
    ASSERT_GE (parameters.size(), 17);

    for (int i = 0; i < expected.size(); ++i)
    {
        // Asking for up to 100 characters keeps the names from being shortened before comparison.
        EXPECT_EQ (parameters[i]->getName (100), expected[i]) << i;
        // The VST3 boundary carries normalised values as doubles; allow that rounding only.
        EXPECT_NEAR (parameters[i]->getValue(), defaults[i], 1e-6) << expected[i];
        // Checking both the current and the default value confirms that a freshly loaded instance
        // starts exactly at its defaults.
        EXPECT_NEAR (parameters[i]->getDefaultValue(), defaults[i], 1e-6) << expected[i];
    }

    juce::StringArray rest;
    // Everything past the sixteen is gathered, so Bypass may sit at any position after them.
    for (int i = expected.size(); i < parameters.size(); ++i)
        rest.add (parameters[i]->getName (100));
    EXPECT_TRUE (rest.contains ("Bypass")) << rest.joinIntoString (", ");
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

// The bus counts are ASSERTs so the indexed getBus calls below never run against a missing bus;
// input 0 is the main input and input 1 the sidechain, all three stereo.
TEST_F (LoadedPlugin, DeclaresStereoMainBusesAndASidechainInput)
{
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (true, 1)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

// The tool runs as a child process; the trailing newline in each expected line means the value
// must end its line, so a longer name or version does not match.
TEST (HostTool, InfoPrintsWhatAHostSees)
{
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { SORVANE_HOST_TOOL, "--info", "--plugin", SORVANE_VST3_PATH }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (10000));
    EXPECT_EQ (tool.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("name: Sorvane\n")) << output;
    EXPECT_TRUE (output.contains ("manufacturer: KALMO-AUDIO\n")) << output;
    EXPECT_TRUE (output.contains ("version: 2.5.3\n")) << output;
    EXPECT_TRUE (output.contains ("\"Threshold\"")) << output;
}

// A nonzero exit together with the tool's prefix in the output tells a reported failure apart from
// a silent one.
TEST (HostTool, FailsClearlyForAMissingBundle)
{
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { SORVANE_HOST_TOOL, "--info", "--plugin", "/nonexistent/Nothing.vst3" }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (10000));
    EXPECT_NE (tool.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("sorvane-host:")) << output;
}

namespace
{
// exitCode starts at 255, so a tool that never started reads as a failure to tests expecting 0 or
// 2.
struct ToolRun
{
    juce::String output;
    juce::uint32 exitCode = 255;
};

// The caller's arguments come first and the plug-in path is always appended last, so every test
// gets the same bundle without repeating it.
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { SORVANE_HOST_TOOL };
    command.addArray (arguments);
    command.addArray (juce::StringArray { "--plugin", SORVANE_VST3_PATH });

    ToolRun run;
    juce::ChildProcess tool;
    if (tool.start (command))
    {
        run.output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (30000);
        run.exitCode = tool.getExitCode();
    }
    return run;
}
} // namespace

// Half a second at 44100 Hz is 22050 frames; both the rendered output and the saved input must
// have that length as 32-bit stereo.
TEST (HostTool, RenderWritesTheWavAndPrintsLevels)
{
    juce::TemporaryFile out (".wav"), in (".wav");
    const auto run = runTool ({ "--render", "--seconds", "0.5", "--rate", "44100", "--program", "kick",
                                "--set", "dbThreshold=0.3", "--out", out.getFile().getFullPathName(),
                                "--save-input", in.getFile().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0u) << run.output;

    // Each line is matched as a substring of the whole output, so their order and surrounding text
    // do not matter.
    for (const char* line : { "input: demo signal", "program: 1 \"Kick\"", "set: dbThreshold=0.3 (Threshold, now 0.300)",
                              "precision: float, blocks of 512 samples", "levels (dBFS)", "  input  L", "  output R",
                              "level change, output against input", "gain reduction: not visible to a VST3 host" })
        EXPECT_TRUE (run.output.contains (line)) << line << "\n" << run.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Looping over pointers to both temporary files applies the same format checks to the output
    // and the saved input.
    for (auto* file : { &out, &in })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file->getFile()));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, 22050);
        EXPECT_EQ (reader->bitsPerSample, 32u);
    }
}

// Each bad argument list is paired with the message it must produce; the last pairs --render with
// --info and expects the usage text.
TEST (HostTool, RenderRefusesWhatItCannotDo)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        { { "--render", "--program", "Polka" }, "no program \"Polka\"" },
        { { "--render", "--program", "13" }, "no program \"13\"" },
        { { "--render", "--set", "dbLoudness=0.5" }, "no parameter \"dbLoudness\"" },
        { { "--render", "--set", "dbThreshold=loud" }, "takes a normalised value" },
        { { "--render", "--set", "dbThreshold=1.5" }, "takes a normalised value" },
        { { "--render", "--set", "dbThreshold" }, "--set takes ID=VALUE" },
        { { "--render", "--precision", "half" }, "--precision is float or double" },
        { { "--render", "--block", "0" }, "block sizes are whole numbers" },
        { { "--render", "/nonexistent/input.wav" }, "no such file" },
        { { "--render", "--frobnicate" }, "unknown option --frobnicate" },
        { { "--render", "--info" }, "usage:" },
    };

    // Every one is a usage error, with the status of one.
    for (auto& c : cases)
    {
        // All these share exit status 2; matching only a fragment of the message leaves the rest
        // of the wording free.
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, 2u) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.arguments.joinIntoString (" ") << "\n" << run.output;
    }
}

TEST (HostTool, RefusesAWavWhoseDataIsCutShort)
{
    // A complete file first, then the same file without its last bytes:
    // the header still announces every frame.
    juce::TemporaryFile whole (".wav"), cut (".wav");
    ASSERT_EQ (runTool ({ "--render", "--seconds", "0.1", "--out", whole.getFile().getFullPathName() }).exitCode, 0u);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.getFile().loadFileAsData (bytes));
    // Cuts of 1 byte, 1000 bytes, and everything but the first 512 bytes, so the header stays
    // intact while the data falls short of what it announces.
    for (const size_t missing : { (size_t) 1, (size_t) 1000, bytes.getSize() - 512 })
    {
        ASSERT_TRUE (cut.getFile().replaceWithData (bytes.getData(), bytes.getSize() - missing));
        // The output path is the complete file's own, so the final check that it still renders
        // also depends on these refused runs leaving it usable.
        const auto run = runTool ({ "--render", cut.getFile().getFullPathName(), "--out", whole.getFile().getFullPathName() });
        EXPECT_EQ (run.exitCode, 2u) << missing << " bytes missing\n" << run.output;
        EXPECT_TRUE (run.output.contains (cut.getFile().getFileName() + " is truncated")) << run.output;
    }

    // The whole file still renders.
    juce::TemporaryFile again (".wav");
    EXPECT_EQ (runTool ({ "--render", whole.getFile().getFullPathName(), "--out", again.getFile().getFullPathName() }).exitCode, 0u);
}

// Uses the in-process renderer found next to the host tool, which can report gain reduction that
// the VST3 host tool says it cannot see.
TEST (InProcessRenderer, ReportsThePublishedGainReductionAndHasNoHostBypass)
{
    const auto renderer = juce::File (SORVANE_HOST_TOOL).getSiblingFile ("sorvane-render-inprocess").getFullPathName();
    juce::TemporaryFile out (".wav");

    // Prepends the renderer path and appends one second of rendering into the temporary file,
    // returning the exit code and output together.
    auto run = [&] (juce::StringArray arguments)
    {
        arguments.insert (0, renderer);
        arguments.addArray (juce::StringArray { "--seconds", "1", "--out", out.getFile().getFullPathName() });
        juce::ChildProcess child;
        EXPECT_TRUE (child.start (arguments));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (30000);
        return std::make_pair (child.getExitCode(), output);
    };

    const auto [code, output] = run ({ "--program", "Master Loud" });
    ASSERT_EQ (code, 0u) << output;
    // Cuts the text between the gain reduction label and the end of that line; if the label is
    // absent the line is empty and both checks below fail.
    const auto line = output.fromFirstOccurrenceOf ("gain reduction: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    // getDoubleValue reads the leading number after "at most ", which must exceed 1 dB for the
    // loud part of the demo signal.
    EXPECT_TRUE (line.contains (" dB after the last block, at most ")) << output;
    // The demo's loud half drives "Master Loud" into reduction.
    EXPECT_GT (line.fromFirstOccurrenceOf ("at most ", false, false).getDoubleValue(), 1.0) << output;

    // Asking for bypass must fail with a nonzero status and say why, rather than render.
    const auto [bypassCode, bypassOutput] = run ({ "--bypass" });
    EXPECT_NE (bypassCode, 0u);
    EXPECT_TRUE (bypassOutput.contains ("no host bypass here")) << bypassOutput;
}
