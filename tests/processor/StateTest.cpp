// The saved state: the exact bytes written, what a restore accepts, and what
// it does with every kind of attribute value.
#include "ProcessorTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

using namespace sorvane::test;

namespace
{
// The exact text a fresh processor saves, in the processor's attribute order and number
// formatting; the first two tests compare the saved block against it, so a change to any default
// value, to the attribute order or to how numbers are printed must change this text too.
const char* const newInstanceDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS dbEnable=\"1\" dbSideChain=\"0\" dbHPEnable=\"0\" "
    "dbInput=\"0.5\" dbRMS=\"0.0\" dbWide=\"0.0\" dbHP=\"0.0\" dbKnee=\"0.0\" dbRatio=\"0.4740000367164612\" "
    "dbThreshold=\"0.5010000467300415\" dbAttack=\"0.02000000141561031\" dbRelease=\"0.2670000195503235\" "
    "dbOutput=\"0.5\" dbLimit=\"0\" dbWet=\"1.0\" dbMSInput=\"0\"/>";

/** A state block around `xml`: magic, length (n - 9 unless given), text, zero. */
juce::MemoryBlock makeBlock (const juce::String& xml, std::optional<uint32_t> lengthField = {},
                             const char* magic = "VC2!")
{
    // The block is laid out as 4 magic bytes, a 4-byte length, the UTF-8 text and one zero byte,
    // so it is text.size() + 9 bytes long; a 10-byte text gives a 19-byte block whose default
    // length field is 10.
    const auto text = xml.toStdString();
    juce::MemoryBlock block;
    block.append (magic, 4);
    const uint32_t length = lengthField.value_or ((uint32_t) text.size());
    // The length is split least significant byte first: 0x12345678 is stored as 78 56 34 12.
    const uint8_t le[4] = { (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };
    block.append (le, 4);
    block.append (text.data(), text.size());
    // The empty literal's one byte is its terminator, so this appends the single zero that ends
    // the block.
    block.append ("", 1);
    return block;
}

// Wraps the attributes in the XML declaration and one empty element; tests pass other tags to see
// which ones a restore accepts.
juce::String document (const juce::String& attributes, const juce::String& tag = "MYPLUGINSETTINGS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>";
}

// The normalised value of every parameter in host order, taken before and after a restore to
// compare them.
std::vector<float> valuesOf (SorvaneAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Compares bit patterns rather than using ==, so a NaN equals itself and -0 differs from +0, and a
// restore has to give back exactly the same floats.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct StateFixture : ProcessorFixture
{
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // The size is cast to int, as setStateInformation takes it.
    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    // Counts the recorded notifications whose parameter is an AudioParameterFloat, to tell
    // announcements of continuous values from those of toggles.
    int floatNotifications() const
    {
        int n = 0;
        for (auto& c : listener.changes)
            n += dynamic_cast<juce::AudioParameterFloat*> (processor->getParameters()[c.index]) != nullptr ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (StateFixture, NewInstanceWritesTheExactDocument)
{
    const auto block = save();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto text = juce::String (newInstanceDocument);
    const auto textSize = (size_t) text.getNumBytesAsUTF8();

    // Header of 8 bytes, then the text, then the terminating zero.
    ASSERT_EQ (block.getSize(), 8 + textSize + 1);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field is read least significant byte first and excludes the 9 bytes of header and
    // terminator.
    const uint32_t length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) textSize), text);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Saving must not announce any parameter change.
    EXPECT_TRUE (listener.changes.empty());
}

TEST_F (StateFixture, WritingReplacesWhatTheBlockHeldAndLeavesTheFlag)
{
    // The block starts as 5000 bytes of 0xAB; the saved block must equal a freshly built one, so
    // the save replaces the old contents rather than appending to them or overwriting only a
    // prefix.
    juce::MemoryBlock block (5000, true);
    block.fillWith (0xAB);
    processor->stateJustRestored = true;
    processor->getStateInformation (block);
    EXPECT_EQ (block, makeBlock (newInstanceDocument));
    EXPECT_TRUE (processor->stateJustRestored);
}

TEST_F (StateFixture, TogglesAreWrittenAsZeroOrOneFromTheirOnState)
{
    // 0.5 counts as on, 0.4999 as off, whatever number the host left there.
    asHost (processor->sideChainParam).setValue (0.5f);
    asHost (processor->limitParam).setValue (0.4999f);
    // 0.75 is on as well and must also be written as "1".
    asHost (processor->msInputParam).setValue (0.75f);
    const auto block = save();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("dbSideChain"), "1");
    EXPECT_EQ (xml->getStringAttribute ("dbLimit"), "0");
    EXPECT_EQ (xml->getStringAttribute ("dbMSInput"), "1");
}

TEST_F (StateFixture, RoundTripRestoresEveryValueBitForBitWithElevenNotifications)
{
    // Indices 0, 1, 2, 13 and 14 are the toggles; the other eleven are the float parameters that
    // the restore announces.
    const std::pair<int, float> hostValues[] = { { 0, 0.0f },  { 1, 1.0f },    { 2, 1.0f },   { 3, 0.123f }, { 4, 0.777f },
                                                 { 5, 0.3f },  { 6, 0.999f },  { 7, 0.001f }, { 8, 0.5f },   { 9, 0.01f },
                                                 { 10, 0.9f }, { 11, 0.333f }, { 12, 0.0f },  { 13, 1.0f }, { 14, 1.0f },
                                                 { 15, 0.25f } };
    for (auto& [index, value] : hostValues)
        asHost (param (index)).setValue (value);

    const auto before = valuesOf (*processor);
    restore (save());

    EXPECT_TRUE (sameBits (valuesOf (*processor), before));
    // Exactly eleven notifications: each float parameter is announced even though its value does
    // not change, while a toggle whose state stays the same makes none.
    EXPECT_EQ (listener.changes.size(), 11u);
    EXPECT_EQ (floatNotifications(), 11);
    EXPECT_TRUE (processor->stateJustRestored);

    // Announced in the document's order, which for the numbers is host order.
    const int expectedOrder[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15 };
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ (listener.changes[i].index, expectedOrder[i]) << i;
}

TEST_F (StateFixture, RestoringIntoAFreshInstanceReproducesTheBlockByteForByte)
{
    // A fixed seed makes every run compare the same 200 random states, so a failure can be
    // repeated.
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 200; ++round)
    {
        SorvaneAudioProcessor source;
        for (auto* parameter : source.getParameters())
            parameter->setValue (unit (random));

        juce::MemoryBlock first;
        source.getStateInformation (first);

        SorvaneAudioProcessor fresh;
        fresh.setStateInformation (first.getData(), (int) first.getSize());
        juce::MemoryBlock second;
        fresh.getStateInformation (second);

        // Saving what was just restored must give the same bytes; on failure the document is
        // printed with the round number.
        ASSERT_EQ (first, second) << "round " << round << "\n" << first.toString();

        // Continuous values come back exactly; toggles as their on/off state.
        for (int i = 0; i < 16; ++i)
        {
            auto* original = source.getParameters()[i];
            auto* restored = fresh.getParameters()[i];
            // A toggle comes back as its on/off state: a host value of 0.6 returns as 1.0 and 0.3
            // as 0.0.
            if (dynamic_cast<juce::AudioParameterBool*> (original) != nullptr)
                EXPECT_EQ (restored->getValue(), original->getValue() >= 0.5f ? 1.0f : 0.0f);
            else
                EXPECT_EQ (restored->getValue(), original->getValue());
        }
    }
}

