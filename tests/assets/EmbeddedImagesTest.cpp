// The editor derives control bounds, glyph advances, fader width and meter
// segment width from these images, and paints them over each other assuming
// particular transparency. These tests pin what the layout and painting rely
// on, so a regenerated image that drifts shows up here instead of as a
// misplaced control.

#include "assets/EmbeddedImages.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
// The three ways an image may use alpha; HasTheTransparencyItIsPaintedWith checks each one with
// its own pixel test.
enum class Alpha
{
    opaque,          // every pixel 255
    blank,           // every pixel 0
    hasTransparency  // art on a transparent background
};

// 2 and 6 are the colour-type values stored in a PNG IHDR chunk, so an entry compares directly
// with the header byte read below. rgbOrRgba is negative, so no stored byte can ever equal it, and
// the header test reads it as "accept either 2 or 6".
enum PngColourType : int
{
    rgb = 2,
    rgba = 6,
    rgbOrRgba = -1  // opaque art that may be stored with an alpha channel
};

// One row of the image table: the symbol name, used in messages and test names, then the embedded
// bytes and their count, and then the decoded size, PNG colour type and alpha pattern the editor
// relies on.
struct ExpectedImage
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    int colourType;
    Alpha alpha;
};

// gtest finds this overload for the parameter type, so a failing case is printed by its image name
// instead of as raw field bytes.
void PrintTo (const ExpectedImage& entry, std::ostream* os) { *os << entry.name; }

// A function-local static, so the table is built once and ValuesIn can read it when the suite is
// instantiated. The width and height of each entry must agree both with what the decoder returns
// and with the IHDR fields stored in the bytes.
const std::vector<ExpectedImage>& allImages()
{
    using namespace EmbeddedImages;
    static const std::vector<ExpectedImage> entries {
        { "backgroundImage",       backgroundImage,       backgroundImageSize,       1045, 410, rgb,       Alpha::opaque },
        { "logoImage",             logoImage,             logoImageSize,             182,  49,  rgba,      Alpha::hasTransparency },
        { "blankButtonImage",      blankButtonImage,      blankButtonImageSize,      57,   28,  rgba,      Alpha::blank },
        { "meterStripImage",       meterStripImage,       meterStripImageSize,       216,  26,  rgba,      Alpha::hasTransparency },
        { "digitStripImage",       digitStripImage,       digitStripImageSize,       16,   242, rgba,      Alpha::hasTransparency },
        { "decimalPointImage",     decimalPointImage,     decimalPointImageSize,     8,    22,  rgba,      Alpha::hasTransparency },
        { "faderCapImage",         faderCapImage,         faderCapImageSize,         78,   55,  rgba,      Alpha::hasTransparency },
        { "faderTopShadeImage",    faderTopShadeImage,    faderTopShadeImageSize,    78,   55,  rgba,      Alpha::hasTransparency },
        { "faderBottomShadeImage", faderBottomShadeImage, faderBottomShadeImageSize, 78,   55,  rgba,      Alpha::hasTransparency },
        { "enableToggleStrip",     enableToggleStrip,     enableToggleStripSize,     44,   88,  rgbOrRgba, Alpha::opaque },
        { "sideChainToggleStrip",  sideChainToggleStrip,  sideChainToggleStripSize,  86,   88,  rgb,       Alpha::opaque },
        { "hpEnableToggleStrip",   hpEnableToggleStrip,   hpEnableToggleStripSize,   86,   88,  rgb,       Alpha::opaque },
        { "msInputToggleStrip",    msInputToggleStrip,    msInputToggleStripSize,    86,   88,  rgb,       Alpha::opaque },
        { "limitToggleStrip",      limitToggleStrip,      limitToggleStripSize,      86,   64,  rgb,       Alpha::opaque },
    };
    return entries;
}

