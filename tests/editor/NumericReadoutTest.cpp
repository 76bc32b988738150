// The readouts are drawn glyph by glyph from the digit art: these tests pin
// the text each value becomes and the x position of every glyph.

#include "EditorTestSupport.h"
#include "NumericReadout.h"
#include "assets/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace sorvane::test;

namespace
{
// asInteger chooses whole numbers over one decimal place. maxChars is the field width the text is
// cut to, and text is the expected string.
struct FormatCase
{
    bool asInteger;
    int maxChars;
    double value;
    const char* text;
};

// Prints, for example, "one decimal 5 of -20".
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << (c.asInteger ? "integer " : "one decimal ") << c.maxChars << " of " << c.value;
}
} // namespace

class ReadoutText : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (ReadoutText, IsTheValueFormattedAndCutToTheField)
{
    const auto& c = GetParam();
    EXPECT_EQ (sorvane::readout::format (c.asInteger, c.maxChars, c.value), c.text);
}

// Cutting keeps the leading characters. "123456.0" cut to five gives "12345", and "12345.7" fits
// in nine unchanged.
INSTANTIATE_TEST_SUITE_P (
    Values, ReadoutText,
    ::testing::Values (FormatCase { false, 5, -20.0, "-20.0" },
                       FormatCase { false, 5, 5.0, "5.0" },
                       FormatCase { false, 5, -40.1, "-40.1" },
                       FormatCase { false, 5, 0.0, "0.0" },
                       FormatCase { false, 5, -6.04, "-6.0" },
                       FormatCase { false, 5, 2.25, "2.2" },     // exact tie: to even, like printf
                       FormatCase { false, 5, 0.05, "0.1" },     // 0.05 lies just above the tie
                       FormatCase { true, 4, 51.95, "51" },      // truncated, not rounded
                       FormatCase { true, 3, 47.4, "47" },
                       FormatCase { true, 3, 100.0, "100" },
                       FormatCase { true, 3, -0.5, "0" },        // no minus sign
                       FormatCase { true, 3, 0.0, "0" },
                       FormatCase { true, 4, 1025.0, "1025" },
                       FormatCase { true, 4, 2000.0, "2000" },
                       FormatCase { false, 4, 99.9000015258789, "99.9" },
                       FormatCase { false, 4, 100.0, "100." },   // "100.0" cut to four
                       FormatCase { false, 4, 99.96, "100." },
                       FormatCase { false, 5, 123456.0, "12345" },
                       FormatCase { true, 3, 12345.0, "123" },
                       FormatCase { false, 9, 12345.67, "12345.7" },
                       FormatCase { true, 3, 1.0e300, "0" }));   // out of int range: harmless

// Sweeps 24001 values from -50 to 250 in steps of 0.0125. This passes through exact ties such as
// 0.05, and nine characters are enough for every one.
TEST (ReadoutText, AgreesWithPrintfOneDecimalAcrossTheRange)
{
    // printf follows the process locale; compare against its "C" form.
    const std::string previousLocale = std::setlocale (LC_NUMERIC, nullptr);
    std::setlocale (LC_NUMERIC, "C");

    for (int i = -4000; i <= 20000; ++i)
    {
        // The nudge 0.00001 * (i % 7) is between -0.00006 and 0.00006, and takes the sign of i.
        // For i = 4 the value is 0.05 + 0.00004 = 0.05004, which prints as "0.1".
        const double value = i * 0.0125 + 0.00001 * (i % 7);
        char expected[64];
        std::snprintf (expected, sizeof (expected), "%.1f", value);
        ASSERT_EQ (sorvane::readout::format (false, 9, value), expected) << value;
    }

    std::setlocale (LC_NUMERIC, previousLocale.c_str());
}

