// The built VST2 Sorvane.so through the framework's own VST2 hosting:
// identity, parameters by index, programs, chunks, host bypass, and audio
// held against the processor linked in directly.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace sorvane::host;
using namespace sorvane::host::test;

namespace
{
// Path of the built VST2 binary, fixed when the tests are compiled; every test in this file loads
// from it.
const juce::String vst2Path { SORVANE_VST2_PATH };

// Host order: the index a VST2 host addresses each parameter by.
const juce::StringArray parameterNames { "Enable", "Side Chain", "HP Enable", "Input", "RMS-PEAK", "WIDE", "HP", "Knee",
                                         "Ratio", "Threshold", "Attack", "Release", "Output", "Limit", "M/S Input", "Wet" };
// Same order as parameterNames, so parameterIds[i] is the state attribute that host index i must
// write. The two lists are paired only by position.
const juce::StringArray parameterIds { "dbEnable", "dbSideChain", "dbHPEnable", "dbInput", "dbRMS", "dbWide", "dbHP", "dbKnee",
                                       "dbRatio", "dbThreshold", "dbAttack", "dbRelease", "dbOutput", "dbLimit", "dbMSInput", "dbWet" };
// Program names in program-index order. The program test expects index 12 to be the only program
// that turns Side Chain on.
const juce::StringArray programNames { "Default", "Kick", "Kick Hardcore", "Snare", "Percussion", "Bass", "Lead",
                                       "Pad", "Vocal", "Master Gentle", "Master Loud", "Master Extreme", "Sidechain Bass" };

// Every instance loaded here is asked for 48 kHz and 512-sample blocks. Tests that process audio
// still call prepareToPlay themselves.
std::unique_ptr<juce::AudioPluginInstance> loadVst2()
{
    return load (vst2Path, 48000.0, 512);
}

// Reads the bank chunk (programChunk false) or the program chunk through the framework's VST2
// chunk call. A failed read is recorded as a test failure, but the block is returned anyway, so
// the caller's null check on the parsed document stops the test.
juce::MemoryBlock chunkOf (juce::AudioPluginInstance& instance, bool programChunk)
{
    juce::MemoryBlock chunk;
    EXPECT_TRUE (juce::VSTPluginFormat::getChunkData (&instance, chunk, programChunk));
    return chunk;
}

// Parses a chunk as the framework's binary-wrapped XML. It gives null when the bytes are not in
// that form, and every caller asserts against that.
std::unique_ptr<juce::XmlElement> documentIn (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// Normalised values of all parameters in host index order, so whole states of two instances can be
// compared with one equality.
std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (ThroughVst2, IdentityFlagsAndChannelsAsAHostScansThem)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (describeBundle (vst2Path, description, error)) << error;

    EXPECT_EQ (description.pluginFormatName, "VST");
    EXPECT_EQ (description.name, "Sorvane");
    EXPECT_EQ (description.manufacturerName, "KALMO-AUDIO");
    // The host prints the vendor version 0x020503 with a fourth, zero field.
    EXPECT_EQ (description.version, "2.5.3.0");
    EXPECT_EQ (description.category, "Effect");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 4);
    EXPECT_EQ (description.numOutputChannels, 2);
    // The four characters S, r, v and n are packed into one 32-bit value, with the first character
    // in the top byte.
    EXPECT_EQ (description.uniqueId, ('S' << 24) | ('r' << 16) | ('v' << 8) | 'n');

    // The scan above only read a description. These checks repeat the identity on a loaded
    // instance and add what only an instance can answer.
    auto instance = loadVst2();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Sorvane");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 4);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_TRUE (instance->supportsDoublePrecisionProcessing());
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (ThroughVst2, SixteenParametersByIndexInHostOrder)
{
    auto instance = loadVst2();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 16) << "no bypass parameter: the host's bypass is a call, not a parameter";

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        EXPECT_EQ (parameters[i]->getName (64), parameterNames[i]);

        // A value set through index i lands in the state under the ID of the
        // parameter the processor created i-th.
        const float value = (float) (101 + 37 * i) * 0.001f;
        parameters[i]->setValueNotifyingHost (value);
        // Exact equality, so the parameter must hand back the value just as it was set. Any toggle
        // rounding shows only in the saved state.
        EXPECT_EQ (parameters[i]->getValue(), value);

