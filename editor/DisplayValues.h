#pragma once

#include "ControlDescriptions.h"

namespace sorvane
{
/** The eleven faders in their on-screen order, left to right. The value
    entry dialog numbers them the same way. */
enum class Fader
{
    input,
    rms,
    wide,
    hp,
    knee,
    threshold,
    ratio,
    attack,
    release,
    output,
    wet
};

constexpr int numFaders = 11;

/** The control a fader moves. */
Control controlOf (Fader);

/** Threshold, Attack and Release spend most of their useful range near 0,
    so their faders move along the cube root of the parameter value. */
bool usesCubeRootTravel (Fader);

/** Fader position (0..1) that shows parameter value p. */
double faderPositionForValue (Fader, float p);

/** Parameter value (before the parameter's 0.001 grid) for a fader position. */
double valueForFaderPosition (Fader, double position);

/** The readout value of parameter value p, in the unit the window shows. */
double displayValueFor (Fader, float p);

/** Lit meter segments for a gain reduction in dB: one per 3 dB, 0 to 8. */
int meterSegmentsFor (double gainReductionDb);

/** The peak hold after seeing gainReductionDb: the larger of both, kept
    below the 100 that its four-character readout cannot show. */
double peakHoldAfter (double peakHoldDb, double gainReductionDb);
} // namespace sorvane
