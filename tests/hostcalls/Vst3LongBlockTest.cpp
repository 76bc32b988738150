// VST3 hosts that pass a process call more samples than they announced in
// setupProcessing. The interfaces forbid it and some hosts do it: the
// plug-in must stay inside the buffers it was given and its own (each host
// channel here holds exactly the call's samples, so the address checker sees
// any step outside), and sound exactly as if the host had passed the same
// audio in calls of the announced size, and allocate nothing doing so.
#include "ParameterChanges.h"
#include "RawVst3Component.h"
#include "StereoBlock.h"
#include "support/AllocationCounter.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace sorvane::test;
namespace allocations = sorvane::test::allocations;
using Steinberg::kResultOk;
using Steinberg::Vst::ParameterInfo;

struct Lengths
{
    int announced, frames;
};

// Just past the announced size, a few times it, and far beyond it.
const Lengths lengths[] = { { 64, 65 }, { 64, 80 }, { 64, 128 }, { 64, 129 }, { 64, 8192 },
                            { 512, 513 }, { 512, 4096 } };

enum class Precision { single, twice };

using Case = std::tuple<Lengths, Precision, bool /* side-chain bus */, bool /* host bypass */>;

/** Both output channels of every call, one after the other. */
template <typename Sample>
using Rendered = std::array<std::vector<Sample>, 2>;

/** Renders one call of the announced size with the strong-reduction program,
    then `frames` frames either in one call or in calls of the announced size,
    the first of them switching the side chain on and the host's bypass as the
    case says, then one more call of the announced size. */
template <typename Sample>
Rendered<Sample> render (const Case& c, bool inOneCall)
{
    const auto [lengths, precision, sideChainBus, bypass] = c;
    Rendered<Sample> rendered;

    RawVst3Component component (sideChainBus);
    EXPECT_TRUE (component.isReady()) << component.error();
    if (! component.isReady())
        return rendered;

    const auto program = component.parameterIdWithFlag (ParameterInfo::kIsProgramChange);
    const auto hostBypass = component.parameterIdWithFlag (ParameterInfo::kIsBypass);
    const auto sideChain = component.parameterId ("Side Chain");
    EXPECT_TRUE (program >= 0 && hostBypass >= 0 && sideChain >= 0) << "the program, bypass and side-chain parameters";
    if (program < 0 || hostBypass < 0 || sideChain < 0)
        return rendered;

    EXPECT_EQ (component.setup (precision == Precision::twice, lengths.announced), kResultOk);
    EXPECT_EQ (component.setActive (true), kResultOk);
    EXPECT_EQ (component.setProcessing (true), kResultOk);

    int position = 0;
    long allocated = 0;
    const auto call = [&] (int frames, ParameterChanges* changes) {
        StereoBlock<Sample> block (position, frames);
        for (int c = 2; c < 4; ++c)
            for (int i = 0; i < frames; ++i)
                block.in[(size_t) c][(size_t) i] = Sample (0.8 * std::sin (2.0 * StereoBlock<Sample>::pi * 55.0
                                                                           * (position + i) / StereoBlock<Sample>::sampleRate));
        block.fillOutputs (Sample (1000));
        allocations::start();
        const auto result = component.process (block, changes);
        allocated += allocations::stop();
        EXPECT_EQ (result, kResultOk);
        for (size_t c = 0; c < 2; ++c)
            rendered[c].insert (rendered[c].end(), block.out[c].begin(), block.out[c].end());
        position += frames;
    };

    ParameterChanges programChange;
    programChange.add ((Steinberg::Vst::ParamID) program,
                       strongReductionProgram / (double) component.stepCount ((Steinberg::Vst::ParamID) program));
    call (lengths.announced, &programChange);

    ParameterChanges switches;
    switches.add ((Steinberg::Vst::ParamID) sideChain, 1.0);
    switches.add ((Steinberg::Vst::ParamID) hostBypass, bypass ? 1.0 : 0.0);
    if (inOneCall)
        call (lengths.frames, &switches);
    else
        for (int done = 0; done < lengths.frames; done += lengths.announced)
            call (std::min (lengths.announced, lengths.frames - done), done == 0 ? &switches : nullptr);

    call (lengths.announced, nullptr);
    EXPECT_EQ (allocated, 0) << "the process calls allocated";
    return rendered;
}

class Vst3LongerThanAnnounced : public ::testing::TestWithParam<Case>
{
protected:
    template <typename Sample>
    void check()
    {
        const auto& [lengths, precision, sideChainBus, bypass] = GetParam();
        const auto inParts = render<Sample> (GetParam(), false);
        const auto inOneCall = render<Sample> (GetParam(), true);
        ASSERT_FALSE (HasFailure());

        const auto total = (size_t) (2 * lengths.announced + lengths.frames);
        ASSERT_EQ (inParts[0].size(), total);

        // What the long stretch must be: the tone itself when bypassed,
        // plainly compressed otherwise.
        const StereoBlock<Sample> input (lengths.announced, lengths.frames);
        const std::vector<Sample> stretch (inParts[0].begin() + lengths.announced,
                                           inParts[0].begin() + lengths.announced + lengths.frames);
        if (bypass)
            EXPECT_EQ (stretch, input.in[0]) << "the host's bypass passes the input";
        else
            EXPECT_NE (stretch, input.in[0]) << "the program compresses the tone";

        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (inOneCall[c].size(), total);
            for (size_t i = 0; i < total; ++i)
                ASSERT_EQ (inOneCall[c][i], inParts[c][i]) << "channel " << c << ", frame " << i;
        }
    }
};

TEST_P (Vst3LongerThanAnnounced, ProcessesLikeCallsOfTheAnnouncedSize)
{
    if (std::get<Precision> (GetParam()) == Precision::twice)
        check<double>();
    else
        check<float>();
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    const auto& [lengths, precision, sideChainBus, bypass] = info.param;
    return std::to_string (lengths.frames) + "After" + std::to_string (lengths.announced)
         + (precision == Precision::twice ? "Double" : "Float")
         + (sideChainBus ? "SideChain" : "NoSideChain") + (bypass ? "Bypassed" : "");
}

INSTANTIATE_TEST_SUITE_P (LengthsPrecisionsSideChainBypass, Vst3LongerThanAnnounced,
                          ::testing::Combine (::testing::ValuesIn (lengths),
                                              ::testing::Values (Precision::single, Precision::twice),
                                              ::testing::Bool(), ::testing::Bool()),
                          caseName);
} // namespace
