// Damaged, random and hostile state blocks handed to the built Sorvane.vst3's
// IComponent::setState through the framework's VST3 hosting, as a DAW does
// when it opens a damaged project: the plug-in must never crash, never read
// outside the block, and afterwards hold 16 values inside 0..1. The blocks are
// seeded, so every run sees the same ones; the ones that once brought the
// plug-in down are kept as named cases.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sorvane::host;

namespace
{
using Bytes = std::vector<uint8_t>;
using Rng = std::mt19937_64;

const char* const privateDataMagic = "JUCEPrivateData";

const char* const attributeNames[] = { "dbEnable", "dbSideChain", "dbHPEnable", "dbInput", "dbRMS", "dbWide",
                                       "dbHP", "dbKnee", "dbRatio", "dbThreshold", "dbAttack", "dbRelease",
                                       "dbOutput", "dbLimit", "dbWet", "dbMSInput" };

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
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr || hostXml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock block;
    block.fromBase64Encoding (hostXml->getChildByName ("IComponent")->getAllSubText());
    auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

/** The host's project chunk carrying block as the component's state: the
    framework's hosting hands it on to IComponent::setState unchanged. */
void setComponentState (juce::AudioPluginInstance& instance, const Bytes& block)
{
    juce::XmlElement hostXml ("VST3PluginState");
    hostXml.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (block.data(), block.size()).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostXml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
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

void appendLittleEndian (Bytes& block, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        block.push_back ((uint8_t) (value >> (8 * i)));
}

/** "VC2!", the 32-bit text length, the text: the framework's binary XML. */
Bytes xmlBlock (const std::string& xml)
{
    Bytes block { 'V', 'C', '2', '!' };
    appendLittleEndian (block, xml.size() + 1, 4);
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

/** The wrapper's trailer: a zero, private data, its size, the magic text. */
Bytes withTrailer (Bytes block, const Bytes& privateData, uint64_t claimedSize)
{
    appendLittleEndian (block, 0, 8);
    block.insert (block.end(), privateData.begin(), privateData.end());
    appendLittleEndian (block, claimedSize, 8);
    block.insert (block.end(), privateDataMagic, privateDataMagic + std::strlen (privateDataMagic));
    return block;
}

Bytes onlyTrailer (uint64_t claimedSize)
{
    Bytes block;
    appendLittleEndian (block, claimedSize, 8);
    block.insert (block.end(), privateDataMagic, privateDataMagic + std::strlen (privateDataMagic));
    return block;
}

std::string nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

std::string stateWith (const std::string& attributes)
{
    return "<MYPLUGINSETTINGS " + attributes + "/>";
}

struct NamedBlock
{
    const char* name;
    Bytes block;
};

/** One of each kind of hostile block, the ones that crashed the plug-in
    (or made it read outside the block) among them. */
std::vector<NamedBlock> namedBlocks (const Bytes& saved)
{
    const auto good = Bytes (saved.begin(), saved.end() - (long) (std::strlen (privateDataMagic) + 16));
    std::vector<NamedBlock> blocks {
        // An unchecked trailer size sent the wrapper outside the block; the
        // 23-byte one was enough for a heap-buffer-overflow.
        { "TrailerAloneClaimingAllBytes", onlyTrailer (~0ull) },
        { "TrailerAloneClaimingOneByte", onlyTrailer (1) },
        { "TrailerAloneClaimingZero", onlyTrailer (0) },
        { "TrailerClaimingMoreThanTheBlock", withTrailer (good, {}, saved.size()) },
        { "TrailerClaimingTwoToTheSixtyThree", withTrailer (good, {}, 1ull << 63) },
        { "TrailerClaimingOneLessThanWrapAround", withTrailer (good, {}, ~0ull - 22) },
        { "TrailerClaimingTheWholeBlockExactly", withTrailer (good, {}, good.size() + 8) },
        // Counts and depths in the private data: the huge array hung the
        // host, the deep nesting crashed it.
        { "PrivateDataWithHugeChildCount", withTrailer (good, { 'J', 0, 1, 0, 4, 0xff, 0xff, 0xff, 0x7f }, 9) },
        { "PrivateDataWithHugeArray", withTrailer (good, { 'J', 0, 1, 1, 'B', 0, 1, 5, 7, 4, 0xff, 0xff, 0xff, 0x7f }, 14) },
        { "PrivateDataWithHugeBinary", withTrailer (good, { 'J', 0, 1, 1, 'B', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 }, 12) },
        { "DeeplyNestedPrivateData", [&good]
          {
              // Each level: type "a", no properties, one child.
              Bytes tree;
              for (int i = 0; i < 100000; ++i)
                  tree.insert (tree.end(), { 'a', 0, 1, 0, 1, 1 });
              return withTrailer (good, tree, tree.size());
          }() },
        // Damaged text ending in an incomplete UTF-8 sequence made the XML
        // parser read past its buffer.
        { "UnterminatedQuote", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.5") },
        { "UnterminatedQuoteEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.5\xf0") },
        { "TagNameEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS\xf4") },
        { "TextEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS>\xe2\x82") },
        // Deep XML nesting exhausted the stack.
        { "DeeplyNestedElements", xmlBlock (nested (30000)) },
        { "DeeplyNestedInsideTheState", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.25\">" + nested (5000) + "</MYPLUGINSETTINGS>") },
        // Lengths and sizes far beyond the usual.
        { "LengthFieldBeyondTheBlock", [] { auto b = xmlBlock (stateWith ("x=\"0.5\"")); b[7] = 0x7f; return b; }() },
        { "HugeAttribute", xmlBlock (stateWith ("x=\"" + std::string (1 << 20, '7') + "\"")) },
        { "HugeAttributeName", xmlBlock (stateWith (std::string (1 << 20, 'x') + "=\"1\"")) },
        { "ManyAttributes", [] { std::string a; for (int i = 0; i < 20000; ++i) a += "x=\"0.3\" "; return xmlBlock (stateWith (a)); }() },
    };
    return blocks;
}

