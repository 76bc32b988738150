#pragma once

// What the Windows test host checks of a VST3 host that passes a block longer
// than it announced: the plug-in's output is the same, bit for bit, as that
// of the same audio passed in blocks of the announced size.
#include <juce_core/juce_core.h>

namespace sorvane::wintest
{
/** One block of 8192 frames, after announcing 64, against the same audio in
    blocks of 64; float and double. */
void checkBlockLongerThanAnnounced (const juce::String& path);
} // namespace sorvane::wintest
