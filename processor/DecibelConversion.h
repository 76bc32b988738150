#pragma once

#include <cmath>

namespace sorvane
{
/** ln 10 rounded to single precision. Every dB-to-factor conversion of the
    plug-in takes it this way; the rounding shows at float resolution, so
    saved projects and factory programs depend on it. */
inline const double ln10f = static_cast<double> (std::log (10.0f));

/** 10^(dB/20) as the plug-in computes it: exp(dB / 20 * ln 10). */
inline double gainFromDecibels (double decibels)
{
    return std::exp (decibels / 20.0 * ln10f);
}
} // namespace sorvane
