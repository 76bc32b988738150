// The audio thread must not allocate: count heap allocations made inside
// processBlock while blocks stream through both entries.
#include "support/AllocationCounter.h"
#include "BlockTestSupport.h"

using namespace sorvane::test;

namespace
{
// The block size announced at preparation. The first test expects zero allocations for every block
// up to this size, and the last test uses four times this size to go past it.
constexpr int announced = 512;

/** Host buffers for every size used, made before counting starts. */
template <typename Sample>
struct HostBuffers
{
    // Holds the full signal once. Views made from it share this memory, so each processed block
    // overwrites these samples in place.
    juce::AudioBuffer<Sample> storage;

    explicit HostBuffers (int channels, int samples)
    {
        // makeBuffer yields doubles with seed 77. makeCopyOf converts them to Sample, so the float
        // and double holders start from the same signal rounded to their precision.
        storage.makeCopyOf (makeBuffer (channels, samples, 77));
    }

    /** A view of the first n samples, refilled from the stored signal. */
    juce::AudioBuffer<Sample> view (int n)
    {
        // Wraps storage's own channel pointers with length n and copies no samples; n must not
        // exceed the constructed length. Views are built before allocationsDuring starts the
        // counter, so building them is never counted.
        return juce::AudioBuffer<Sample> (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
    }
};

template <typename Sample>
long allocationsDuring (SorvaneAudioProcessor& processor, juce::AudioBuffer<Sample>& buffer)
{
    // Constructed before start() so that the MidiBuffer's own setup never lands in the count; only
    // processBlock runs between start and stop.
    juce::MidiBuffer midi;
    allocations::start();
    processor.processBlock (buffer, midi);
    return allocations::stop();
}

struct Scenario
{
    const char* name;
    juce::AudioChannelSet main, sideChain;
    std::vector<std::pair<int, float>> hostValues; // parameter index, value
};
} // namespace

// Proves the counter reacts to malloc, array new and AudioBuffer growth. Without this, the zero
// expectations in the other tests could pass even if the counter saw nothing.
TEST (Allocations, TheCounterSeesHeapAllocations)
{
    // A volatile static target keeps the compiler from treating the allocations as unused and
    // removing them.
    static void* volatile sink;

    allocations::start();
    sink = std::malloc (64);
    const long afterMalloc = allocations::stop();
    std::free (sink);

    allocations::start();
    sink = new double[16];
    const long afterNew = allocations::stop();
    delete[] static_cast<double*> (sink);

    allocations::start();
    juce::AudioBuffer<double> grown (2, 8192);
    // The buffer is destroyed after stop(), so only its allocation is measured, not its release.
    const long afterBuffer = allocations::stop();

    EXPECT_GE (afterMalloc, 1);
    EXPECT_GE (afterNew, 1);
    EXPECT_GE (afterBuffer, 1);
}

TEST (Allocations, NoneInsideProcessBlockForAnnouncedOrShorterBlocks)
{
    using Set = juce::AudioChannelSet;
    // Each scenario pairs a main and side-chain layout with normalized host values given by
    // parameter index. The set includes a side-chain bus with no channels and a mono main bus.
    const Scenario scenarios[] = {
        { "defaults", Set::stereo(), Set::stereo(), {} },
        { "everything on", Set::stereo(), Set::stereo(), { { 1, 1 }, { 2, 1 }, { 13, 1 }, { 14, 1 }, { 4, 0.5f }, { 5, 0.7f }, { 7, 0.3f } } },
        { "enable off", Set::stereo(), Set::stereo(), { { 0, 0 } } },
        { "side chain switched off for want of channels", Set::stereo(), Set::disabled(), { { 1, 1 } } },
        { "mono side chain", Set::stereo(), Set::mono(), { { 1, 1 } } },
        { "mono", Set::mono(), Set::stereo(), { { 1, 1 }, { 13, 1 }, { 2, 1 } } },
    };
    // Mixes the announced size, shorter blocks, an empty block, an odd length, and returns to the
    // announced size. This checks that no order of sizes triggers growth.
    const int sizes[] = { announced, announced / 2, 1, 0, 33, announced, announced };

    for (auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        SorvaneAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (s.main, s.sideChain)));
        prepareLikeAHost (processor, 44100.0, announced);
        for (auto& [index, value] : s.hostValues)
            setFromHost (processor.getParameters()[index], value);

        // One host buffer carries both inputs and outputs, so it needs the larger of the two
        // counts. For example, a stereo main with a stereo side chain gives 4.
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        HostBuffers<float> singles (channels, announced);
        HostBuffers<double> doubles (channels, announced);

        // Each round runs every size in both precisions. After a round the side-chain parameter is
        // set on, so later rounds also measure the block that meets that change.
        for (int round = 0; round < 3; ++round)
        {
            for (int n : sizes)
            {
                auto single = singles.view (n);
                auto wide = doubles.view (n);
                EXPECT_EQ (allocationsDuring (processor, single), 0) << "float block of " << n;
                EXPECT_EQ (allocationsDuring (processor, wide), 0) << "double block of " << n;
            }

            // A host may also re-select the side chain mid-stream.
            setFromHost (processor.sideChainParam, 1.0f);
        }
    }
}

// Feeds blocks four times the announced size. The double entry must stay allocation-free, while
// the float entry may allocate, but only on the first such block.
TEST (Allocations, OnlyABlockLargerThanAnnouncedGrowsTheSinglePrecisionCopy)
{
    SorvaneAudioProcessor processor;
    prepareLikeAHost (processor, 48000.0, announced);

    HostBuffers<float> singles (4, 4 * announced);
    HostBuffers<double> doubles (4, 4 * announced);

    auto large = doubles.view (4 * announced);
    EXPECT_EQ (allocationsDuring (processor, large), 0) << "the double path never allocates";

    auto first = singles.view (4 * announced);
    // At least one allocation is expected here, to show the counter does register growth on this
    // path.
    EXPECT_GT (allocationsDuring (processor, first), 0);

    // Once grown, the room stays for blocks of that size and smaller.
    for (int n : { 4 * announced, announced, 3 * announced })
    {
        auto again = singles.view (n);
        // After growth to 4 × 512 samples, blocks of 2048, 512 and 1536 must reuse that room
        // without allocating.
        EXPECT_EQ (allocationsDuring (processor, again), 0) << n;
    }
}