TEST_F (StateFixture, RejectedBlocksChangeNothing)
{
    // Every document here would change Enable and Knee if it were read.
    const auto valid = document ("dbEnable=\"0\" dbKnee=\"0.9\"");
    const auto text = valid.toStdString();

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // Takes a copy of the block and cuts it to the given size, leaving only part of the header.
    auto truncated = [] (juce::MemoryBlock b, size_t size) { b.setSize (size); return b; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "four bytes", truncated (makeBlock (valid), 4) });
    cases.push_back ({ "eight bytes, header only", truncated (makeBlock (valid), 8) });
    cases.push_back ({ "wrong magic", makeBlock (valid, {}, "VC2?") });
    cases.push_back ({ "magic in the other byte order", makeBlock (valid, {}, "!2CV") });
    cases.push_back ({ "length zero", makeBlock (valid, 0u) });
    // Lengths up to 0x7FFFFFFF that run past the end are read up to the block's end (see the next
    // test), so a length is refused for its size alone only when its top bit is set.
    cases.push_back ({ "length with its top bit set", makeBlock (valid, 0x80000000u | (uint32_t) text.size()) });
    cases.push_back ({ "length all ones", makeBlock (valid, 0xFFFFFFFFu) });
    cases.push_back ({ "not XML", makeBlock ("dbEnable=0 dbKnee=0.9") });
    cases.push_back ({ "whitespace only", makeBlock ("   ") });
    cases.push_back ({ "declaration only", makeBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") });
    cases.push_back ({ "unterminated attribute", makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbKnee=\"0.9/>") });
    cases.push_back ({ "text ending inside a character reference",
                       makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbKnee=\"0.9\" dbWet=\"&#x") });
    cases.push_back ({ "another tag", makeBlock (document ("dbEnable=\"0\" dbKnee=\"0.9\"", "MYPLUGINSETTING")) });
    cases.push_back ({ "a longer tag", makeBlock (document ("dbEnable=\"0\" dbKnee=\"0.9\"", "MYPLUGINSETTINGSX")) });
    cases.push_back ({ "right tag one level down",
                       makeBlock ("<STATE><MYPLUGINSETTINGS dbEnable=\"0\" dbKnee=\"0.9\"/></STATE>") });
    // Three bytes short, the text read stops before the closing quote of dbKnee.
    cases.push_back ({ "length cutting the document short", makeBlock (valid, (uint32_t) text.size() - 3) });

    // Each case runs twice, so that a rejected block is seen to leave stateJustRestored unchanged
    // whether it was false or true.
    for (bool flagBefore : { false, true })
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << c.name << (flagBefore ? ", flag set" : ""));
            processor->stateJustRestored = flagBefore;
            const auto before = valuesOf (*processor);
            restore (c.block);
            EXPECT_TRUE (sameBits (valuesOf (*processor), before));
            EXPECT_TRUE (listener.changes.empty());
            EXPECT_EQ (processor->stateJustRestored, flagBefore);
            // Clears the recorded notifications, so each case starts with none.
            listener.clear();
        }
    }

    // A null pointer with size zero is refused in the same way.
    processor->setStateInformation (nullptr, 0);
    EXPECT_TRUE (listener.changes.empty());
}

