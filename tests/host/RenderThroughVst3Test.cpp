// Audio, state and programs through the built Sorvane.vst3, held against the
// processor linked in directly (sorvane-render-inprocess, a separate process
// so each side has its own copy of the framework).
#include "HostTestSupport.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

using namespace sorvane::host;
using namespace sorvane::host::test;

namespace
{
// Fixes the path to the built VST3, so the tests in this file need only the rate and block size.
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
{
    return test::load (SORVANE_VST3_PATH, sampleRate, blockSize);
}

test::HostedRender renderHosted (const RenderOptions& options)
{
    return test::renderHosted (SORVANE_VST3_PATH, options);
}

/** The state block the plug-in itself wrote, out of the host's VST3 state. */
std::unique_ptr<juce::XmlElement> pluginDocument (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    // The host's state is an XML document in binary form. Its IComponent child holds the plug-in's
    // own state as base64 text, which decodes to a second binary XML document.
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // Each failed step returns null, and the callers assert on that.
    if (hostXml == nullptr)
        return {};
    auto* component = hostXml->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

} // namespace

TEST (ThroughVst3, EveryRateAndBlockSizeGivesTheInProcessSamples)
{
    // The loop bounds of 4 match the lengths of these two arrays.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 64, 512, 4096 };

    for (int r = 0; r < 4; ++r)
    {
        for (int b = 0; b < 4; ++b)
        {
            RenderOptions options;
            options.sampleRate = rates[r];
            options.sampleRateGiven = true;
            options.demoSeconds = 0.06;
            // Each rate and each block size runs in both precisions somewhere in the grid.
            options.doublePrecision = (r + b) % 2 == 1;
            const int n = blocks[b];
            // The announced size, shorter ones, and a release and prepare after the third block.
            options.blockSizes = n == 1 ? juce::Array<int> { 1 } : juce::Array<int> { n, n / 3 + 1, 1, n };
            // After three blocks the render releases and prepares again, so state that survives a
            // re-prepare is covered on both sides.
            options.prepareAgainAfterBlocks = 3;
            options.sideChainFile = "demo";
            if (options.doublePrecision)
                options.program = "Sidechain Bass";
            else
            {
                options.program = "Master Loud";
                options.settings = { "dbThreshold=0.2", "dbHPEnable=1", "dbHP=0.3", "dbMSInput=1", "dbRMS=0.4" };
            }
            // Each failure is reported with the full argument list, which can be passed to the
            // render tools to repeat that run.
            SCOPED_TRACE (options.toArguments().joinIntoString (" "));

            test::expectHostedEqualsInProcess (SORVANE_VST3_PATH, options);
        }
    }
}

TEST (ThroughVst3, MonoFileGivesTheInProcessSamples)
{
    juce::TemporaryFile monoFile (".wav");
    juce::AudioBuffer<double> mono (1, 20000);
    // The demo signal is made at 44100 Hz and exactly 20000 samples long. Channel 1 is copied into
    // a one-channel file, so the plug-in's main bus must end up mono.
    const auto demo = makeDemoSignal (44100.0, 20000 / 44100.0);
    mono.copyFrom (0, 0, demo, 1, 0, 20000);
    juce::String error;
    ASSERT_TRUE (writeWav (monoFile.getFile(), mono, 44100.0, error)) << error;

    RenderOptions options;
    options.inputFile = monoFile.getFile().getFullPathName();
    options.program = "Vocal";
    options.blockSizes = { 256, 100 };

    auto hosted = renderHosted (options);
    ASSERT_TRUE (hosted.error.isEmpty()) << hosted.error;
    EXPECT_EQ (hosted.instance->getMainBusNumInputChannels(), 1);
    juce::String log;
    // Passing 1 channel makes the raw file be read as mono, to match the hosted output.
    const auto expected = renderInProcess (options, 1, log);
    ASSERT_EQ (expected.getNumSamples(), 20000) << log;
    EXPECT_EQ (firstDifference (hosted.output, expected), -1);
}

TEST (ThroughVst3, StateSavedByTheHostRestoresInAFreshInstance)
{
    RenderOptions options;
    options.demoSeconds = 0.2;
    options.program = "Pad";
    options.settings = { "dbKnee=0.35", "dbRMS=0.777", "dbLimit=0", "dbMSInput=1", "dbEnable=1" };

    auto original = renderHosted (options);
    ASSERT_TRUE (original.error.isEmpty()) << original.error;
    juce::MemoryBlock hostState;
    original.instance->getStateInformation (hostState);
    const auto originalDocument = pluginDocument (*original.instance);
    ASSERT_NE (originalDocument, nullptr);
    // Comparing in float: the setting 0.35 must come back as the same float as 350 * 0.001f.
    EXPECT_EQ ((float) originalDocument->getDoubleAttribute ("dbKnee"), 350 * 0.001f);

    // A fresh instance with nothing but the host's saved state.
    RenderJob job;
    // Plain options carry no program or settings, so whatever the fresh instance ends up holding
    // can only come from the saved host state.
    RenderOptions plain;
    plain.demoSeconds = options.demoSeconds;
    juce::String error;
    ASSERT_TRUE (makeRenderJob (plain, job, error)) << error;
    auto fresh = load (job.sampleRate, plain.announcedBlockSize());
    ASSERT_NE (fresh, nullptr);
    // The state is set before configure so that it is in place when the fresh instance is
    // prepared. flush then passes any pending parameter changes to the plug-in before its document
    // is read.
    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
    ASSERT_TRUE (configure (*fresh, job, error)) << error;
    flush (*fresh);

    const auto restoredDocument = pluginDocument (*fresh);
    ASSERT_NE (restoredDocument, nullptr);
    // With false, attribute order counts too, so the restored document must list its attributes in
    // the same order as the original.
    EXPECT_TRUE (restoredDocument->isEquivalentTo (originalDocument.get(), false))
        << restoredDocument->toString() << "\n" << originalDocument->toString();

    // Rendered from the restored state, the sound is the original's.
    const auto output = render (*fresh, job);
    EXPECT_EQ (firstDifference (output, original.output), -1);
}

TEST (ThroughVst3, ThirteenProgramsInTheFactoryPresetsList)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    const juce::StringArray names { "Default", "Kick", "Kick Hardcore", "Snare", "Percussion", "Bass", "Lead",
                                    "Pad", "Vocal", "Master Gentle", "Master Loud", "Master Extreme", "Sidechain Bass" };
    ASSERT_EQ (instance->getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (instance->getProgramName (i), names[i]) << i;

    // Reads the VST3 unit interface directly, so the program list that a VST3 host sees is checked
    // as well as the framework's program names.
    struct ListReader : juce::ExtensionsVisitor
    {
        juce::String listName;
        int count = -1;
        juce::StringArray programs;

        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* units = nullptr;
            auto* component = client.getIComponentPtr();
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
                || units == nullptr)
                return;

            Steinberg::Vst::ProgramListInfo info {};
            if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
            {
                // VST3 names are fixed-size UTF-16 arrays. String128 is zero-initialised before
                // each call, so a name the plug-in does not fill reads as empty.
                listName = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.name));
                count = info.programCount;
                for (int i = 0; i < count; ++i)
                {
                    Steinberg::Vst::String128 name {};
                    units->getProgramName (info.id, i, name);
                    programs.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                }
            }
            // queryInterface added a reference, and this releases it.
            units->release();
        }
    } reader;
    instance->getExtensions (reader);

    EXPECT_EQ (reader.listName, "Factory Presets");
    EXPECT_EQ (reader.count, 13);
    EXPECT_EQ (reader.programs, names);
}

