// Saved states with damaged bytes inside attribute values, handed to the built
// plug-in the three ways a host restores a project: the VST3's
// IComponent::setState and the VST2's bank and program chunks. Each block runs
// under a time limit in a child process, so that one which never returns
// fails as a hang, apart from one that crashes. Stray UTF-8 continuation bytes
// that read as '&' and ';' once sent the XML parser round in circles forever.
#include "DamagedStates.h"
#include "HostTestSupport.h"
#include "StateProbe.h"
#include "Vst3ComponentState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>

using namespace sorvane::host;
using namespace sorvane::host::test;
namespace damaged = sorvane::host::damaged;

namespace
{
/** A saved state split into its document and whatever the format's wrapper
    puts after it (the VST3 wrapper's private data; nothing for VST2). */
struct SavedState
{
    std::string document;
    Bytes trailer;
    Bytes original; // the block as the plug-in wrote it

    /** The binary XML block ("VC2!", the text length, the text, a zero) with
        the trailer, the size fields consistent with the text. */
    Bytes withDocument (const std::string& text) const
    {
        Bytes block { 'V', 'C', '2', '!' };
        const auto length = (uint32_t) text.size();
        for (int i = 0; i < 4; ++i)
            block.push_back ((uint8_t) (length >> (8 * i)));
        block.insert (block.end(), text.begin(), text.end());
        block.push_back (0);
        block.insert (block.end(), trailer.begin(), trailer.end());
        return block;
    }
};

SavedState split (const juce::MemoryBlock& block)
{
    SavedState state;
    auto* bytes = static_cast<const uint8_t*> (block.getData());
    state.original.assign (bytes, bytes + block.getSize());
    if (block.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return state;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= (uint32_t) bytes[4 + i] << (8 * i);
    if (length == 0 || 9 + (size_t) length > block.getSize())
        return state;
    state.document.assign (reinterpret_cast<const char*> (bytes + 8), length);
    state.trailer.assign (bytes + 9 + length, bytes + block.getSize());
    return state;
}

SavedState savedVst3State()
{
    auto instance = load (SORVANE_VST3_PATH, 48000.0, 64);
    if (instance == nullptr)
        return {};
    auto state = split (vst3ComponentState (*instance));
    // The wrapper's private data follows the document: a zero, the data, its size, the magic text.
    EXPECT_GE (state.trailer.size(), std::strlen (damaged::privateDataMagic) + 8);
    return state;
}

SavedState savedVst2State()
{
    auto instance = load (SORVANE_VST2_PATH, 48000.0, 64);
    juce::MemoryBlock chunk;
    if (instance != nullptr)
        juce::VSTPluginFormat::getChunkData (instance.get(), chunk, false);
    auto state = split (chunk);
    EXPECT_TRUE (state.trailer.empty());
    return state;
}

int seededCases (int suiteShare)
{
    // SORVANE_DAMAGED_STATE_CASES asks for a longer run once in a while.
    if (const char* count = std::getenv ("SORVANE_DAMAGED_STATE_CASES"))
        return std::atoi (count);
    return suiteShare;
}

struct Route
{
    const char* name;
    StateRoute route;
    const char* pluginPath;
    int seededCases;
};

std::ostream& operator<< (std::ostream& out, const Route& route) { return out << route.name; }

/** Fails for every block that hung, crashed or left a value outside 0..1,
    hangs and crashes counted apart. */
void expectAbsorbed (const std::vector<StateOutcome>& outcomes, const std::function<std::string (size_t)>& nameOf)
{
    int hangs = 0, crashes = 0;
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        const auto& outcome = outcomes[i];
        if (outcome.kind == StateOutcome::Kind::hung)
        {
            ++hangs;
            ADD_FAILURE() << "HANG: " << nameOf (i) << " did not return within the time limit";
            continue;
        }
        if (outcome.kind == StateOutcome::Kind::crashed)
        {
            ++crashes;
            ADD_FAILURE() << "CRASH: " << nameOf (i) << " ended the plug-in's process";
            continue;
        }
        ASSERT_EQ (outcome.values.size(), 16u) << nameOf (i);
        for (auto& [id, v] : outcome.values)
            EXPECT_TRUE (v >= 0.0 && v <= 1.0) << nameOf (i) << ": " << id << " = " << v;
    }
    std::cout << outcomes.size() << " blocks: " << hangs << " hung, " << crashes << " crashed\n";
}

class DamagedValues : public ::testing::TestWithParam<Route>
{
protected:
    void SetUp() override
    {
        saved = GetParam().route == StateRoute::vst3Component ? savedVst3State() : savedVst2State();
        ASSERT_NE (saved.document.find ("<MYPLUGINSETTINGS "), std::string::npos);
        // Taken apart and put together again, it is the plug-in's own block.
        ASSERT_EQ (saved.withDocument (saved.document), saved.original);
    }

