// VST2 hosts that call a process entry while the plug-in is switched off
// (effMainsChanged 0), or switch it off and on while their audio thread is
// inside a process call. Neither should happen, some hosts do both, and the
// plug-in must neither crash nor make noise: a suspended plug-in plays
// silence, allocates nothing, and plays normally once switched on again.
#include "RawVst2Effect.h"
#include "StereoBlock.h"
#include "ToggleRace.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace
{
using namespace sorvane::test;
namespace allocations = sorvane::test::allocations;

constexpr int blocksPerRun = 8;

template <typename Sample>
void prepare (RawVst2Effect& effect)
{
    if constexpr (std::is_same_v<Sample, double>)
        effect.dispatch (Vst2::effSetProcessPrecision, 0, Vst2::kVstProcessPrecision64);
    effect.setRateAndBlockSize (StereoBlock<Sample>::sampleRate, StereoBlock<Sample>::defaultFrames);
    effect.dispatch (Vst2::effSetProgram, 0, strongReductionProgram);
}

/** The outputs of blocks 0 .. blocksPerRun-1, one after the other. */
template <typename Sample>
std::vector<Sample> render (RawVst2Effect& effect)
{
    std::vector<Sample> rendered;
    for (int b = 0; b < blocksPerRun; ++b)
    {
        StereoBlock<Sample> block (b);
        effect.process (block.inputs, block.outputs, block.frames);
        for (auto& channel : block.out)
            rendered.insert (rendered.end(), channel.begin(), channel.end());
    }
    return rendered;
}

/** What a host that keeps to the rules hears: switched on, then processed. */
template <typename Sample>
std::vector<Sample> renderInOrder()
{
    RawVst2Effect effect;
    prepare<Sample> (effect);
    effect.setMains (true);
    return render<Sample> (effect);
}

template <typename Sample>
class Vst2HostCallOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (effect.isOpen()) << effect.error();
        prepare<Sample> (effect);
        reference = renderInOrder<Sample>();
        StereoBlock<Sample> first (0);
        ASSERT_NE (std::vector<Sample> (reference.begin(), reference.begin() + first.frames), first.in[0])
            << "the reference must be compressed audio, not the input";
    }

    RawVst2Effect effect;
    std::vector<Sample> reference;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (Vst2HostCallOrder, Precisions);

// Suspended after processing (the calls the host should not make used the
// freed buffers) and suspended before its first block (the wrapper used to
// take such a call for a host that had never resumed, and resumed itself).
TYPED_TEST (Vst2HostCallOrder, SilenceWhileSuspendedThenNormalAudioAfterTheNextResume)
{
    using Sample = TypeParam;
    for (const bool processedBeforeSuspend : { true, false })
    {
        SCOPED_TRACE (processedBeforeSuspend ? "suspended after processing" : "suspended before any block since resuming");
        this->effect.setMains (true);
        if (processedBeforeSuspend)
            EXPECT_EQ (render<Sample> (this->effect), this->reference);
        this->effect.setMains (false);

        for (int call = 0; call < 3; ++call)
        {
            StereoBlock<Sample> block (call);
            block.fillOutputs (Sample (0.25));
            allocations::start();
            this->effect.process (block.inputs, block.outputs, block.frames);
            EXPECT_EQ (allocations::stop(), 0) << "a suspended process call allocated";
            EXPECT_TRUE (block.outputIsSilent()) << "call " << call << " while suspended";
        }

        // Switched on again, it starts afresh, exactly as the first time.
        this->effect.setMains (true);
        EXPECT_EQ (render<Sample> (this->effect), this->reference);
        this->effect.setMains (false);
    }
}

// A host that never switches the plug-in on before processing: the first
// call switches it on by itself, as it always did.
TYPED_TEST (Vst2HostCallOrder, ProcessingBeforeAnyResumeStillStartsTheEffect)
{
    EXPECT_EQ (render<TypeParam> (this->effect), this->reference);
}

// The host's thread switches the plug-in off and on while its audio thread
// processes without pause: every block is silence or sane audio, and both
// happen.
TYPED_TEST (Vst2HostCallOrder, SwitchedOffAndOnWhileTheAudioThreadProcesses)
{
    using Sample = TypeParam;
    this->effect.setMains (true);

    long silent = 0, audible = 0, insane = 0;
    int blockIndex = 0;
    const auto calls = raceTogglesAgainstProcessing (
        3000,
        [&] {
            StereoBlock<Sample> block (blockIndex++ % 64);
            block.fillOutputs (Sample (0.25));
            this->effect.process (block.inputs, block.outputs, block.frames);
            ++(block.outputIsSilent() ? silent : block.outputIsSane() ? audible : insane);
        },
        [&] (int toggle) { this->effect.setMains (toggle % 2 == 1); });

    EXPECT_EQ (insane, 0) << "of " << calls << " blocks";
    EXPECT_GT (silent, 0) << "no call came while suspended";
    EXPECT_GT (audible, 0);
}
} // namespace
