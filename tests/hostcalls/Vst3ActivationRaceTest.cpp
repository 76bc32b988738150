// VST3 hosts that deactivate, reconfigure and reactivate the plug-in on one
// thread while another thread is inside process(). The interface forbids
// it; the plug-in must survive it all the same, and keep processing a
// process() that comes after deactivation, as it always did.
#include "RawVst3Component.h"
#include "StereoBlock.h"
#include "ToggleRace.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
using namespace sorvane::test;
using Steinberg::kResultOk;

template <typename Sample>
class Vst3HostCallOrder : public ::testing::Test
{
protected:
    static constexpr bool isDouble = std::is_same_v<Sample, double>;

    void SetUp() override
    {
        ASSERT_TRUE (component.isReady()) << component.error();
        ASSERT_EQ (component.setup (isDouble), kResultOk);
        ASSERT_EQ (component.setActive (true), kResultOk);
        ASSERT_EQ (component.setProcessing (true), kResultOk);
    }

    /** A block's process call, with outputs that only a call can clear. */
    Steinberg::tresult processBlock (StereoBlock<Sample>& block)
    {
        block.fillOutputs (Sample (1000));
        return component.process (block);
    }

    RawVst3Component component;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (Vst3HostCallOrder, Precisions);

TYPED_TEST (Vst3HostCallOrder, ProcessAfterDeactivationStillProcesses)
{
    StereoBlock<TypeParam> block;
    ASSERT_EQ (this->processBlock (block), kResultOk);
    ASSERT_TRUE (block.outputIsSane());
    ASSERT_FALSE (block.outputIsSilent());

    this->component.setProcessing (false);
    this->component.setActive (false);
    EXPECT_EQ (this->processBlock (block), kResultOk);
    EXPECT_TRUE (block.outputIsSane());

    this->component.setActive (true);
    this->component.setProcessing (true);
    EXPECT_EQ (this->processBlock (block), kResultOk);
    EXPECT_TRUE (block.outputIsSane());
    EXPECT_FALSE (block.outputIsSilent());
}

// Each toggle switches processing and activation off, or sets the
// processing up again and switches both on, as a host restarting its
// engine does; meanwhile the audio thread calls process() without pause.
TYPED_TEST (Vst3HostCallOrder, DeactivatedAndReactivatedWhileTheAudioThreadProcesses)
{
    long failed = 0, insane = 0;
    int blockIndex = 0;
    const auto calls = raceTogglesAgainstProcessing (
        3000,
        [&] {
            StereoBlock<TypeParam> block (blockIndex++ % 64);
            if (this->processBlock (block) != kResultOk)
                ++failed;
            else if (! block.outputIsSane())
                ++insane;
        },
        [&] (int toggle) {
            if (toggle % 2 == 0)
            {
                this->component.setProcessing (false);
                this->component.setActive (false);
            }
            else
            {
                this->component.setup (this->isDouble);
                this->component.setActive (true);
                this->component.setProcessing (true);
            }
        });

    EXPECT_EQ (failed, 0) << "of " << calls << " process calls";
    EXPECT_EQ (insane, 0) << "of " << calls << " process calls";
}
} // namespace
