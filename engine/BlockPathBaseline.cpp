// The block path for the x86-64 baseline (SSE2), which every build contains.

#include "BlockStages.h"

void sorvane::blockpath::runBaseline (CompressorEngine& engine, const BlockCall& call) noexcept
{
    runStagedBlock<Pair> (engine, call);
}
