#pragma once

#include <JuceHeader.h>

#include <string>

namespace sorvane::readout
{
/** The text a readout shows: the value truncated to a whole number, or with
    one decimal and a period whatever the process locale, cut to its first
    maxChars characters (1 to 9). */
std::string format (bool asInteger, int maxChars, double value);

/** Draws a readout from the digit art, right-aligned in a field of maxChars
    digit cells whose left edge is x. */
void draw (juce::Graphics&, int x, int y, bool asInteger, int maxChars, double value);

/** Draws one character with its top-left corner at (x, y): '0' to '9', '-'
    and '.' have glyphs; anything else shows as '0'. */
void drawGlyph (juce::Graphics&, int x, int y, char c);
} // namespace sorvane::readout
