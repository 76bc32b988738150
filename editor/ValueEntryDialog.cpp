#include "ValueEntryDialog.h"

#include "DecibelConversion.h"
#include "DisplayValues.h"

#include <array>
#include <cmath>

namespace sorvane::valueentry
{
namespace
{
const std::array<Row, numFaders> rows { {
    { "INPUT", "Range(dB) : -20 to 20", false, -20.0, 20.0 },
    { "RMS-PEAK", "Range : 0 to 100", true, 0.0, 100.0 },
    { "WIDE", "Range : 0 to 100", true, 0.0, 100.0 },
    { "HP", "Range(Hz) : 50 to 2000", true, 50.0, 2000.0 },
    { "Knee", "Range : 0 to 48", false, 0.0, 48.0 },
    { "THRESHOLD", "Range(dB) : -40 to 0", false, -40.0, 0.0 },
    { "RATIO", "Range : 0.5 to 20", false, 0.5, 20.0 },
    { "ATTACK", "Range(ms) : 0 to 100", false, 0.0, 100.0 },
    { "RELEASE", "Range(ms) : 0 to 300", false, 0.0, 300.0 },
    { "OUTPUT", "Range(dB) : -20 to 20", false, -20.0, 20.0 },
    { "WET", "Range : 0 to 100", true, 0.0, 100.0 },
} };

// Inverse of the Threshold readout 20 log10(0.99 n + 0.01), with the
// constants in the single precision the readout and block processing use,
// so a typed level reads back as typed (up to the readout's floor).
double thresholdValueFor (double decibels)
{
    const double n = (sorvane::gainFromDecibels (decibels) - (double) 0.01f) / (double) 0.99f;
    return juce::jlimit (0.0, 1.0, n);
}

double normalisedFromUnits (Fader fader, double v)
{
    switch (fader)
    {
        case Fader::input:
        case Fader::output:    return (v + 20.0) / 40.0;
        case Fader::rms:
        case Fader::wide:
        case Fader::attack:
        case Fader::wet:       return v / 100.0;
        case Fader::hp:        return (v - 50.0) / 1950.0;
        case Fader::knee:      return v / 48.0;
        case Fader::threshold: return thresholdValueFor (v);
        case Fader::ratio:     return (v - 0.5) / 19.5;
        case Fader::release:   return v / 300.0;
    }

    return 0.0;
}
} // namespace

const Row& row (int index)
{
    return rows[(size_t) juce::jlimit (0, numFaders - 1, index)];
}

juce::String prefilledText (int index, double displayValue)
{
    if (row (index).integerForm)
        return juce::String ((int) displayValue);

    // The framework's plain conversion: no trailing zeros, so -6.0 opens as
    // "-6" and 26.6 as "26.6".
    return juce::String (displayValue);
}

bool isRefused (const juce::String& text)
{
    return text.toLowerCase() != text.toUpperCase();
}

float normalisedValueFor (int index, const juce::String& text)
{
    const auto& entryRow = row (index);
    const auto fader = static_cast<Fader> (juce::jlimit (0, numFaders - 1, index));

    // "12,5" and "7 %" count as 12 and 7; a text without a leading number
    // counts as 0, like an empty one.
    double v = text.getDoubleValue();

    // Thresholds are only ever below 0 dB; users often leave off the sign.
    if (fader == Fader::threshold && v > 0.0)
        v = -v;

    if (v < entryRow.lowest)
        v = entryRow.lowest;
    else if (v > entryRow.highest)
        v = entryRow.highest;

    return (float) normalisedFromUnits (fader, v);
}

std::optional<juce::String> run (int index, const juce::String& prefilled,
                                 juce::Component::SafePointer<juce::AlertWindow>& openDialog)
{
    const auto& entryRow = row (index);

    juce::AlertWindow dialog (entryRow.title, entryRow.message, juce::MessageBoxIconType::NoIcon, nullptr);
    dialog.addTextEditor ("Num", prefilled, {});
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog.addButton ("  OK  ", 1, juce::KeyPress (juce::KeyPress::returnKey));

    openDialog = &dialog;
    const auto result = dialog.runModalLoop();

    if (result != 1)
        return std::nullopt;

    return dialog.getTextEditorContents ("Num");
}

void showRefusedMessage()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                           "Please enter a numeric value", {}, nullptr, nullptr);
}
} // namespace sorvane::valueentry