//==============================================================================
namespace
{
// A glyph's left x and its character.
struct Glyph
{
    int x;
    char c;
};

// The digit strip is 16 px wide with 22-px rows: rows 0 to 9 hold the digits and row 10 the minus
// sign.
juce::Image digits() { return art (EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize); }
juce::Image point() { return art (EmbeddedImages::decimalPointImage, EmbeddedImages::decimalPointImageSize); }

/** The glyphs copied from the art to where they belong; glyph cells do not
    overlap, so this is exactly what a correct readout draws. */
juce::Image expectedGlyphs (const std::vector<Glyph>& glyphs)
{
    // 1045 px is wide enough for the rightmost field, whose '0' ends at 1017 + 16 = 1033.
    return render (1045, 22, [&] (juce::Graphics& g)
    {
        for (auto& glyph : glyphs)
        {
            if (glyph.c == '.')
            {
                g.drawImageAt (point(), glyph.x, 0);
                continue;
            }

            // For example, '7' is taken from rows 154 to 175 of the strip.
            const int row = glyph.c == '-' ? 10 : glyph.c - '0';
            g.drawImageAt (digits().getClippedImage ({ 0, row * 22, 16, 22 }), glyph.x, 0);
        }
    });
}

// name labels the case, x is the field's left edge, and glyphs are the expected characters with
// their x positions.
struct ReadoutCase
{
    const char* name;
    int x;
    bool asInteger;
    int maxChars;
    double value;
    std::vector<Glyph> glyphs;
};

void PrintTo (const ReadoutCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class ReadoutGlyphs : public ::testing::TestWithParam<ReadoutCase>
{
};

// Digits advance 16 px and the point 8 px. The text ends at x + 16 * (maxChars - 1) + 8 when it
// has a point, and at x + 16 * maxChars when it has none. For example, "5.0" in the field at 12
// ends at 84, so it starts at 84 - 40 = 44.
TEST_P (ReadoutGlyphs, AreRightAlignedWithThePointAdvancingEightPixels)
{
    const auto& c = GetParam();
    const auto drawn = render (1045, 22, [&] (juce::Graphics& g)
    {
        // Draws the readout at the case's field position, on row 0.
        SorvaneAudioProcessorEditor::drawNumericReadout (g, c.x, 0, c.asInteger, c.maxChars, c.value);
    });

    EXPECT_SAME_PIXELS (drawn, expectedGlyphs (c.glyphs));
}

INSTANTIATE_TEST_SUITE_P (
    Fields, ReadoutGlyphs,
    ::testing::Values (
        ReadoutCase { "InputMinus20", 12, false, 5, -20.0, { { 12, '-' }, { 28, '2' }, { 44, '0' }, { 60, '.' }, { 68, '0' } } },
        ReadoutCase { "Input5", 12, false, 5, 5.0, { { 44, '5' }, { 60, '.' }, { 68, '0' } } },
        ReadoutCase { "InputBeforeTheFirstTick", 12, false, 5, 0.0, { { 44, '0' }, { 60, '.' }, { 68, '0' } } },
        ReadoutCase { "ThresholdFillsAllFiveCells", 483, false, 5, -40.1,
                      { { 483, '-' }, { 499, '4' }, { 515, '0' }, { 531, '.' }, { 539, '1' } } },
        ReadoutCase { "HPIsTruncated", 293, true, 4, 51.95, { { 325, '5' }, { 341, '1' } } },
        ReadoutCase { "RMS47", 131, true, 3, 47.4, { { 147, '4' }, { 163, '7' } } },
        ReadoutCase { "RMS100", 131, true, 3, 100.0, { { 131, '1' }, { 147, '0' }, { 163, '0' } } },
        ReadoutCase { "WideMinusHalfHasNoSign", 221, true, 3, -0.5, { { 253, '0' } } },
        ReadoutCase { "WetBeforeTheFirstTick", 985, true, 3, 0.0, { { 1017, '0' } } },
        ReadoutCase { "PeakHeldBelow100", 636, false, 4, 99.9000015258789,
                      { { 636, '9' }, { 652, '9' }, { 668, '.' }, { 676, '9' } } },
        ReadoutCase { "Peak100LosesItsLastDigit", 636, false, 4, 100.0,
                      { { 636, '1' }, { 652, '0' }, { 668, '0' }, { 684, '.' } } }),
    [] (const auto& p) { return std::string (p.param.name); });

// Any character other than a digit, minus sign or point must draw the zero glyph.
TEST (ReadoutGlyphs, AnyOtherCharacterShowsTheZeroGlyph)
{
    auto glyph = [] (char c)
    {
        return render (16, 22, [c] (juce::Graphics& g) { SorvaneAudioProcessorEditor::drawReadoutGlyph (g, 0, 0, c); });
    };

    const auto zero = glyph ('0');
    // If '0' and '1' looked alike, matching zero would prove nothing, so the art must tell them
    // apart.
    ASSERT_TRUE (firstDifference (glyph ('1'), zero).has_value()) << "the art must tell 0 from 1";

    for (char c : { 'a', 'Z', 'e', '+', ' ', ',', '/', ':', 'n' })
        EXPECT_SAME_PIXELS (glyph (c), zero);
}

// The replacement strip's rows carry red = 20 * row + 10. That runs from 10 for row 0 to 210 for
// row 10, and (red - 10) / 20 recovers the row.
TEST (ReadoutGlyphs, CellWidthAndAdvanceComeFromTheDigitArt)
{
    // A 20-px strip whose rows are told apart by colour.
    auto strip = blankImage (20, 242);
    {
        juce::Graphics g (strip);

        for (int row = 0; row < 11; ++row)
        {
            g.setColour (juce::Colour ((juce::uint8) (20 * row + 10), 0, 0));
            g.fillRect (0, row * 22, 20, 22);
        }
    }

    ScopedArtReplacement replaced (EmbeddedImages::digitStripImage, strip);

    const auto drawn = render (200, 22, [] (juce::Graphics& g)
    {
        SorvaneAudioProcessorEditor::drawNumericReadout (g, 0, 0, false, 5, -20.0);
    });

    auto rowAt = [&] (int x) { return (drawn.getPixelAt (x, 11).getRed() - 10) / 20; };

    // Each cell is sampled one pixel in, on row 11. The 20-px cells advance 20, while the point
    // still advances 8, so the final '0' spans 68 to 87 and column 88 stays clear.
    EXPECT_EQ (rowAt (1), 10);  // '-' at 0
    EXPECT_EQ (rowAt (21), 2);  // '2' at 20
    EXPECT_EQ (rowAt (41), 0);  // '0' at 40
    EXPECT_EQ (rowAt (69), 0);  // '0' at 68, 8 px after the point at 60
    EXPECT_EQ (rowAt (87), 0);
    EXPECT_EQ (drawn.getPixelAt (88, 11).getAlpha(), 0);
}
