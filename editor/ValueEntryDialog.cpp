#include "ValueEntryDialog.h"

#include "ControlDescriptions.h"
#include "DisplayValues.h"

#include <array>
#include <cmath>

namespace sorvane::valueentry
{
namespace
{
Row rowFor (Fader fader)
{
    const auto control = controlOf (fader);
    const auto& description = describe (control);
    const auto range = entryRange (control);
    const juce::String unit (description.entryUnit);

    // "Range(dB) : -20 to 20", or "Range : 0 to 48" without a unit; the ends
    // written like a pre-filled decimal entry.
    const auto message = "Range" + (unit.isEmpty() ? juce::String() : "(" + unit + ")")
                        + " : " + juce::String (range.lowest) + " to " + juce::String (range.highest);

    return { description.entryTitle, message, description.readout == ReadoutForm::whole, range.lowest, range.highest };
}

const std::array<Row, numFaders>& rows()
{
    static const auto table = []
    {
        std::array<Row, numFaders> built;

        for (int index = 0; index < numFaders; ++index)
            built[(size_t) index] = rowFor (static_cast<Fader> (index));

        return built;
    }();

    return table;
}
} // namespace

const Row& row (int index)
{
    return rows()[(size_t) juce::jlimit (0, numFaders - 1, index)];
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

    return (float) valueForEntry (controlOf (fader), v);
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