TEST_F (StateFixture, LengthPastTheEndIsReadUpToTheBlocksEnd)
{
    const auto xml = document ("dbEnable=\"0\" dbKnee=\"0.9\"");
    // The last value of extra makes the length field exactly 0x7FFFFFFF, the largest a restore
    // reads up to the block's end.
    for (uint32_t extra : { 1u, 100u, 0x7FFFFFFFu - (uint32_t) xml.length() })
    {
        replaceProcessor();
        restore (makeBlock (xml, (uint32_t) xml.getNumBytesAsUTF8() + extra));
        EXPECT_FALSE (processor->enableParam->get()) << extra;
        EXPECT_EQ (processor->kneeParam->get(), gridValue (900)) << extra;
        EXPECT_TRUE (processor->stateJustRestored);
    }
}

TEST_F (StateFixture, TagIsMatchedWithoutRegardToCaseAttributeNamesExactly)
{
    for (const char* tag : { "MYPLUGINSETTINGS", "mypluginsettings", "MyPluginSettings" })
    {
        SCOPED_TRACE (tag);
        replaceProcessor();
        // DBWIDE, dbwide and dbLIMIT differ from real attribute names only in case and must be
        // ignored, so Wide stays 0 and Limit stays off, while the tag is accepted in any case.
        restore (makeBlock (document ("dbKnee=\"0.9\" DBWIDE=\"0.7\" dbwide=\"0.7\" dbLIMIT=\"1\"", tag)));
        EXPECT_EQ (processor->kneeParam->get(), gridValue (900));
        EXPECT_EQ (processor->wideParam->get(), 0.0f);
        EXPECT_FALSE (processor->limitParam->get());
        EXPECT_TRUE (processor->stateJustRestored);
    }
}

TEST_F (StateFixture, DocumentWithoutOurAttributesKeepsValuesButStillAnnouncesTheNumbers)
{
    asHost (processor->limitParam).setValue (1.0f);
    asHost (processor->kneeParam).setValue (0.4f);
    const auto before = valuesOf (*processor);

    // The root has no db attribute of its own; the child's dbKnee and the text must be ignored,
    // yet every float parameter is still announced once.
    restore (makeBlock ("<MYPLUGINSETTINGS other=\"1\"><child dbKnee=\"1\"/>text</MYPLUGINSETTINGS>"));

    EXPECT_TRUE (sameBits (valuesOf (*processor), before));
    EXPECT_EQ (listener.changes.size(), 11u);
    EXPECT_EQ (floatNotifications(), 11);
    EXPECT_TRUE (processor->stateJustRestored);
}