TEST (ThroughVst3, SelectingAProgramSetsThePluginsParameters)
{
    // Landed Threshold and Ratio of every program, in steps of 0.001.
    const int thresholds[] = { 501, 355, 50, 422, 251, 484, 447, 462, 316, 562, 955, 977, 18 };
    const int ratios[] = { 474, 184, 1000, 421, 579, 1000, 289, 1000, 1000, 147, 474, 1000, 1000 };

    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // The order starts away from 0 and jumps across the list, so each selection is checked against
    // a different program than the one before it, not against the default.
    for (int i : { 3, 0, 12, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 })
    {
        SCOPED_TRACE (i);
        instance->setCurrentProgram (i);
        // Without this empty block, the program's parameter values might not yet have reached the
        // plug-in, and the document would show the previous program.
        flush (*instance);
        EXPECT_EQ (instance->getCurrentProgram(), i);

        const auto document = pluginDocument (*instance);
        ASSERT_NE (document, nullptr);
        // The document's decimals identify the single-precision value.
        EXPECT_EQ ((float) document->getDoubleAttribute ("dbThreshold"), (float) thresholds[i] * 0.001f);
        EXPECT_EQ ((float) document->getDoubleAttribute ("dbRatio"), (float) ratios[i] * 0.001f);
        // Only program 12 turns the side chain on.
        EXPECT_EQ (document->getIntAttribute ("dbSideChain"), i == 12 ? 1 : 0);
    }
}

TEST (ThroughVst3, HostBypassPassesAudioUntouched)
{
    for (bool doublePrecision : { false, true })
    {
        for (int block : { 1, 512 })
        {
            SCOPED_TRACE (::testing::Message() << (doublePrecision ? "double" : "float") << ", blocks of " << block);
            RenderOptions options;
            options.demoSeconds = 0.05;
            options.program = "Master Extreme";
            options.bypass = true;
            options.doublePrecision = doublePrecision;
            options.blockSizes = { block };

            auto hosted = renderHosted (options);
            ASSERT_TRUE (hosted.error.isEmpty()) << hosted.error;

            // In single precision the plug-in received float-rounded input, so bypass is checked
            // against that rounded input, not against the original doubles.
            EXPECT_EQ (firstDifference (hosted.output, inputAsReceived (hosted, doublePrecision)), -1);
        }
    }
}
