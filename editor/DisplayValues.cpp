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
} // namespace

Control controlOf (Fader fader)
{
    switch (fader)
    {
        case Fader::input:     return Control::input;
        case Fader::rms:       return Control::rms;
        case Fader::wide:      return Control::wide;
        case Fader::hp:        return Control::hp;
        case Fader::knee:      return Control::knee;
        case Fader::threshold: return Control::threshold;
        case Fader::ratio:     return Control::ratio;
        case Fader::attack:    return Control::attack;
        case Fader::release:   return Control::release;
        case Fader::output:    return Control::output;
        case Fader::wet:       return Control::wet;
    }

    return Control::input;
}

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
    // The unit formulas are those of block processing, evaluated in the same
    // precision, so a readout never disagrees with what is heard by a
    // rounding step.
    const auto control = controlOf (fader);
    const double units = readoutValue (control, p);

    switch (describe (control).readout)
    {
        case ReadoutForm::none:
        case ReadoutForm::whole:        return units;
        case ReadoutForm::tenths:       return floorToTenth (units);
        case ReadoutForm::signedTenths: return normalOrZero (floorToTenth (units));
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
