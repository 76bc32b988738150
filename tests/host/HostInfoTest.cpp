// The built Sorvane.vst3 as a DAW sees it, loaded through the framework's
// VST3 hosting.
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
struct LoadedPlugin : ::testing::Test
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (sorvane::host::describeBundle (SORVANE_VST3_PATH, description, error)) << error;
        instance = sorvane::host::loadPlugin (SORVANE_VST3_PATH, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }
};
} // namespace

TEST_F (LoadedPlugin, ReportsItsIdentity)
{
    EXPECT_EQ (description.name, "Sorvane");
    EXPECT_EQ (instance->getName(), "Sorvane");
    EXPECT_EQ (description.manufacturerName, "KALMO-AUDIO");
    EXPECT_EQ (description.version, "2.5.3");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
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
    const float defaults[] = { 1, 0, 0, 0.5f, 0, 0, 0, 0, 0.474f, 0.501f, 0.02f, 0.267f, 0.5f, 0, 0, 1 };

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 17);

    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), expected[i]) << i;
        // The VST3 boundary carries normalised values as doubles; allow that rounding only.
        EXPECT_NEAR (parameters[i]->getValue(), defaults[i], 1e-6) << expected[i];
        EXPECT_NEAR (parameters[i]->getDefaultValue(), defaults[i], 1e-6) << expected[i];
    }

    juce::StringArray rest;
    for (int i = expected.size(); i < parameters.size(); ++i)
        rest.add (parameters[i]->getName (100));
    EXPECT_TRUE (rest.contains ("Bypass")) << rest.joinIntoString (", ");
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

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

TEST (HostTool, FailsClearlyForAMissingBundle)
{
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { SORVANE_HOST_TOOL, "--info", "--plugin", "/nonexistent/Nothing.vst3" }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (10000));
    EXPECT_NE (tool.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("sorvane-host:")) << output;
}
