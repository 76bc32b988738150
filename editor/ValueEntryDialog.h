#pragma once

#include <JuceHeader.h>

#include <optional>

// Typing an exact value for a fader. Index 0 to 10 is the fader's position on
// screen (sorvane::Fader), values are in the units the readouts show.

namespace sorvane::valueentry
{
struct Row
{
    const char* title;
    juce::String message; // names the range
    bool integerForm;     // pre-filled as a whole number
    double lowest;
    double highest;
};

const Row& row (int index);

/** The text the dialog opens with for a readout showing displayValue. */
juce::String prefilledText (int index, double displayValue);

/** Entries with letters ("5dB", "1e3") are sent back rather than guessed at. */
bool isRefused (const juce::String& text);

/** The normalised parameter value for an accepted entry: its leading number
    (0 without one), clamped to the row's range and converted back from the
    readout's unit. A positive Threshold counts as the same negative level. */
float normalisedValueFor (int index, const juce::String& text);

/** Runs the dialog modally. Returns the typed text on OK, nothing on
    Cancel, Escape or when the dialog was closed from outside. While it runs,
    openDialog points at it. */
std::optional<juce::String> run (int index, const juce::String& prefilled,
                                 juce::Component::SafePointer<juce::AlertWindow>& openDialog);

/** Tells the user that an entry was refused, without waiting for an answer. */
void showRefusedMessage();
} // namespace sorvane::valueentry
