#pragma once

// The block path is compiled once for the x86-64 baseline (SSE2) and, where the
// build allows it, once more for AVX2; the choice is made at run time from
// what the processor supports. Both give the same bits.

class CompressorEngine;

namespace sorvane::blockpath
{
    enum class Variant
    {
        baseline,
        avx2
    };

    /** The arguments of CompressorEngine::processBlock. */
    struct BlockCall
    {
        const double* L;
        const double* R;
        const double* scL;
        const double* scR;
        double* outL;
        double* outR;
        int numFrames;
        double sampleRate, inputGain, outputGain, ratio, thresholdDb, attackMs, releaseMs,
               rmsBlend, wide, wet, kneeDb, floorDb;
        bool mono, sideChain, limit, hpEnable, midSide;
    };

    /** Whether this build contains the variant, whether or not this processor can run it. */
    bool isBuilt (Variant variant) noexcept;

    /** Whether this build contains the variant and this processor can run it. */
    bool isAvailable (Variant variant) noexcept;

    /** The variant in use; the best available one unless another was forced. */
    Variant current() noexcept;

    /** Makes every engine use the variant from now on (for tests and benchmarks);
        returns false, changing nothing, when it is not available. */
    bool force (Variant variant) noexcept;

    /** Runs a block (of at least two frames) with the variant in use. */
    void run (CompressorEngine& engine, const BlockCall& call) noexcept;

    // One per variant, each in its own file.
    void runBaseline (CompressorEngine& engine, const BlockCall& call) noexcept;
    void runAvx2 (CompressorEngine& engine, const BlockCall& call) noexcept;
}
