// Many thousands of damaged, random and hostile state blocks: the processor
// must absorb all of them, keep every value inside 0..1, and still save and
// restore correctly afterwards. Seeded, so every run sees the same blocks.
#include "BlockTestSupport.h"

#include <cmath>
#include <random>
#include <string>

using namespace sorvane::test;

namespace
{
using Rng = std::mt19937_64;

// Inclusive at both ends, as std::uniform_int_distribution is.
int uniformInt (Rng& random, int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

// Picks uniformly from a fixed-size array; N is deduced, so the bound follows the table's length.
template <typename T, size_t N>
const T& pick (Rng& random, const T (&items)[N]) { return items[(size_t) uniformInt (random, 0, (int) N - 1)]; }

// The sixteen real IDs, plus copies with changed case and short names that match no parameter.
// Documents therefore mix known, near-miss and unknown attributes.
const char* const attributeNames[] = { "dbEnable", "dbSideChain", "dbHPEnable", "dbInput", "dbRMS", "dbWide",
                                       "dbHP", "dbKnee", "dbRatio", "dbThreshold", "dbAttack", "dbRelease",
                                       "dbOutput", "dbLimit", "dbWet", "dbMSInput", "DBKNEE", "dbwet", "x", "db" };

// Root tag names that differ in case, length or content, including an empty one.
const char* const tags[] = { "MYPLUGINSETTINGS", "mypluginsettings", "MYPLUGINSETTING", "STATE", "a", "" };

// Strings that test number parsing at its edges: NaN and infinities, values past float and double
// range, subnormals, hex and comma notation, partial exponents, raw non-ASCII bytes and character
// references.
const char* const oddValues[] = { "nan", "-nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e-320", "4.9e-324",
                                  "0x10", "1,5", "", " ", "--1", "+0.5", "0.5e", "e5", "9999999999999999999999",
                                  "0.00000000000000000000000000001", "1.0000000000000002", "true", "\xc3\xa9",
                                  "&amp;", "&#0;", "&lt;1", "&#x110000;" };

// Four equally likely kinds: an odd value, a decimal in -2..3 printed with six decimals by
// to_string, an integer in -3..3, or up to 12 printable ASCII characters. That last kind may
// include quotes or angle brackets that break the surrounding XML.
std::string randomValue (Rng& random)
{
    switch (uniformInt (random, 0, 3))
    {
        case 0: return pick (random, oddValues);
        case 1: return std::to_string (std::uniform_real_distribution<double> (-2.0, 3.0) (random));
        case 2: return std::to_string (uniformInt (random, -3, 3));
        default:
        {
            std::string junk;
            for (int i = uniformInt (random, 0, 12); i > 0; --i)
                junk += (char) uniformInt (random, 32, 126);
            return junk;
        }
    }
}

// Three times in four the document starts with an XML declaration. Up to 24 attributes follow, and
// names may repeat. One time in five the element gets a child setting knee plus text; otherwise it
// closes itself.
std::string randomDocument (Rng& random)
{
    std::string xml;
    if (uniformInt (random, 0, 3) != 0)
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string tag = pick (random, tags);
    xml += "<" + tag;
    for (int i = uniformInt (random, 0, 24); i > 0; --i)
        xml += std::string (" ") + pick (random, attributeNames) + "=\"" + randomValue (random) + "\"";
    xml += uniformInt (random, 0, 4) == 0 ? "><child dbKnee=\"1\"/>text</" + tag + ">" : std::string ("/>");
    return xml;
}

// Layout is four header bytes, a 32-bit length written least significant byte first, the text and
// a trailing zero the length need not count. A 40-character document gives a 49-byte block.
std::vector<uint8_t> wrap (const std::string& xml, uint32_t length)
{
    std::vector<uint8_t> block (8 + xml.size() + 1, 0);
    std::copy_n ("VC2!", 4, block.begin());
    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
    std::copy (xml.begin(), xml.end(), block.begin() + 8);
    return block;
}

// A real saved state from a processor whose parameters all got random host values, used as
// material for mutation.
std::vector<uint8_t> savedBlockWithRandomValues (Rng& random)
{
    SorvaneAudioProcessor source;
    for (auto* parameter : source.getParameters())
        parameter->setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    juce::MemoryBlock block;
    source.getStateInformation (block);
    auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

// Applies one to six random edits. size is reread each time because earlier edits change the
// block's length.
void mutate (Rng& random, std::vector<uint8_t>& block)
{
    for (int n = uniformInt (random, 1, 6); n > 0; --n)
    {
        const int size = (int) block.size();
        switch (uniformInt (random, 0, 5))
        {
            case 0: // flip bits
                if (size > 0)
                    block[(size_t) uniformInt (random, 0, size - 1)] ^= (uint8_t) (1u << uniformInt (random, 0, 7));
                break;
            case 1: // overwrite with any byte
                if (size > 0)
                    block[(size_t) uniformInt (random, 0, size - 1)] = (uint8_t) uniformInt (random, 0, 255);
                break;
            case 2: // cut
                // May cut the block to nothing, so later edits in this call must cope with an
                // empty block.
                block.resize ((size_t) uniformInt (random, 0, size));
                break;
            case 3: // insert a run of bytes
            {
                std::vector<uint8_t> run ((size_t) uniformInt (random, 1, 16));
                for (auto& b : run)
                    b = (uint8_t) uniformInt (random, 0, 255);
                block.insert (block.begin() + uniformInt (random, 0, size), run.begin(), run.end());
                break;
            }
            // Only blocks still holding eight header bytes get a new length: either any 32-bit
            // value or one near the real size.
            case 4: // a new length field
                if (size >= 8)
                {
                    const uint32_t length = uniformInt (random, 0, 1) ? (uint32_t) random() : (uint32_t) uniformInt (random, 0, size + 8);
                    for (int i = 0; i < 4; ++i)
                        block[(size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
                }
                break;
            default: // duplicate a stretch in place
                if (size > 1)
                {
                    const int from = uniformInt (random, 0, size - 1);
                    // len is at most 32 and never runs past the end. The stretch is copied out
                    // first because insert may invalidate iterators into the block.
                    const int len = uniformInt (random, 1, juce::jmin (32, size - from));
                    std::vector<uint8_t> copy (block.begin() + from, block.begin() + from + len);
                    block.insert (block.begin() + uniformInt (random, 0, size), copy.begin(), copy.end());
                }
                break;
        }
    }
}

// Four equally likely sources: a mutated real save; a random document whose length is correct or,
// one time in six, random; a correctly sized document then mutated; or up to 64 random bytes, half
// the time starting with the header.
std::vector<uint8_t> nextBlock (Rng& random)
{
    switch (uniformInt (random, 0, 3))
    {
        case 0:
        {
            auto block = savedBlockWithRandomValues (random);
            mutate (random, block);
            return block;
        }
        case 1:
        {
            const auto xml = randomDocument (random);
            return wrap (xml, uniformInt (random, 0, 5) == 0 ? (uint32_t) random() : (uint32_t) xml.size());
        }
        case 2:
        {
            auto block = wrap (randomDocument (random), 0);
            // Subtracting 9 removes the 8 header bytes and the trailing zero, leaving the
            // document's own length.
            const auto length = (uint32_t) block.size() - 9;
            for (int i = 0; i < 4; ++i)
                block[(size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
            mutate (random, block);
            return block;
        }
        default:
        {
            std::vector<uint8_t> block ((size_t) uniformInt (random, 0, 64));
            for (auto& b : block)
                b = (uint8_t) uniformInt (random, 0, 255);
            if (block.size() >= 4 && uniformInt (random, 0, 1))
                std::copy_n ("VC2!", 4, block.begin());
            return block;
        }
    }
}

// NaN fails both comparisons, so the negated check catches it along with values outside 0..1.
bool everyValueInRange (SorvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            return false;
    }
    return true;
}
} // namespace

// With a fixed seed the 50000 blocks are identical on every run.
TEST (StateFuzz, DamagedAndRandomBlocksAreAbsorbed)
{
    Rng random (0x5eed5eedULL);
    SorvaneAudioProcessor processor;
    prepareLikeAHost (processor, 48000.0, 64);

    constexpr int rounds = 50000;
    int accepted = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const auto block = nextBlock (random);
        // Cleared each round so that stateJustRestored afterwards shows whether this block was
        // accepted.
        processor.stateJustRestored = false;

        // Some hosts hand over sizes that don't match; a negative one must be refused too.
        int size = (int) block.size();
        // One round in fifty passes a negative size alongside a valid pointer.
        if (uniformInt (random, 0, 49) == 0)
            size = -uniformInt (random, 1, 1000);
        // An empty block is passed as a null pointer with size 0.
        processor.setStateInformation (block.empty() ? nullptr : block.data(), block.empty() ? 0 : size);
        accepted += processor.stateJustRestored ? 1 : 0;

        ASSERT_TRUE (everyValueInRange (processor)) << "round " << round;

        // Every 500th round processes a four-channel buffer from the current state and requires
        // finite output on the two output channels.
        if (round % 500 == 0)
        {
            auto buffer = makeBuffer (4, 64, (uint64_t) round);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "round " << round;
        }
    }

    // Both kinds must really have been exercised.
    EXPECT_GT (accepted, rounds / 10);
    // At least a tenth of the blocks must be accepted and at least a tenth refused, so both paths
    // really run.
    EXPECT_LT (accepted, rounds - rounds / 10);

    // A working round trip afterwards, from whatever state the fuzzing left.
    juce::MemoryBlock first;
    processor.getStateInformation (first);
    SorvaneAudioProcessor fresh;
    fresh.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    fresh.getStateInformation (second);
    // Saving, restoring into a fresh processor and saving again must give identical bytes.
    EXPECT_EQ (first, second);
    for (int i = 0; i < 16; ++i)
    {
        auto* original = processor.getParameters()[i];
        const bool isToggle = dynamic_cast<juce::AudioParameterBool*> (original) != nullptr;
        // A fuzzed toggle can hold any value in 0..1. After the round trip it reads back as 1 from
        // 0.5 up and as 0 below, matching the toggle threshold.
        const float expected = isToggle ? (original->getValue() >= 0.5f ? 1.0f : 0.0f) : original->getValue();
        EXPECT_EQ (fresh.getParameters()[i]->getValue(), expected) << i;
    }
}