// Decodes through juce::ImageCache. A load whose bytes cannot be decoded returns an invalid image,
// which the tests that need pixels assert against first.
juce::Image load (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

// Alpha from 0 (transparent) to 255 (opaque).
int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

// Every pixel of the image (or of `area`) for which `predicate` fails is a
// fault; the message names the first one so a failing image is easy to find.
std::string firstPixelWhere (const juce::Image& image, juce::Rectangle<int> area,
                             const std::function<bool (int x, int y, juce::Colour)>& isFault)
{
    // Scans rows from top to bottom and each row from left to right, so the pixel reported is the
    // first fault in that order. An empty area scans nothing and passes.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); isFault (x, y, c))
                return "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ") ARGB "
                       + c.toString().toStdString();
    // The empty string means that no pixel failed. Tests compare against "", so on failure gtest
    // prints the coordinates and colour of the first faulty pixel.
    return {};
}

// The same scan over the whole image.
std::string firstPixelWhere (const juce::Image& image, const std::function<bool (int, int, juce::Colour)>& isFault)
{
    return firstPixelWhere (image, image.getBounds(), isFault);
}

// PNG stores its integers with the most significant byte first. For example, the bytes 00 00 00 0D
// give 13, the IHDR length checked below.
uint32_t bigEndian32 (const unsigned char* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

//==============================================================================
class EachEmbeddedImage : public ::testing::TestWithParam<ExpectedImage> {};

// Decoding must succeed and must produce exactly the size in the table, because the editor derives
// its layout from these dimensions.
TEST_P (EachEmbeddedImage, DecodesThroughTheImageCacheAtItsExactSize)
{
    const auto& entry = GetParam();
    const auto image = load (entry.data, entry.size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), entry.width);
    EXPECT_EQ (image.getHeight(), entry.height);
}

// Reads the header straight from the bytes: the 8-byte signature, then the first chunk's 4-byte
// length and 4-byte type, then the IHDR data from offset 16. That data holds width (16), height
// (20), bit depth (24), colour type (25) and interlace method (28).
TEST_P (EachEmbeddedImage, IsAnEightBitNonInterlacedPngOfTheRightColourType)
{
    const auto& entry = GetParam();
    // 33 = signature 8 + length 4 + type 4 + IHDR data 13 + CRC 4, the fewest bytes that hold a
    // complete header. Asserting this first keeps every read below in bounds.
    ASSERT_GE (entry.size, 33);
    const auto* bytes = reinterpret_cast<const unsigned char*> (entry.data);

    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // An ASSERT ends the test on bytes that are not a PNG, so later offsets are never read as
    // header fields.
    ASSERT_TRUE (std::equal (std::begin (signature), std::end (signature), bytes));
    // IHDR must be the first chunk and must carry 13 bytes of data; only then are the fixed
    // offsets 16 to 28 valid.
    ASSERT_EQ (bigEndian32 (bytes + 8), 13u);
    ASSERT_EQ (std::string (reinterpret_cast<const char*> (bytes + 12), 4), "IHDR");

    EXPECT_EQ (bigEndian32 (bytes + 16), uint32_t (entry.width));
    EXPECT_EQ (bigEndian32 (bytes + 20), uint32_t (entry.height));
    EXPECT_EQ (bytes[24], 8) << "bit depth";
    EXPECT_EQ (bytes[28], 0) << "interlace method";

    const int colourType = bytes[25];
    // rgbOrRgba lets either stored type pass. Every other entry must match its colour-type byte
    // exactly.
    if (entry.colourType == rgbOrRgba)
        EXPECT_TRUE (colourType == rgb || colourType == rgba) << "colour type " << colourType;
    else
        EXPECT_EQ (colourType, entry.colourType);
}