        // Toggles are saved as on (from 0.5) or off.
        const bool toggle = i < 3 || i == 13 || i == 14;
        // The bank chunk is read again after every single change, so each index is checked against
        // the state on its own.
        const auto document = documentIn (chunkOf (*instance, false));
        ASSERT_NE (document, nullptr);
        // The default of -1 makes a missing attribute fail instead of reading as 0. For example,
        // toggles 0 to 2 get 0.101 to 0.175 and must be saved as 0, while 13 and 14 get 0.582 and
        // 0.619 and must be saved as 1.
        EXPECT_EQ ((float) document->getDoubleAttribute (parameterIds[i], -1.0), toggle ? (value >= 0.5f ? 1.0f : 0.0f) : value);
    }
}

TEST (ThroughVst2, ThirteenProgramsThroughTheProgramCalls)
{
    // Landed Threshold and Ratio of every program, in steps of 0.001.
    const int thresholds[] = { 501, 355, 50, 422, 251, 484, 447, 462, 316, 562, 955, 977, 18 };
    const int ratios[] = { 474, 184, 1000, 421, 579, 1000, 289, 1000, 1000, 147, 474, 1000, 1000 };

    auto instance = loadVst2();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    ASSERT_EQ (instance->getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (instance->getProgramName (i), programNames[i]) << i;

    // Host indices 9, 8 and 1 are Threshold, Ratio and Side Chain in parameterNames order.
    auto* threshold = instance->getParameters()[9];
    auto* ratio = instance->getParameters()[8];
    auto* sideChain = instance->getParameters()[1];
    // The programs are visited out of order: from 3 to 0, up to 12 and back to 1. Each program's
    // values must therefore come from selecting it, not from the one before. The step from 12 to 1
    // checks that Side Chain goes back off.
    for (int i : { 3, 0, 12, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 })
    {
        SCOPED_TRACE (i);
        instance->setCurrentProgram (i);
        EXPECT_EQ (instance->getCurrentProgram(), i);
        // For program 0, for example, Threshold must read exactly 0.501f and Ratio 0.474f.
        EXPECT_EQ (threshold->getValue(), (float) thresholds[i] * 0.001f);
        EXPECT_EQ (ratio->getValue(), (float) ratios[i] * 0.001f);
        EXPECT_EQ (sideChain->getValue(), i == 12 ? 1.0f : 0.0f);
    }
}

TEST (ThroughVst2, BankAndProgramChunksRestoreTheSixteenValuesInAFreshInstance)
{
    auto original = loadVst2();
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (48000.0, 512);
    // Starting from program 7 lays the changes below over a program's values rather than over the
    // defaults.
    original->setCurrentProgram (7);
    // Host index and value pairs: plain values for Knee (0.35), RMS-PEAK (0.777) and Wet (0.25),
    // Limit and M/S Input switched on, and Enable switched off.
    const std::pair<int, float> changes[] = { { 7, 0.35f }, { 4, 0.777f }, { 13, 1.0f }, { 14, 1.0f }, { 0, 0.0f }, { 15, 0.25f } };
    for (auto [index, value] : changes)
        original->getParameters()[index]->setValueNotifyingHost (value);
    // Captured from the instance after the plug-in has applied the changes, so the exact
    // comparison after restoring holds even where toggles round.
    const auto expected = valuesOf (*original);

    const auto bank = chunkOf (*original, false);
    const auto program = chunkOf (*original, true);
    // Both chunks are the processor's one state block.
    EXPECT_EQ (bank, program);
    const auto document = documentIn (bank);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MYPLUGINSETTINGS");
    // Sixteen attributes means one per parameter and no others.
    EXPECT_EQ (document->getNumAttributes(), 16);

    // Each chunk kind is restored into its own fresh instance, so one restore cannot rely on state
    // left by the other.
    for (bool programChunk : { false, true })
    {
        SCOPED_TRACE (programChunk ? "program chunk" : "bank chunk");
        auto fresh = loadVst2();
        ASSERT_NE (fresh, nullptr);
        fresh->prepareToPlay (48000.0, 512);
        const auto& chunk = programChunk ? program : bank;
        ASSERT_TRUE (juce::VSTPluginFormat::setChunkData (fresh.get(), chunk.getData(), (int) chunk.getSize(), programChunk));
        EXPECT_EQ (valuesOf (*fresh), expected);
        // Saving again from the restored instance must give back the original bytes, so a restore
        // followed by a save loses nothing.
        EXPECT_EQ (chunkOf (*fresh, false), bank);
    }
}

TEST (ThroughVst2, HostBypassPassesTheMainInputUntouched)
{
    for (bool doublePrecision : { false, true })
    {
        for (int block : { 1, 333 })
        {
            SCOPED_TRACE (::testing::Message() << (doublePrecision ? "double" : "float") << ", blocks of " << block);
            RenderOptions options;
            options.demoSeconds = 0.05;
            // Master Extreme reduces strongly and the demo side chain is fed as well, so any
            // processing that leaked past bypass would change the output.
            options.program = "Master Extreme";
            options.sideChainFile = "demo";
            options.bypass = true;
            options.doublePrecision = doublePrecision;
            // Single-sample blocks and 333-sample blocks are each rendered on their own.
            options.blockSizes = { block };

            auto hosted = renderHosted (vst2Path, options);
            ASSERT_TRUE (hosted.error.isEmpty()) << hosted.error;
            // Bypass is on here, yet the parameter count must still be 16, because bypass is not
            // added as a parameter.
            EXPECT_EQ (hosted.instance->getParameters().size(), 16);

            // Expecting -1 from firstDifference means the output must match the main input sample
            // for sample, in the precision the plug-in received it.
            EXPECT_EQ (firstDifference (hosted.output, inputAsReceived (hosted, doublePrecision)), -1);
        }
    }
}

TEST (ThroughVst2, AudioEqualsTheInProcessSamples)
{
    struct Case
    {
        double rate;
        bool doublePrecision;
        bool sideChain;
        juce::Array<int> blocks;
        const char* program;
    };
    // Four cases cover both rates, both precisions, and runs with and without side chain, each
    // with uneven block sizes that include a one-sample block.
    const Case cases[] = {
        { 44100.0, false, false, { 511, 7, 1, 300 }, "Master Loud" },
        { 44100.0, true,  true,  { 333, 17, 1 },     "Sidechain Bass" },
        { 96000.0, false, true,  { 129, 1001, 3 },   "Sidechain Bass" },
        { 96000.0, true,  false, { 1023, 5 },        "Kick Hardcore" },
    };

    for (const auto& c : cases)
    {
        RenderOptions options;
        options.sampleRate = c.rate;
        options.sampleRateGiven = true;
        options.demoSeconds = 0.08;
        options.doublePrecision = c.doublePrecision;
        options.blockSizes = c.blocks;
        options.prepareAgainAfterBlocks = 3;
        options.program = c.program;
        // Side-chain cases feed the demo file. The others instead set parameters by host index, so
        // the path without a side chain also runs away from program values.
        if (c.sideChain)
            options.sideChainFile = "demo";
        else
            // By index, as a VST2 host addresses them: Threshold, HP Enable, HP, M/S Input, RMS-PEAK.
            options.settings = { "9=0.2", "2=1", "6=0.3", "14=1", "4=0.4" };
        // The trace lists the options as command-line arguments, so a failure names its case.
        SCOPED_TRACE (options.toArguments().joinIntoString (" "));

        expectHostedEqualsInProcess (vst2Path, options);
    }
}

TEST (ThroughVst2, HostToolReportsAndRendersIt)
{
    auto runTool = [] (juce::StringArray arguments)
    {
        // The tool binary goes first as the program to run, and --plugin with the path is appended
        // after the caller's arguments.
        arguments.insert (0, SORVANE_HOST_TOOL);
        arguments.addArray (juce::StringArray { "--plugin", vst2Path });
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (arguments, juce::ChildProcess::wantStdOut));
        // Only stdout is captured. It is read to the end before waiting, so output cannot pile up
        // in the pipe while the test waits.
        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (30000);
        EXPECT_EQ (tool.getExitCode(), 0u) << output;
        return output;
    };

    const auto info = runTool ({ "--info" });
    // Most expected lines include their trailing newline, so a longer value that shares the prefix
    // does not count as a match.
    for (const char* line : { "name: Sorvane\n", "manufacturer: KALMO-AUDIO\n", "format: VST\n", "parameters: 16\n",
                              "  9 \"Threshold\"", "programs: 13\n", "  12 \"Sidechain Bass\"\n" })
        EXPECT_TRUE (info.contains (line)) << line << "\n" << info;

    juce::TemporaryFile out (".wav");
    const auto render = runTool ({ "--render", "--seconds", "0.2", "--program", "Kick", "--set", "Threshold=0.3",
                                   "--out", out.getFile().getFullPathName() });
    // The tool reports program 1 for Kick, as in programNames. The set line echoes the matched
    // name and the value read back. A VST host gets no gain-reduction value, and the tool says so.
    for (const char* line : { "(VST)\n", "program: 1 \"Kick\"", "set: Threshold=0.3 (Threshold, now 0.300)",
                              "gain reduction: not visible to a VST host" })
        EXPECT_TRUE (render.contains (line)) << line << "\n" << render;
    // A non-empty file is the only check made on the rendered audio.
    EXPECT_TRUE (out.getFile().getSize() > 0);
}
