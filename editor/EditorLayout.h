#pragma once

#include "DisplayValues.h"

// Where things sit on the window. The coordinates fit the background art;
// control sizes that the art decides (toggle frames, fader width, logo and
// peak-reset area) are read from the images at layout time instead.

namespace sorvane::layout
{
constexpr int windowWidth = 1045;
constexpr int windowHeight = 410;

struct Point
{
    int x, y;
};

constexpr Point peakResetOrigin { 636, 5 };
constexpr Point logoOrigin { 850, 12 };

constexpr Point enableOrigin { 17, 12 };
constexpr Point sideChainOrigin { 84, 12 };
constexpr Point hpEnableOrigin { 196, 12 };
constexpr Point msInputOrigin { 309, 12 };
constexpr Point limitOrigin { 747, 17 };

/** Fader columns in on-screen order (index = sorvane::Fader). */
constexpr int faderX[numFaders] = { 9, 104, 199, 294, 389, 484, 579, 674, 769, 864, 959 };
constexpr int faderY = 79;
constexpr int faderHeight = 289;

/** The invisible buttons over the fader readouts, on-screen order. */
constexpr int valueButtonX[numFaders] = { 12, 118, 208, 293, 388, 483, 576, 670, 764, 868, 972 };
constexpr int valueButtonY = 376;
constexpr int valueButtonWidth = 82;
constexpr int valueButtonHeight = 30;

struct Box
{
    int x, y, width, height;
};

/** The badge overlaps the right end of the logo. */
constexpr Box notificationBounds { 1015, 6, 24, 24 };

/** Where a readout stands and how many characters its field holds. */
struct ReadoutField
{
    int x, y;
    int maxChars;
};

/** The fader readouts, on-screen order. Whether one shows whole numbers is
    the control's readout form (sorvane::describe). */
constexpr ReadoutField faderReadouts[numFaders] = {
    { 12, 376, 5 },  // Input
    { 131, 376, 3 }, // RMS-PEAK
    { 221, 376, 3 }, // WIDE
    { 293, 376, 4 }, // HP
    { 388, 376, 5 }, // Knee
    { 483, 376, 5 }, // Threshold
    { 576, 376, 5 }, // Ratio
    { 670, 376, 5 }, // Attack
    { 764, 376, 5 }, // Release
    { 868, 376, 5 }, // Output
    { 985, 376, 3 }, // Wet
};

struct Readout
{
    int x, y;
    bool asInteger;
    int maxChars;
};

constexpr Readout peakHoldReadout { 636, 7, false, 4 };

constexpr Point meterOrigin { 489, 36 };
constexpr int meterSegmentCount = 8;
} // namespace sorvane::layout
