#include "DisplayValues.h"

#include <cmath>

namespace sorvane
{
namespace
{
// Readouts cut towards minus infinity, so a level just under a tenth never
// shows the next tenth up (-5.91 dB reads -6.0).
double floorToTenth (double v)
{
    return std::floor (v * 10.0) / 10.0;
}

// The dB readouts show no "-0.0" and nothing odd for an exact 0 dB.
double normalOrZero (double v)
{
    return std::isnormal (v) ? v : 0.0;
}

// The readouts use the unit formulas of block processing, evaluated in
// single precision like there, so a readout never disagrees with what is
// heard by a rounding step.
double decibelsFromGain (float p)
{
    return (double) (40.0f * p - 20.0f);
}
} // namespace

bool usesCubeRootTravel (Fader fader)
{
    return fader == Fader::threshold || fader == Fader::attack || fader == Fader::release;
}

double faderPositionForValue (Fader fader, float p)
{
    return usesCubeRootTravel (fader) ? std::pow ((double) p, 0.33333) : (double) p;
}

double valueForFaderPosition (Fader fader, double position)
{
    return usesCubeRootTravel (fader) ? std::pow (position, 3.0) : position;
}

double displayValueFor (Fader fader, float p)
{
    switch (fader)
    {
        case Fader::input:
        case Fader::output:    return normalOrZero (floorToTenth (decibelsFromGain (p)));
        case Fader::rms:
        case Fader::wide:
        case Fader::wet:       return (double) (100.0f * p);
        case Fader::hp:        return (double) (1950.0f * p + 50.0f);
        case Fader::knee:      return floorToTenth ((double) (48.0f * p));
        case Fader::ratio:     return floorToTenth ((double) (19.5f * p + 0.5f));
        case Fader::threshold:
        {
            const double level = (double) (0.99f * p + 0.01f);
            return normalOrZero (floorToTenth (20.0 * std::log10 (level)));
        }
        case Fader::attack:    return floorToTenth ((double) (100.0f * p));
        case Fader::release:   return floorToTenth ((double) (300.0f * p));
    }

    return 0.0;
}

int meterSegmentsFor (double gainReductionDb)
{
    // std::round takes halves away from zero: 4.5 dB is 1.5 segments and
    // lights 2. Comparing before converting keeps NaN and huge values out of
    // the integer conversion.
    const double segments = std::round (gainReductionDb / 3.0);

    if (! (segments > 0.0))
        return 0;

    if (segments > 8.0)
        return 8;

    return (int) segments;
}

double peakHoldAfter (double peakHoldDb, double gainReductionDb)
{
    if (gainReductionDb > peakHoldDb)
        peakHoldDb = gainReductionDb;

    if (peakHoldDb > 100.0)
        peakHoldDb = (double) 99.9f;

    return peakHoldDb;
}
} // namespace sorvane
