#include "ControlDescriptions.h"

#include "DecibelConversion.h"

#include <cmath>

namespace sorvane
{
namespace
{
// Block processing never lets a time constant reach 0 ms.
constexpr float shortestTimeMs = 0.01f;

const std::array<ControlDescription, numControls>& descriptions()
{
    using K = ControlKind;
    using S = Scale;
    using R = ReadoutForm;

    const float thresholdDefault = static_cast<float> (gainFromDecibels (thresholdDefaultDecibels));

    // Defaults are single-precision values; each decimal here converts exactly
    // to the value stored (Ratio's is 9/19 rounded), one digit less would not.
    static const std::array<ControlDescription, numControls> table { {
        { "dbEnable",    "Enable",     K::toggle,     1.0f,        S::none,          0.0f,    0.0f,   R::none,         nullptr,     nullptr },
        { "dbSideChain", "Side Chain", K::toggle,     0.0f,        S::none,          0.0f,    0.0f,   R::none,         nullptr,     nullptr },
        { "dbHPEnable",  "HP Enable",  K::toggle,     0.0f,        S::none,          0.0f,    0.0f,   R::none,         nullptr,     nullptr },
        { "dbInput",     "Input",      K::continuous, 0.5f,        S::gainDecibels,  40.0f,   -20.0f, R::signedTenths, "INPUT",     "dB" },
        { "dbRMS",       "RMS-PEAK",   K::continuous, 0.0f,        S::fraction,      100.0f,  0.0f,   R::whole,        "RMS-PEAK",  "" },
        { "dbWide",      "WIDE",       K::continuous, 0.0f,        S::fraction,      100.0f,  0.0f,   R::whole,        "WIDE",      "" },
        { "dbHP",        "HP",         K::continuous, 0.0f,        S::linear,        1950.0f, 50.0f,  R::whole,        "HP",        "Hz" },
        { "dbKnee",      "Knee",       K::continuous, 0.0f,        S::linearDouble,  48.0f,   0.0f,   R::tenths,       "Knee",      "" },
        { "dbRatio",     "Ratio",      K::continuous, 0.47368422f, S::linear,        19.5f,   0.5f,   R::tenths,       "RATIO",     "" },
        { "dbThreshold", "Threshold",  K::continuous, thresholdDefault, S::levelDecibels, 0.99f, 0.01f, R::signedTenths, "THRESHOLD", "dB" },
        { "dbAttack",    "Attack",     K::continuous, 0.0198f,     S::time,          100.0f,  0.0f,   R::tenths,       "ATTACK",    "ms" },
        { "dbRelease",   "Release",    K::continuous, 0.26663333f, S::time,          300.0f,  0.0f,   R::tenths,       "RELEASE",   "ms" },
        { "dbOutput",    "Output",     K::continuous, 0.5f,        S::gainDecibels,  40.0f,   -20.0f, R::signedTenths, "OUTPUT",    "dB" },
        { "dbLimit",     "Limit",      K::toggle,     0.0f,        S::none,          0.0f,    0.0f,   R::none,         nullptr,     nullptr },
        { "dbMSInput",   "M/S Input",  K::toggle,     0.0f,        S::none,          0.0f,    0.0f,   R::none,         nullptr,     nullptr },
        { "dbWet",       "Wet",        K::continuous, 1.0f,        S::fraction,      100.0f,  0.0f,   R::whole,        "WET",       "" },
    } };

    return table;
}

/** x * span + offset in single precision. A zero offset is left out rather
    than added, so the product alone is the line, down to the sign of a zero. */
float lineOf (const ControlDescription& d, float x)
{
    return d.offset == 0.0f ? x * d.span : x * d.span + d.offset;
}

double decibelsOfLevel (float level)
{
    return 20.0 * std::log10 (static_cast<double> (level));
}
} // namespace

const ControlDescription& describe (Control control)
{
    return descriptions()[static_cast<size_t> (control)];
}

double engineValue (Control control, float x)
{
    const auto& d = describe (control);

    switch (d.scale)
    {
        case Scale::none:
        case Scale::fraction:      return static_cast<double> (x);
        case Scale::linear:        return static_cast<double> (lineOf (d, x));
        case Scale::linearDouble:  return static_cast<double> (x) * static_cast<double> (d.span);
        case Scale::gainDecibels:  return gainFromDecibels (static_cast<double> (lineOf (d, x)));
        case Scale::levelDecibels: return decibelsOfLevel (lineOf (d, x));
        case Scale::time:          return static_cast<double> (lineOf (d, x) + shortestTimeMs);
    }

    return 0.0;
}

double readoutValue (Control control, float x)
{
    const auto& d = describe (control);

    switch (d.scale)
    {
        case Scale::none:          return static_cast<double> (x);
        case Scale::levelDecibels: return decibelsOfLevel (lineOf (d, x));
        case Scale::fraction:
        case Scale::linear:
        case Scale::linearDouble:
        case Scale::gainDecibels:
        case Scale::time:          return static_cast<double> (lineOf (d, x));
    }

    return 0.0;
}

EntryRange entryRange (Control control)
{
    const auto& d = describe (control);

    // A level line runs from a gain factor to another; the dialog names its
    // ends in whole decibels (0.01 is -40 dB, although its single-precision
    // value lies a hair below).
    if (d.scale == Scale::levelDecibels)
        return { std::round (decibelsOfLevel (lineOf (d, 0.0f))), std::round (decibelsOfLevel (lineOf (d, 1.0f))) };

    const auto offset = static_cast<double> (d.offset);
    return { offset, offset + static_cast<double> (d.span) };
}

double valueForEntry (Control control, double units)
{
    const auto& d = describe (control);
    const auto span = static_cast<double> (d.span);
    const auto offset = static_cast<double> (d.offset);

    if (d.scale == Scale::levelDecibels)
    {
        // The line's constants in their single precision, widened, so a
        // typed level reads back as typed (up to the readout's cut).
        const double n = (gainFromDecibels (units) - offset) / span;
        return n < 0.0 ? 0.0 : (1.0 < n ? 1.0 : n);
    }

    return (units - offset) / span;
}

const std::array<Control, numControls>& stateOrder()
{
    static const std::array<Control, numControls> order { {
        Control::enable, Control::sideChain, Control::hpEnable, Control::input, Control::rms, Control::wide,
        Control::hp, Control::knee, Control::ratio, Control::threshold, Control::attack, Control::release,
        Control::output, Control::limit, Control::wet, Control::msInput,
    } };

    return order;
}
} // namespace sorvane
