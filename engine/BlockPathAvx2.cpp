// The block path compiled for AVX2, run only where the processor has it.
//
// The inline math of FastMath.h is renamed for this file: compiled with AVX
// instructions, its out-of-line copies must never stand in for the baseline
// ones when the linker merges identical inline functions.
#define fastmath fastmath_avx2

#include "BlockStages.h"

void sorvane::blockpath::runAvx2 (CompressorEngine& engine, const BlockCall& call) noexcept
{
    runStagedBlock<Quad> (engine, call);
}