TEST_F (StateFixture, AttributesAreFoundInAnyOrder)
{
    // Attributes are looked up by name, so their order in the document does not matter.
    restore (makeBlock (document ("dbWet=\"0.25\" dbMSInput=\"1\" dbKnee=\"0.5\" dbEnable=\"0\" dbInput=\"0.75\"")));
    EXPECT_EQ (processor->wetParam->get(), gridValue (250));
    EXPECT_TRUE (processor->msInputParam->get());
    EXPECT_EQ (processor->kneeParam->get(), gridValue (500));
    EXPECT_FALSE (processor->enableParam->get());
    EXPECT_EQ (processor->inputParam->get(), gridValue (750));
}

TEST_F (StateFixture, NumbersAreNarrowedSnappedAndClamped)
{
    struct Case
    {
        const char* text;
        float expected; // NaN: the value held before the restore
    };
    const float keep = std::numeric_limits<float>::quiet_NaN();
    // Out-of-range numbers are clamped, values are snapped to the grid that gridValue expresses
    // (0.0005 up to its first step, 0.0004 down to 0), text after a number and leading spaces are
    // ignored, and text that is not a number reads as 0.
    const Case cases[] = {
        { "1.5", 1.0f },          { "-0.2", 0.0f },          { "0.12345", gridValue (123) }, { "0.0005", gridValue (1) },
        { "0.0004", 0.0f },       { "0.9996", 1.0f },        { "inf", 1.0f },                { "-inf", 0.0f },
        { "1e300", 1.0f },        { "-1e300", 0.0f },        { "nan", keep },                { "NaN", keep },
        { "loud", 0.0f },         { "", 0.0f },              { "0.3 dB", gridValue (300) },  { " 0.6", gridValue (600) },
        { "0.5010000467300415", gridValue (501) },
        // Exponents too long for an int: still the infinity or zero they mean.
        { "1e2240000069", 1.0f }, { "1e-2240000069", 0.0f }, { "-1e4294967297", 0.0f }, { "5e99999999999999999999", 1.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Before each case the host sets 0.444, so a case that keeps the value has a known one and
        // any change is visible.
        asHost (processor->kneeParam).setValue (0.444f);
        const float held = processor->kneeParam->get();
        listener.clear();

        restore (makeBlock (document (juce::String ("dbKnee=\"") + c.text + "\"")));

        const float expected = std::isnan (c.expected) ? held : c.expected;
        EXPECT_EQ (processor->kneeParam->get(), expected);
        // Knee is index 7, the eighth attribute in the saved order, and it is announced exactly
        // once, even when a NaN leaves its value as it was.
        EXPECT_EQ (listener.countFor (7), 1);
    }
}

TEST_F (StateFixture, TogglesAreOnForAnyNonZeroNumber)
{
    // Any non-zero number is on, nan, inf and 1e-30 included; "-0", "", and text that is not a
    // number count as zero and so as off.
    const std::pair<const char*, bool> cases[] = { { "0", false },   { "1", true },    { "0.4", true },  { "-1", true },
                                                   { "nan", true },  { "inf", true },  { "0.0", false }, { "-0", false },
                                                   { "text", false }, { "", false },   { "2", true },    { "1e-30", true } };

    for (bool onBefore : { false, true })
    {
        for (auto& [text, on] : cases)
        {
            SCOPED_TRACE (::testing::Message() << "\"" << text << "\" starting " << (onBefore ? "on" : "off"));
            asHost (processor->limitParam).setValue (onBefore ? 1.0f : 0.0f);
            listener.clear();

            restore (makeBlock (document (juce::String ("dbLimit=\"") + text + "\"")));

            EXPECT_EQ (processor->limitParam->get(), on);
            // Starting from exactly 0 or 1, the host's value ends at exactly 0 or 1.
            EXPECT_EQ (asHost (processor->limitParam).getValue(), on ? 1.0f : 0.0f);
            // A toggle is announced only when its state flips.
            EXPECT_EQ (listener.countFor (13), on != onBefore ? 1 : 0);
        }
    }
}

TEST_F (StateFixture, RestoredTogglesOnlyAnnounceAChangeOfState)
{
    // A host value of 0.7 is on; restoring "1" keeps it on without a word,
    // and leaves the host's number alone.
    asHost (processor->hpEnableParam).setValue (0.7f);
    restore (makeBlock (document ("dbHPEnable=\"1\" dbEnable=\"1\" dbSideChain=\"0\"")));
    // Indices 0, 1 and 2 are Enable, Side Chain and HP Enable; Enable starts on and Side Chain
    // off, as in the default document, so none of them changes state.
    EXPECT_EQ (listener.countFor (0), 0);
    EXPECT_EQ (listener.countFor (1), 0);
    EXPECT_EQ (listener.countFor (2), 0);
    EXPECT_EQ (asHost (processor->hpEnableParam).getValue(), 0.7f);
}
