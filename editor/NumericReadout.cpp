#include "NumericReadout.h"

#include "assets/EmbeddedImages.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace sorvane::readout
{
namespace
{
juce::Image digitStrip()
{
    return juce::ImageCache::getFromMemory (EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize);
}

juce::Image decimalPoint()
{
    return juce::ImageCache::getFromMemory (EmbeddedImages::decimalPointImage, EmbeddedImages::decimalPointImageSize);
}

int truncatedToInt (double value)
{
    // A cast of a value outside int's range is undefined; readouts never see
    // one, but a NaN or infinity must still draw something harmless.
    if (! (value > (double) INT_MIN && value < (double) INT_MAX))
        return 0;

    return (int) value;
}

constexpr int glyphRows = 11;
constexpr int minusRow = 10;
} // namespace

std::string format (bool asInteger, int maxChars, double value)
{
    // std::to_chars ignores the locale: a host that switched the process to
    // a decimal comma must not change the digit art.
    char full[400];
    const auto result = asInteger
                          ? std::to_chars (full, full + sizeof (full), truncatedToInt (value))
                          : std::to_chars (full, full + sizeof (full), value, std::chars_format::fixed, 1);

    if (result.ec != std::errc())
        return {};

    // A value too wide for its field loses its tail rather than spilling into
    // the neighbouring readout.
    const auto length = std::min<std::ptrdiff_t> (result.ptr - full, std::clamp (maxChars, 0, 9));
    return std::string (full, (size_t) length);
}

void draw (juce::Graphics& g, int x, int y, bool asInteger, int maxChars, double value)
{
    const auto cellWidth = digitStrip().getWidth();
    const auto text = format (asInteger, maxChars, value);
    const auto length = (int) text.size();

    // Right alignment counts every character as a full cell, so a text with
    // the narrower point ends that much short of the field's right edge.
    x += cellWidth * (maxChars - length);

    for (int j = 0; j < length; ++j)
    {
        if (j > 0)
            x += text[(size_t) j - 1] == '.' ? decimalPoint().getWidth() : cellWidth;

        drawGlyph (g, x, y, text[(size_t) j]);
    }
}

void drawGlyph (juce::Graphics& g, int x, int y, char c)
{
    if (c == '.')
    {
        const auto point = decimalPoint();
        g.drawImage (point, x, y, point.getWidth(), point.getHeight(), 0, 0, point.getWidth(), point.getHeight());
        return;
    }

    const auto strip = digitStrip();
    const auto glyphWidth = strip.getWidth();
    const auto glyphHeight = strip.getHeight() / glyphRows;

    int row = 0;

    if (c >= '0' && c <= '9')
        row = c - '0';
    else if (c == '-')
        row = minusRow;

    g.drawImage (strip, x, y, glyphWidth, glyphHeight, 0, row * glyphHeight, glyphWidth, glyphHeight);
}
} // namespace sorvane::readout
