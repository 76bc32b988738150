// The block entry of the engine and the choice of the block path's
// instruction-set variant.

#include "CompressorEngine.h"
#include "BlockPathDispatch.h"

#include <atomic>

namespace sorvane::blockpath
{
    namespace
    {
        // Without the AVX2 variant compiled in, this reports false on any processor, so
        // isAvailable never offers avx2 in such builds.
        bool processorHasAvx2() noexcept
        {
           #if defined (SORVANE_BLOCK_PATH_AVX2)
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
           #else
            return false;
           #endif
        }

        Variant bestVariant() noexcept
        {
            return processorHasAvx2() ? Variant::avx2 : Variant::baseline;
        }

        std::atomic<Variant>& variantInUse() noexcept
        {
            // A function-local static is initialised once, thread-safely, on first use, so the
            // processor is probed a single time; force() may later replace the choice.
            static std::atomic<Variant> variant { bestVariant() };
            return variant;
        }
    }

    bool isBuilt (Variant variant) noexcept
    {
       #if defined (SORVANE_BLOCK_PATH_AVX2)
        // isBuilt answers only which variants exist in this binary, while isAvailable also asks
        // the processor.
        return variant == Variant::baseline || variant == Variant::avx2;
       #else
        return variant == Variant::baseline;
       #endif
    }

    bool isAvailable (Variant variant) noexcept
    {
        return variant == Variant::baseline || (variant == Variant::avx2 && processorHasAvx2());
    }

    Variant current() noexcept
    {
        // Relaxed ordering suffices because the variant is a lone value whose readers need no
        // other memory published with it.
        return variantInUse().load (std::memory_order_relaxed);
    }

    bool force (Variant variant) noexcept
    {
        // An unavailable variant is refused and the variant in use stays as it was.
        if (! isAvailable (variant))
            return false;

        variantInUse().store (variant, std::memory_order_relaxed);
        return true;
    }

    void run (CompressorEngine& engine, const BlockCall& call) noexcept
    {
       #if defined (SORVANE_BLOCK_PATH_AVX2)
        // The AVX2 branch exists only in builds that compile it, and current() can hold avx2 only
        // where the processor reports it, so other builds and processors fall through to the
        // baseline.
        if (current() == Variant::avx2)
        {
            runAvx2 (engine, call);
            return;
        }
       #endif

        runBaseline (engine, call);
    }
}

//==============================================================================
void CompressorEngine::processBlock (const double* L, const double* R, const double* scL, const double* scR,
                                     double* outL, double* outR, int numFrames,
                                     double sampleRate, double inputGain, double outputGain,
                                     double ratio, double thresholdDb, double attackMs, double releaseMs,
                                     double rmsBlend, double wide, double wet, double kneeDb, double floorDbArg,
                                     bool mono, bool sideChain, bool limit, bool hpEnable, bool midSide)
{
    // A zero or negative count touches no state.
    if (numFrames <= 0)
        return;

    // A single frame gains nothing from staging; the frame path is the reference.
    if (numFrames == 1 || blockScratch == nullptr)
    {
        // Without the working arrays from prepare(), every frame goes through processSample
        // instead of the staged path.
        for (int i = 0; i < numFrames; ++i)
            processSample (L[i], R[i], scL[i], scR[i], outL + i, outR + i, sampleRate, inputGain, outputGain,
                           ratio, thresholdDb, attackMs, releaseMs, rmsBlend, wide, wet, kneeDb, floorDbArg,
                           mono, sideChain, limit, hpEnable, midSide);
        return;
    }

    // All arguments travel in one BlockCall so that every variant has the same signature.
    const sorvane::blockpath::BlockCall call { L, R, scL, scR, outL, outR, numFrames,
                                               sampleRate, inputGain, outputGain, ratio, thresholdDb, attackMs, releaseMs,
                                               rmsBlend, wide, wet, kneeDb, floorDbArg,
                                               mono, sideChain, limit, hpEnable, midSide };
    sorvane::blockpath::run (*this, call);
}
