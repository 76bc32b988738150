#pragma once

// Working arrays of the block path: one run of frames at a time passes through
// them stage by stage. Small enough to stay in the first-level cache.

#include "CompressorEngine.h"
#include "FastMath.h"

#include <cstdint>

struct CompressorEngine::BlockScratch
{
    /** Frames per run; longer blocks are processed as several runs. */
    static constexpr int runFrames = 128;

    using Pair = sorvane::fastmath::Pair;

    alignas (64) Pair dry[runFrames];        // the frame after cleaning and mid/side encoding
    alignas (64) Pair highBand[runFrames];   // the frame after the width stage, then the high-pass pair's output
    alignas (64) Pair gained[runFrames];     // compressor input times the input gain
    alignas (64) Pair detector[runFrames];   // detector samples
    alignas (64) Pair level[runFrames];      // running sums of squares, then reductions, then smoothed reductions
    alignas (64) uint8_t slowAttack[runFrames]; // 1 where a frame takes the slow attack coefficient
    double attackChoice[2];                  // the attack coefficient, then the slow one
    alignas (64) Pair mixed[runFrames];      // the frame after the mix and mid/side decoding
    alignas (64) Pair limiterIn[runFrames];  // the guarded limiter input
    alignas (64) Pair limiterLevel[runFrames]; // limiter reductions, then smoothed reductions
};
