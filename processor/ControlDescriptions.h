#pragma once

#include <array>

// Everything the plug-in knows about each of its sixteen controls, written
// once: the parameter's ID text and display name, its kind and default, how
// its value (0 to 1) becomes the unit block processing uses and the unit the
// window shows, the way back from a typed value, and the order of the saved
// document. Parameter creation, block processing, saved state, the window's
// bindings, readouts and value entry all read it from here.

namespace sorvane
{
/** The controls in host order: the order the parameters are created in,
    which hosts address them by. */
enum class Control
{
    enable,
    sideChain,
    hpEnable,
    input,
    rms,
    wide,
    hp,
    knee,
    ratio,
    threshold,
    attack,
    release,
    output,
    limit,
    msInput,
    wet
};

constexpr int numControls = 16;

/** The threshold's default level; the parameter stores its gain factor. */
constexpr double thresholdDefaultDecibels = -6.0;

enum class ControlKind
{
    toggle,
    continuous
};

/** How a continuous control's value x turns into units. Every scale starts
    from the control's line, x * span + offset evaluated in single precision;
    the scales differ in what block processing and the readout make of it. */
enum class Scale
{
    none,          // a toggle
    fraction,      // block processing takes x itself; the readout shows the line (percent)
    linear,        // block processing and the readout both take the line
    linearDouble,  // block processing takes x * span in double precision, the readout the line
    gainDecibels,  // the line is a level in dB; block processing takes its gain factor
    levelDecibels, // the line is a gain factor; block processing and the readout take it in dB
    time           // the line is a time in ms; block processing adds the shortest time
};

/** How the readout shows a value, and how the value-entry dialog pre-fills it. */
enum class ReadoutForm
{
    none,        // a toggle has no readout
    whole,       // the unit as it is, drawn and pre-filled as a whole number
    tenths,      // cut down to a tenth
    signedTenths // cut down to a tenth, and shown as 0 where that is no normal number
};

struct ControlDescription
{
    const char* id;     // the parameter ID that hosts store automation under
    const char* name;   // the parameter's display name, also its control's component name
    ControlKind kind;
    float defaultValue; // 0 to 1; a toggle's is 1 or 0

    Scale scale;
    float span;
    float offset;

    ReadoutForm readout;
    const char* entryTitle; // the value-entry dialog's title
    const char* entryUnit;  // the unit its message names, empty for none
};

const ControlDescription& describe (Control);

/** The value block processing hands the engine for a continuous control's
    value x. */
double engineValue (Control, float x);

/** The value the readout shows for x, in the window's unit, before the
    readout form's cut to a tenth. */
double readoutValue (Control, float x);

/** The range a typed value is clamped to, in the window's unit. */
struct EntryRange
{
    double lowest;
    double highest;
};

EntryRange entryRange (Control);

/** The parameter value (before narrowing to single precision and the
    parameter's grid) for a typed value already clamped to entryRange. */
double valueForEntry (Control, double units);

/** The attribute order of the saved document: host order, except that Wet
    stands before M/S Input, as in every project saved so far. */
const std::array<Control, numControls>& stateOrder();
} // namespace sorvane
