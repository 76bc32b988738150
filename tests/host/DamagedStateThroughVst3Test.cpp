// Damaged, random and hostile state blocks handed to the built Sorvane.vst3's
// IComponent::setState through the framework's VST3 hosting, as a DAW does
// when it opens a damaged project: the plug-in must never crash, never read
// outside the block, and afterwards hold 16 values inside 0..1. The blocks are
// seeded, so every run sees the same ones; the ones that once brought the
// plug-in down are kept as named cases.
#include "DamagedStates.h"
#include "PluginHost.h"
#include "Vst3ComponentState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sorvane::host;
using namespace sorvane::host::damaged;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto instance = loadPlugin (SORVANE_VST3_PATH, 48000.0, 64, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** Hands the parameter changes queued by the host to the plug-in. */
void flush (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> empty (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    instance.processBlock (empty, midi);
}

/** The block the plug-in itself writes, trailer included: what
    IComponent::getState hands the host. */
Bytes componentState (juce::AudioPluginInstance& instance)
{
    const auto block = vst3ComponentState (instance);
    auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

/** The host's project chunk carrying block as the component's state: the
    framework's hosting hands it on to IComponent::setState unchanged. */
void setComponentState (juce::AudioPluginInstance& instance, const Bytes& block)
{
    setVst3ComponentState (instance, block.data(), block.size());
}

/** The 16 values as the plug-in reports them in its own document. */
std::vector<double> values (juce::AudioPluginInstance& instance)
{
    const auto block = componentState (instance);
    const auto document = juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
    std::vector<double> result;
    if (document == nullptr)
        return result;
    for (auto* name : attributeNames)
        result.push_back (document->getDoubleAttribute (name, -1.0));
    return result;
}

::testing::AssertionResult allInsideUnitRange (const std::vector<double>& v)
{
    if (v.size() != std::size (attributeNames))
        return ::testing::AssertionFailure() << "no document with 16 values";
    for (size_t i = 0; i < v.size(); ++i)
        if (! (v[i] >= 0.0 && v[i] <= 1.0))
            return ::testing::AssertionFailure() << attributeNames[i] << " = " << v[i];
    return ::testing::AssertionSuccess();
}

} // namespace

class DamagedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = load();
        ASSERT_NE (instance, nullptr);
        saved = componentState (*instance);
        ASSERT_GT (saved.size(), std::strlen (privateDataMagic) + 16);
    }

    /** Sets distinct values, saves them, and returns what was saved. */
    std::vector<double> setKnownValues()
    {
        int i = 0;
        for (auto* parameter : instance->getParameters())
            if (i < 16)
                parameter->setValueNotifyingHost ((float) (++i % 4) * 0.25f);
        flush (*instance);
        saved = componentState (*instance);
        return values (*instance);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    Bytes saved;
};

TEST_F (DamagedState, NamedBlocksLeaveTheValuesUnchangedOrRestored)
{
    const auto before = setKnownValues();
    ASSERT_TRUE (allInsideUnitRange (before));

    for (const auto& named : namedBlocks (saved))
    {
        SCOPED_TRACE (named.name);
        setComponentState (*instance, named.block);
        const auto after = values (*instance);
        EXPECT_TRUE (allInsideUnitRange (after));

        // Those that carry a usable document at all carry the saved values
        // or none of the 16 attributes.
        EXPECT_EQ (after, before);
    }
}

TEST_F (DamagedState, ABlockWithAnImpossibleTrailerStillRestoresItsDocument)
{
    const auto wanted = setKnownValues();
    const auto good = Bytes (saved.begin(), saved.end() - (long) (std::strlen (privateDataMagic) + 16));
    for (const uint64_t claimed : std::initializer_list<uint64_t> { saved.size(), 1ull << 40, ~0ull })
    {
        for (auto* parameter : instance->getParameters())
            parameter->setValueNotifyingHost (0.5f);
        flush (*instance);
        ASSERT_NE (values (*instance), wanted);

        setComponentState (*instance, withTrailer (good, {}, claimed));
        EXPECT_EQ (values (*instance), wanted) << "claimed " << claimed;
    }
}

TEST_F (DamagedState, ThousandsOfDamagedAndRandomBlocksAreAbsorbed)
{
    Rng random (20261212);
    const auto known = setKnownValues();
    const auto pristine = saved;

    auto current = known;
    for (int i = 0; i < 3000; ++i)
    {
        const auto block = randomBlock (random, pristine);
        setComponentState (*instance, block);
        const auto after = values (*instance);
        ASSERT_TRUE (allInsideUnitRange (after)) << "block " << i << " of " << block.size() << " bytes";

        // Without the binary XML's magic number up front there is no
        // document to restore: nothing may change.
        if (block.size() < 4 || std::memcmp (block.data(), "VC2!", 4) != 0)
            ASSERT_EQ (after, current) << "block " << i << " of " << block.size() << " bytes";
        current = after;
    }

    // Still saves and restores exactly afterwards.
    setComponentState (*instance, pristine);
    EXPECT_EQ (values (*instance), known);
}