void mutate (Rng& random, Bytes& block)
{
    auto below = [&random] (size_t n) { return n == 0 ? 0 : (size_t) (random() % n); };
    for (int n = 1 + (int) below (6); n > 0; --n)
    {
        const size_t size = block.size();
        switch (below (6))
        {
            case 0: if (size > 0) block[below (size)] ^= (uint8_t) (1u << below (8)); break;
            case 1: if (size > 0) block[below (size)] = (uint8_t) random(); break;
            case 2: block.resize (below (size + 1)); break;
            case 3: block.insert (block.begin() + (long) below (size + 1), 1 + below (16), (uint8_t) random()); break;
            case 4: // a new trailer size, anywhere from 0 to 2^64-1
                if (size >= 23)
                {
                    const uint64_t claimed = below (2) ? (uint64_t) random() : (uint64_t) below (size + 32);
                    for (int i = 0; i < 8; ++i)
                        block[size - 23 + (size_t) i] = (uint8_t) (claimed >> (8 * i));
                }
                break;
            default: // a new XML length field
                if (size >= 8)
                {
                    const uint32_t length = below (2) ? (uint32_t) random() : (uint32_t) below (size + 8);
                    for (int i = 0; i < 4; ++i)
                        block[4 + (size_t) i] = (uint8_t) (length >> (8 * i));
                }
                break;
        }
    }
}

Bytes randomBlock (Rng& random, const Bytes& saved)
{
    switch (random() % 4)
    {
        case 0: return onlyTrailer (random() % 2 ? random() : random() % 64);
        case 1:
        {
            Bytes junk (random() % 96);
            for (auto& b : junk)
                b = (uint8_t) random();
            return random() % 2 ? withTrailer (junk, {}, random()) : junk;
        }
        default:
        {
            auto block = saved;
            mutate (random, block);
            return block;
        }
    }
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
