#pragma once

// One block of audio as a host hands it to the plug-in: the main stereo pair
// (a loud tone that the programs compress), the side-chain pair (silence) and
// two outputs, with the channel pointer arrays both interfaces take. Every
// channel holds exactly the block's frames, so a plug-in that reads or writes
// past them is caught by the address checker.
#include <array>
#include <cmath>
#include <vector>

namespace sorvane::test
{
/** "Master Extreme": strong reduction, so with it switched on the tone comes
    out plainly not as it went in. */
constexpr int strongReductionProgram = 11;

template <typename Sample>
struct StereoBlock
{
    /** The block size the tests announce, unless they say otherwise. */
    static constexpr int defaultFrames = 64;
    static constexpr double sampleRate = 48000.0;
    static constexpr double pi = 3.14159265358979323846;

    /** The block'th block of the tone, in blocks of defaultFrames. */
    explicit StereoBlock (int block = 0) : StereoBlock (block * defaultFrames, defaultFrames) {}

    /** The tone's frames from firstFrame on, length of them. */
    StereoBlock (int firstFrame, int length) : frames (length)
    {
        for (int c = 0; c < 4; ++c)
        {
            in[(size_t) c].assign ((size_t) frames, Sample (0));
            inputs[c] = in[(size_t) c].data();
        }
        for (int c = 0; c < 2; ++c)
        {
            out[(size_t) c].assign ((size_t) frames, Sample (0));
            outputs[c] = out[(size_t) c].data();
            for (int i = 0; i < frames; ++i)
                in[(size_t) c][(size_t) i] = Sample (0.9 * std::sin (2.0 * pi * 220.0 * (firstFrame + i) / sampleRate + c));
        }
    }

    /** Something no process call leaves behind by chance. */
    void fillOutputs (Sample value)
    {
        for (auto& channel : out)
            channel.assign ((size_t) frames, value);
    }

    bool outputIsSilent() const
    {
        for (auto& channel : out)
            for (auto x : channel)
                if (x != Sample (0))
                    return false;
        return true;
    }

    /** Every sample a number a compressor with a limiter can put out. */
    bool outputIsSane() const
    {
        for (auto& channel : out)
            for (auto x : channel)
                if (! (std::abs (x) <= Sample (4)))
                    return false;
        return true;
    }

    const int frames;
    std::array<std::vector<Sample>, 4> in;
    std::array<std::vector<Sample>, 2> out;
    Sample* inputs[4];
    Sample* outputs[2];
};
} // namespace sorvane::test