    SavedState saved;
};
} // namespace

TEST_P (DamagedValues, NamedStatesThatFrozeTheHostAreAbsorbedPromptly)
{
    const auto named = damaged::namedDocuments (saved.document);
    std::vector<Bytes> blocks;
    for (auto& document : named)
    {
        ASSERT_FALSE (document.document.empty()) << document.name;
        blocks.push_back (saved.withDocument (document.document));
    }
    // The first of them is the whole 411-byte state the hang was found with.
    if (GetParam().route == StateRoute::vst3Component)
        EXPECT_EQ (blocks.front().size(), 411u);

    const auto outcomes = probeStates (GetParam().pluginPath, GetParam().route, blocks);
    ASSERT_EQ (outcomes.size(), blocks.size());
    expectAbsorbed (outcomes, [&named] (size_t i) { return std::string (named[i].name); });

    // Each is restored: the damaged value as far as it reads as a number,
    // the others as saved.
    const auto savedDocument = juce::parseXML (saved.document);
    ASSERT_NE (savedDocument, nullptr);
    for (size_t i = 0; i < outcomes.size(); ++i)
        for (auto& [id, v] : outcomes[i].values)
        {
            const auto damaged = named[i].damagedAttribute != nullptr && id == named[i].damagedAttribute;
            const auto expected = damaged ? named[i].damagedValue : savedDocument->getDoubleAttribute (id);
            EXPECT_NEAR (v, expected, 1e-6) << named[i].name << ": " << id;
        }
}

TEST_P (DamagedValues, SeededInsertionsIntoAttributeValuesAreAbsorbedPromptly)
{
    std::mt19937_64 random (18);
    std::vector<std::string> documents;
    std::vector<Bytes> blocks;
    for (int i = seededCases (GetParam().seededCases); i > 0; --i)
    {
        documents.push_back (damaged::withInsertions (random, saved.document));
        blocks.push_back (saved.withDocument (documents.back()));
    }

    const auto outcomes = probeStates (GetParam().pluginPath, GetParam().route, blocks);
    ASSERT_EQ (outcomes.size(), blocks.size());

    // The damage reaches the values: most documents still parse and restore
    // what their damaged values read as.
    const auto defaults = outcomes.front().values;
    const auto changed = std::count_if (outcomes.begin(), outcomes.end(), [&defaults] (auto& o) { return o.values != defaults; });
    EXPECT_GT (changed, (long) outcomes.size() / 4);

    expectAbsorbed (outcomes, [&documents] (size_t i)
    {
        juce::String printable;
        for (auto c : documents[i])
            printable << ((unsigned char) c >= 0x80 ? "\\x" + juce::String::toHexString ((int) (unsigned char) c) : juce::String::charToString (c));
        return "case " + std::to_string (i) + " " + printable.fromFirstOccurrenceOf ("<MYPLUGINSETTINGS", true, false).toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P (ThroughEveryRoute, DamagedValues,
                          ::testing::Values (Route { "Vst3Component", StateRoute::vst3Component, SORVANE_VST3_PATH, 2000 },
                                             Route { "Vst2Bank", StateRoute::vst2Bank, SORVANE_VST2_PATH, 1000 },
                                             Route { "Vst2Program", StateRoute::vst2Program, SORVANE_VST2_PATH, 1000 }),
                          [] (const auto& info) { return std::string (info.param.name); });