TEST_P (EachEmbeddedImage, HasTheTransparencyItIsPaintedWith)
{
    const auto& entry = GetParam();
    const auto image = load (entry.data, entry.size);
    ASSERT_TRUE (image.isValid());

    switch (entry.alpha)
    {
        case Alpha::opaque:
            // Opaque art: any pixel anywhere with alpha below 255 fails.
            EXPECT_EQ (firstPixelWhere (image, [] (int, int, juce::Colour c) { return c.getAlpha() != 255; }), "");
            break;
        case Alpha::blank:
            // Blank art: any pixel with alpha above 0 fails.
            EXPECT_EQ (firstPixelWhere (image, [] (int, int, juce::Colour c) { return c.getAlpha() != 0; }), "");
            break;
        case Alpha::hasTransparency:
            // The top-left pixel must be transparent. Then EXPECT_NE turns the usual fault search
            // into a presence check: a pixel with alpha above 0 must exist somewhere in the image.
            EXPECT_EQ (alphaAt (image, 0, 0), 0) << "the top-left corner is background";
            EXPECT_NE (firstPixelWhere (image, [] (int, int, juce::Colour c) { return c.getAlpha() > 0; }), "")
                << "the image has no ink at all";
            break;
    }
}

// Names each instance after its image, so a failure reads like
// Art/EachEmbeddedImage.HasTheTransparencyItIsPaintedWith/logoImage.
INSTANTIATE_TEST_SUITE_P (Art, EachEmbeddedImage, ::testing::ValuesIn (allImages()),
                          [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
TEST (LogoImage, IsTranslucentAndKeepsItsInkInsideItsBox)
{
    // Tests that go beyond the shared table load the image directly through its symbols.
    const auto logo = load (EmbeddedImages::logoImage, EmbeddedImages::logoImageSize);
    const juce::Rectangle<int> inkBox { 4, 4, 174, 41 };   // x 4..177, y 4..44

    // No pixel may exceed alpha 212, so the logo never fully hides what it is painted over.
    EXPECT_EQ (firstPixelWhere (logo, [] (int, int, juce::Colour c) { return c.getAlpha() > 212; }), "");
    // Any visible pixel outside the ink box fails. This leaves a clear margin of 4 pixels on every
    // side of the 182 x 49 image: 182 - 178 on the right and 49 - 45 at the bottom.
    EXPECT_EQ (firstPixelWhere (logo, [&] (int x, int y, juce::Colour c)
                                { return c.getAlpha() != 0 && ! inkBox.contains (x, y); }), "");

    // The name fills the box rather than sitting in a corner of it.
    juce::Rectangle<int> inked;
    // Builds the bounding box of the strongly inked pixels (alpha above 100). The first hit
    // replaces the empty rectangle instead of joining it, because a union with the default
    // rectangle at (0, 0) would stretch the box out to the origin.
    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
            if (alphaAt (logo, x, y) > 100)
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
    // Strong ink must span at least 150 of the 174 columns in the box and at least 30 of its 41
    // rows.
    EXPECT_GE (inked.getWidth(), 150);
    EXPECT_GE (inked.getHeight(), 30);
}

//==============================================================================
TEST (MeterStripImage, EachSegmentIsAnOpaqueBarWithAGapAndAVerticalGlowOnly)
{
    const auto strip = load (EmbeddedImages::meterStripImage, EmbeddedImages::meterStripImageSize);
    // 216 / 8 = 27. The assertion below stops the test if the strip width changes, since every
    // column computation here assumes this segment width.
    constexpr int segmentWidth = 27;
    ASSERT_EQ (strip.getWidth() / 8, segmentWidth);

    // Inside each 27-pixel segment, column 0 and columns 25 to 26 are gap, and rows outside 3 to
    // 22 of the 26 lie beyond the glow. Any ink there fails; for example, x = 52 gives sx = 25, a
    // gap column of the second segment.
    EXPECT_EQ (firstPixelWhere (strip, [] (int x, int y, juce::Colour c)
                                {
                                    const int sx = x % segmentWidth;
                                    const bool gapColumn = sx == 0 || sx >= 25;
                                    const bool outsideGlowRows = y < 3 || y > 22;
                                    return c.getAlpha() != 0 && (gapColumn || outsideGlowRows);
                                }),
               "");
    // Columns 1 to 24 of rows 8 to 17 form the solid bar of each segment and must be fully opaque.
    EXPECT_EQ (firstPixelWhere (strip, [] (int x, int y, juce::Colour c)
                                {
                                    const int sx = x % segmentWidth;
                                    return sx >= 1 && sx <= 24 && y >= 8 && y <= 17 && c.getAlpha() != 255;
                                }),
               "");
}

TEST (MeterStripImage, SixGreenBarsThenTwoOrange)
{
    const auto strip = load (EmbeddedImages::meterStripImage, EmbeddedImages::meterStripImageSize);
    // Reference colours for the bar centres. A tolerance of 24 on each channel allows for small
    // differences in shading.
    const juce::Colour green { 192, 255, 233 }, orange { 255, 213, 150 };

    for (int segment = 0; segment < 8; ++segment)
    {
        // x = segment * 27 + 12 is the middle of a bar, for example 147 for the sixth segment. Row
        // 12 lies inside the opaque rows 8 to 17.
        const auto centre = strip.getPixelAt (segment * 27 + 12, 12);
        // Segments 0 to 5 are green and segments 6 and 7 are orange.
        const auto expected = segment < 6 ? green : orange;
        EXPECT_NEAR (centre.getRed(), expected.getRed(), 24) << "segment " << segment + 1;
        EXPECT_NEAR (centre.getGreen(), expected.getGreen(), 24) << "segment " << segment + 1;
        EXPECT_NEAR (centre.getBlue(), expected.getBlue(), 24) << "segment " << segment + 1;
    }
}

//==============================================================================
struct ExpectedShade
{
    const char* name;
    const char* data;
    int size;
    int firstRow, lastRow;  // the box, with x 31..46
    int strongestRow;       // where the shade reaches its full 156
    // The row at the far end of the fade, where alpha must be below 16. It may lie above or below
    // strongestRow.
    int faintestRow;
};

void PrintTo (const ExpectedShade& entry, std::ostream* os) { *os << entry.name; }

class FaderShade : public ::testing::TestWithParam<ExpectedShade> {};

TEST_P (FaderShade, IsPureBlackOnlyInsideItsBoxAndNeverDarkerThan156)
{
    const auto& entry = GetParam();
    const auto shade = load (entry.data, entry.size);
    // The right and bottom edges of leftTopRightBottom are exclusive. So 47 and lastRow + 1 give
    // columns 31 to 46 and rows firstRow to lastRow inclusive, for example rows 6 to 17 for the
    // top shade.
    const auto box = juce::Rectangle<int>::leftTopRightBottom (31, entry.firstRow, 47, entry.lastRow + 1);

    EXPECT_EQ (firstPixelWhere (shade, [&] (int x, int y, juce::Colour c)
                                {
                                    // Fully transparent pixels are allowed anywhere; only visible
                                    // pixels are judged.
                                    if (c.getAlpha() == 0)
                                        return false;
                                    const bool black = c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0;
                                    // A visible pixel fails if it lies outside the box, is not
                                    // pure black, or has alpha above 156.
                                    return ! box.contains (x, y) || ! black || c.getAlpha() > 156;
                                }),
               "");
}

TEST_P (FaderShade, FadesAwayFromTheCapEdge)
{
    const auto& entry = GetParam();
    const auto shade = load (entry.data, entry.size);
    // Column 38 lies in the middle of the box's columns 31 to 46.
    constexpr int column = 38;

    // The shade must reach exactly 156 at its strongest row, the same limit the previous test sets
    // as a maximum.
    EXPECT_EQ (alphaAt (shade, column, entry.strongestRow), 156);
    // Walks from the strongest row toward the faintest in whichever direction it lies. That is
    // downward for the top shade (rows 7 to 17) and upward for the bottom shade (rows 46 to 36).
    const int step = entry.faintestRow > entry.strongestRow ? 1 : -1;
    for (int y = entry.strongestRow; y != entry.faintestRow; y += step)
        EXPECT_GE (alphaAt (shade, column, y), alphaAt (shade, column, y + step)) << "row " << y;
    EXPECT_LT (alphaAt (shade, column, entry.faintestRow), 16);
}

// Fields after the size: firstRow, lastRow, strongestRow, faintestRow. The two shades are mirror
// images, each strongest next to the cap.
INSTANTIATE_TEST_SUITE_P (Art, FaderShade,
                          ::testing::Values (ExpectedShade { "top", EmbeddedImages::faderTopShadeImage,
                                                         EmbeddedImages::faderTopShadeImageSize, 6, 17, 7, 17 },
                                             ExpectedShade { "bottom", EmbeddedImages::faderBottomShadeImage,
                                                         EmbeddedImages::faderBottomShadeImageSize, 36, 47, 46, 36 }),
                          [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
TEST (FaderCapImage, HasItsBevelsGrooveAndAShadowFadingToTheEdges)
{
    const auto cap = load (EmbeddedImages::faderCapImage, EmbeddedImages::faderCapImageSize);
    // 39 is the middle column of the 78-pixel-wide cap.
    constexpr int x = 39;
    const auto brightness = [&] (int y) { return cap.getPixelAt (x, y).getPerceivedBrightness(); };

    // The cap body, columns 12 to 67 and rows 8 to 45, must be fully opaque. The sample rows used
    // below all lie inside it.
    EXPECT_EQ (firstPixelWhere (cap, { 12, 8, 56, 38 }, [] (int, int, juce::Colour c) { return c.getAlpha() != 255; }),
               "");
    EXPECT_GT (brightness (19), brightness (10)) << "upper bevel brightens to the highlight";
    EXPECT_GT (brightness (19), brightness (40)) << "highlight is above the lower bevel";
    // Perceived brightness ranges from 0 to 1. Rows 26 and 27 must each be darker by more than 0.3
    // than the rows just outside them, which forms the groove.
    EXPECT_GT (brightness (23), brightness (26) + 0.3f) << "index groove";
    EXPECT_GT (brightness (31), brightness (27) + 0.3f) << "index groove";

    // These are the four corner pixels of the 78 x 55 image; 77 and 54 are the last indices.
    for (const auto corner : { juce::Point<int> { 0, 0 }, { 77, 0 }, { 0, 54 }, { 77, 54 } })
        EXPECT_LT (alphaAt (cap, corner.x, corner.y), 24) << corner.toString();
    // Along the centre column, alpha rises from the top and bottom edges toward the body, so the
    // shadow fades outward.
    EXPECT_LT (alphaAt (cap, x, 0), alphaAt (cap, x, 5));
    EXPECT_LT (alphaAt (cap, x, 54), alphaAt (cap, x, 48));
}

//==============================================================================
// Glyph rule: a pixel above half opacity is body, anything fainter is glow.
// Bodies stay inside x 2..13, y 2..19 of the 16 x 22 cell; glow reaches at
// most two pixels past the body.
constexpr int glyphWidth = 16, glyphHeight = 22, bodyThreshold = 128;

// Glyphs are stacked vertically, so glyph n occupies rows n * 22 to n * 22 + 21. For example, the
// '8' starts at row 176.
juce::Rectangle<int> cellOf (int glyph) { return { 0, glyph * glyphHeight, glyphWidth, glyphHeight }; }

// Returns, in cell coordinates, the bounding box of the pixels whose alpha is above the threshold;
// the result is empty if there are none. It seeds the box from the first hit for the same reason
// as the logo test.
juce::Rectangle<int> extentAbove (const juce::Image& strip, int glyph, int threshold)
{
    juce::Rectangle<int> extent;
    const auto cell = cellOf (glyph);
    for (int y = 0; y < glyphHeight; ++y)
        for (int x = 0; x < glyphWidth; ++x)
            if (alphaAt (strip, x, cell.getY() + y) > threshold)
                extent = extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : extent.getUnion ({ x, y, 1, 1 });
    return extent;
}

// The allowed body rectangle for one glyph of the strip, with its character, which is used only
// for printing and naming.
struct GlyphBounds
{
    char glyph;
    int index;
    juce::Rectangle<int> body;  // cell coordinates, inclusive bounds as a rectangle
};

void PrintTo (const GlyphBounds& g, std::ostream* os) { *os << g.glyph; }

class DigitGlyph : public ::testing::TestWithParam<GlyphBounds> {};

TEST_P (DigitGlyph, KeepsItsBodyAndGlowWhereTheReadoutExpectsThem)
{
    const auto& g = GetParam();
    const auto strip = load (EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize);

    const auto body = extentAbove (strip, g.index, bodyThreshold);
    ASSERT_FALSE (body.isEmpty());
    // The measured body must fit entirely within the allowed rectangle for this glyph.
    EXPECT_TRUE (g.body.contains (body)) << "body " << body.toString() << " outside " << g.body.toString();

    const auto ink = extentAbove (strip, g.index, 0);
    // A threshold of 0 catches every visible pixel, and all of them must lie within two pixels of
    // the body.
    EXPECT_TRUE (body.expanded (2).contains (ink)) << "glow " << ink.toString() << " around " << body.toString();
}

// With exclusive edges, this is columns 2 to 13 and rows 2 to 19.
const juce::Rectangle<int> fullBody = juce::Rectangle<int>::leftTopRightBottom (2, 2, 14, 20);

// The '1' is narrower (columns 10 to 12) and the minus covers only rows 9 to 11. The minus is
// named "minus" because '-' cannot appear in a test name.
INSTANTIATE_TEST_SUITE_P (Art, DigitGlyph,
                          ::testing::Values (GlyphBounds { '0', 0, fullBody },
                                             GlyphBounds { '1', 1, juce::Rectangle<int>::leftTopRightBottom (10, 2, 13, 20) },
                                             GlyphBounds { '2', 2, fullBody }, GlyphBounds { '3', 3, fullBody },
                                             GlyphBounds { '4', 4, fullBody }, GlyphBounds { '5', 5, fullBody },
                                             GlyphBounds { '6', 6, fullBody }, GlyphBounds { '7', 7, fullBody },
                                             GlyphBounds { '8', 8, fullBody }, GlyphBounds { '9', 9, fullBody },
                                             GlyphBounds { '-', 10, juce::Rectangle<int>::leftTopRightBottom (2, 9, 14, 12) }),
                          [] (const auto& param)
                          { return param.param.glyph == '-' ? std::string ("minus") : std::string (1, param.param.glyph); });

TEST (DigitStripImage, GlyphsAreTheSevenSegmentDigitsInOrder)
{
    const auto strip = load (EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize);

    // One probe per segment, in the middle of where that segment is drawn;
    // x 11 lies in the right-hand segments of both the '1' and the others.
    struct Probe { char segment; int x, y; };
    const Probe probes[] = { { 'a', 7, 3 }, { 'b', 11, 6 }, { 'c', 11, 14 }, { 'd', 7, 18 },
                             { 'e', 3, 14 }, { 'f', 3, 6 }, { 'g', 7, 10 } };
    // lit[n] lists the segments that glyph n lights. Index 10, the minus, lights only the middle
    // segment g.
    const char* const lit[] = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg", "g" };

    for (int glyph = 0; glyph < 11; ++glyph)
        for (const auto& p : probes)
        {
            const bool expected = std::string (lit[glyph]).find (p.segment) != std::string::npos;
            // A probe counts as lit only above the body threshold, so glow spilling from a
            // neighbouring segment does not read as lit.
            const bool isLit = alphaAt (strip, p.x, glyph * glyphHeight + p.y) > bodyThreshold;
            EXPECT_EQ (isLit, expected) << "glyph " << glyph << " segment " << p.segment;
        }
}

TEST (DigitStripImage, IsAmber)
{
    const auto strip = load (EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize);
    // Row 8 * 22 + 10 = 186 with x = 7 is the g probe of the '8', which the previous test requires
    // to be lit.
    const auto c = strip.getPixelAt (7, 8 * glyphHeight + 10);  // middle of the '8'
    EXPECT_EQ (c.getAlpha(), 255);
    EXPECT_EQ (c.getRed(), 255);
    // The wide tolerances on green and blue allow the shade to vary while red stays at full.
    EXPECT_NEAR (c.getGreen(), 154, 40);
    EXPECT_NEAR (c.getBlue(), 45, 60);
}

TEST (DecimalPointImage, IsATwoByTwoDotOnTheDigitBaselineWithAGlowRing)
{
    const auto point = load (EmbeddedImages::decimalPointImage, EmbeddedImages::decimalPointImageSize);
    // With exclusive edges, the dot is columns 3 to 4 and rows 18 to 19 (2 x 2), and the ring is
    // columns 1 to 6 and rows 16 to 21.
    const auto dot = juce::Rectangle<int>::leftTopRightBottom (3, 18, 5, 20);
    const auto ring = juce::Rectangle<int>::leftTopRightBottom (1, 16, 7, 22);

    EXPECT_EQ (firstPixelWhere (point, [&] (int x, int y, juce::Colour c)
                                {
                                    // A dot pixel must be fully opaque, with full red and blue no
                                    // greater than green.
                                    if (dot.contains (x, y))
                                        return c.getAlpha() != 255 || c.getRed() != 255 || c.getBlue() > c.getGreen();
                                    // Ring pixels outside the dot must stay below full opacity,
                                    // and every pixel beyond the ring must be transparent.
                                    return ring.contains (x, y) ? c.getAlpha() >= 255 : c.getAlpha() != 0;
                                }),
               "");
    // (2, 18) lies inside the ring, just left of the dot, so some glow must show there.
    EXPECT_GT (alphaAt (point, 2, 18), 0) << "glow beside the dot";
}

//==============================================================================
struct ExpectedToggle
{
    const char* name;
    const char* data;
    int size;
    int dominantChannel;  // 0 red, 1 green, 2 blue: the colour of the lit key
};

void PrintTo (const ExpectedToggle& entry, std::ostream* os) { *os << entry.name; }

class ToggleStrip : public ::testing::TestWithParam<ExpectedToggle> {};

// 0 selects red and 1 selects green; any other index falls through to blue.
float channel (juce::Colour c, int i) { return i == 0 ? c.getRed() : i == 1 ? c.getGreen() : c.getBlue(); }

TEST_P (ToggleStrip, OffFrameOnTopIsGreyAndOnFrameBelowIsLitInItsColour)
{
    const auto& entry = GetParam();
    const auto strip = load (entry.data, entry.size);
    // The off frame is the top half of the strip and the on frame the bottom half. For example,
    // the 88-pixel strips give 44-pixel frames and the limit strip gives 32.
    const int frame = strip.getHeight() / 2;

    // A point on the key face clear of caption and symbol.
    const int x = 6, y = frame / 2;
    const auto off = strip.getPixelAt (x, y);
    const auto on = strip.getPixelAt (x, frame + y);

    // Saturation ranges from 0 to 1. The off key must be nearly grey, and the on key must be
    // strongly coloured.
    EXPECT_LT (off.getSaturation(), 0.15f) << off.toString();
    EXPECT_GT (on.getSaturation(), 0.5f) << on.toString();
    for (int other = 0; other < 3; ++other)
    {
        // On the lit key, the expected channel must exceed each of the other two.
        if (other != entry.dominantChannel)
        {
            EXPECT_GT (channel (on, entry.dominantChannel), channel (on, other)) << on.toString();
        }
    }
}

// Dominant channels: red for enable and limit, green for sideChain, blue for hpEnable and msInput.
INSTANTIATE_TEST_SUITE_P (Art, ToggleStrip,
                          ::testing::Values (ExpectedToggle { "enable", EmbeddedImages::enableToggleStrip, EmbeddedImages::enableToggleStripSize, 0 },
                                             ExpectedToggle { "sideChain", EmbeddedImages::sideChainToggleStrip, EmbeddedImages::sideChainToggleStripSize, 1 },
                                             ExpectedToggle { "hpEnable", EmbeddedImages::hpEnableToggleStrip, EmbeddedImages::hpEnableToggleStripSize, 2 },
                                             ExpectedToggle { "msInput", EmbeddedImages::msInputToggleStrip, EmbeddedImages::msInputToggleStripSize, 2 },
                                             ExpectedToggle { "limit", EmbeddedImages::limitToggleStrip, EmbeddedImages::limitToggleStripSize, 0 }),
                          [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
// Regions of the background that other parts of the window are placed over.
struct Region
{
    std::string name;
    juce::Rectangle<int> area;
    // The allowed range of perceived brightness, from 0 to 1, for every pixel in the area.
    float minBrightness, maxBrightness;
};

void PrintTo (const Region& r, std::ostream* os) { *os << r.name; }

class BackgroundRegion : public ::testing::TestWithParam<Region> {};

TEST_P (BackgroundRegion, HasTheToneOfWhatIsDrawnThere)
{
    const auto& r = GetParam();
    const auto background = load (EmbeddedImages::backgroundImage, EmbeddedImages::backgroundImageSize);
    // Scans only the region, so the first pixel outside the brightness range is the one reported.
    EXPECT_EQ (firstPixelWhere (background, r.area, [&] (int, int, juce::Colour c)
                                {
                                    const auto b = c.getPerceivedBrightness();
                                    return b < r.minBrightness || b > r.maxBrightness;
                                }),
               "");
}

std::vector<Region> backgroundRegions()
{
    using R = juce::Rectangle<int>;
    // Fixed regions of the 1045 x 410 background. Edges are exclusive, so bottomRow covers only
    // row 409 and separator covers rows 70 to 79.
    std::vector<Region> regions {
        { "separator", R::leftTopRightBottom (0, 70, 1045, 80), 0.0f, 0.05f },
        { "bottomRow", R::leftTopRightBottom (0, 409, 1045, 410), 0.0f, 0.02f },
        { "topPanelMetal", R::leftTopRightBottom (0, 2, 14, 67), 0.3f, 0.75f },
        { "logoAreaMetal", R::leftTopRightBottom (840, 2, 1045, 67), 0.3f, 0.75f },
        { "enableWindow", R::leftTopRightBottom (17, 12, 61, 56), 0.0f, 0.12f },
        { "sideChainWindow", R::leftTopRightBottom (84, 13, 170, 56), 0.0f, 0.12f },
        { "hpWindow", R::leftTopRightBottom (196, 13, 283, 56), 0.0f, 0.12f },
        { "msWindow", R::leftTopRightBottom (309, 13, 395, 56), 0.0f, 0.12f },
        { "limitWindow", R::leftTopRightBottom (747, 18, 832, 50), 0.0f, 0.12f },
        { "meterWellBetweenBars", R::leftTopRightBottom (483, 41, 489, 57), 0.0f, 0.08f },
    };
    // Eleven channel strips repeat every 95 pixels, with strip k starting at x = 95k. For example,
    // strip 3 starts at 285 and its slot covers columns 328 to 334.
    for (int k = 0; k < 11; ++k)
    {
        const int x = 95 * k;
        const auto tag = std::to_string (k);
        // For strip 10 the gap would end at 1046, so std::min keeps it within the 1045-pixel
        // width.
        regions.push_back ({ "strip" + tag + "Gap", R::leftTopRightBottom (x + 94, 80, std::min (x + 96, 1045), 410), 0.0f, 0.02f });
        regions.push_back ({ "strip" + tag + "Slot", R::leftTopRightBottom (x + 43, 108, x + 50, 326), 0.0f, 0.05f });
        regions.push_back ({ "strip" + tag + "CentreMark", R::leftTopRightBottom (x + 8, 218, x + 41, 220), 0.5f, 1.0f });
        regions.push_back ({ "strip" + tag + "Plate", R::leftTopRightBottom (x + 20, 240, x + 36, 330), 0.12f, 0.45f });
        regions.push_back ({ "strip" + tag + "ReadoutWellFloor", R::leftTopRightBottom (x + 10, 388, x + 87, 401), 0.0f, 0.12f });
    }
    return regions;
}

// Test names come from the region names, for example strip3Slot.
INSTANTIATE_TEST_SUITE_P (Art, BackgroundRegion, ::testing::ValuesIn (backgroundRegions()),
                          [] (const auto& param) { return param.param.name; });
} // namespace
