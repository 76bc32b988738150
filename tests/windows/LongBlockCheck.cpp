/*
 * Renders the same signal through two fresh instances, each prepared for 64-frame blocks, and
 * requires their outputs to be bit-identical, first in float precision and then in double. One
 * rendering passes 64, then 8192, then 64 frames; the other passes 130 blocks of 64. render loads
 * and prepares an instance, selects the strong-reduction program, turns the side chain on, feeds
 * the blocks and joins the left output to the right one; checkPrecision compares the two
 * renderings, and checkBlockLongerThanAnnounced runs it for both sample types.
 */
#include "LongBlockCheck.h"

#include "PluginHost.h"
#include "Scenarios.h"
#include "hostcalls/StereoBlock.h"

#include <type_traits>
#include <vector>

namespace sorvane::wintest
{
using namespace sorvane::host::scenarios;

namespace
{
constexpr int announced = 64, longBlock = 8192;

/** Both output channels over blocks of the given lengths, each buffer holding
    exactly its block, through a fresh instance prepared for `announced`
    frames with the strong-reduction program and the side chain on. */
template <typename Sample>
std::vector<Sample> render (const juce::String& path, const std::vector<int>& blocks)
{
    juce::String error;
    auto instance = sorvane::host::loadPlugin (path, sampleRate, announced, error);
    if (instance == nullptr)
    {
        check (false, "load a fresh instance: " + error);
        return {};
    }
    instance->enableAllBuses();
    instance->setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                     : juce::AudioProcessor::singlePrecision);
    instance->prepareToPlay (sampleRate, announced);
    instance->setCurrentProgram (sorvane::test::strongReductionProgram);
    if (auto* sideChain = parameterNamed (*instance, "Side Chain"))
        sideChain->setValueNotifyingHost (1.0f);

    const auto signal = makeSignal();
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    std::vector<Sample> rendered[2];
    juce::MidiBuffer midi;
    int start = 0;
    for (const int length : blocks)
    {
        juce::AudioBuffer<Sample> buffer (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, (Sample) (ch < 2 ? signal.main[ch] : signal.side[ch % 2])[(size_t) (start + i)]);
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            rendered[ch].insert (rendered[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + length);
        start += length;
    }
    instance->releaseResources();
    // The right channel is appended to the left so that a single comparison covers both.
    rendered[0].insert (rendered[0].end(), rendered[1].begin(), rendered[1].end());
    return rendered[0];
}

template <typename Sample>
void checkPrecision (const juce::String& path)
{
    std::vector<int> inOneBlock { announced, longBlock, announced };
    // 8192 / 64 + 2 = 130 blocks of 64 frames, 8320 frames in all, the same as 64 + 8192 + 64, so
    // both renderings cover the same samples.
    std::vector<int> inAnnouncedBlocks (longBlock / announced + 2, announced);
    const auto one = render<Sample> (path, inOneBlock);
    const auto parts = render<Sample> (path, inAnnouncedBlocks);
    // The emptiness test is needed because two failed loads would return two empty vectors that
    // compare equal.
    check (! one.empty() && one == parts,
           juce::String ("a block of ") + juce::String (longBlock) + " after announcing " + juce::String (announced)
               + " sounds like blocks of " + juce::String (announced) + ", bit for bit, "
               + (std::is_same_v<Sample, double> ? "double" : "float"));
}
} // namespace

void checkBlockLongerThanAnnounced (const juce::String& path)
{
    checkPrecision<float> (path);
    checkPrecision<double> (path);
}
} // namespace sorvane::wintest
