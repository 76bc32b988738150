// Block processing: what reaches the engine, from which channels, and what
// comes back to the host.
#include "BlockTestSupport.h"

#include <limits>

using namespace sorvane::test;

namespace
{
// Rate handed to both the processor and every ReferenceEngine, so their filters and timings use
// identical numbers.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const auto stereo = juce::AudioChannelSet::stereo();
const auto mono = juce::AudioChannelSet::mono();
// A bus with no channels; as a side chain it leaves the host buffer with only the main channels.
const auto disabled = juce::AudioChannelSet::disabled();

/** A prepared processor in a chosen layout, with every parameter set so that
    each one audibly shapes the result. */
struct BlockFixture : ProcessorFixture
{
    // Sets the layout, then prepares, so preparation sees the final channel counts. ASSERT_TRUE
    // inside this helper only returns from the helper; the calling test then continues.
    void useLayout (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain)
    {
        ASSERT_TRUE (processor->setBusesLayout (layoutOf (main, sideChain)));
        prepareLikeAHost (*processor, rate, blockSize);
    }

    // Moves 13 parameters off their defaults using normalized host values. Enable, side chain and
    // mid/side input are left as they were, so each test sets those itself.
    void setSensitiveValues()
    {
        auto& p = *processor;
        // Normalized values in 0..1 as a host would send them; settingsFromParameters turns them
        // into engine units.
        const std::pair<juce::AudioProcessorParameter*, float> values[] = {
            { p.inputParam, 0.55f }, { p.rmsParam, 0.3f },     { p.wideParam, 0.6f },   { p.hpParam, 0.2f },
            { p.kneeParam, 0.25f },  { p.ratioParam, 0.6f },   { p.thresholdParam, 0.3f }, { p.attackParam, 0.05f },
            { p.releaseParam, 0.1f }, { p.outputParam, 0.45f }, { p.wetParam, 0.8f },   { p.hpEnableParam, 1.0f },
            { p.limitParam, 1.0f },
        };
        for (auto& [parameter, value] : values)
            setFromHost (parameter, value);
    }

    // Channel count follows the current layout. Stereo main with stereo side chain gives 4
    // channels; mono main with stereo side chain gives max(3, 1) = 3.
    juce::AudioBuffer<double> hostBuffer (int numSamples, uint64_t seed = 1)
    {
        return makeBuffer (juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
                           numSamples, seed);
    }

    // Exercises only the double entry; tests that need the float entry call processBlock directly.
    void process (juce::AudioBuffer<double>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    /** Runs a stereo main bus through a reference engine: channels 0 and 1
        of `input`, side chain from the given channels (or the main left). */
    static juce::AudioBuffer<double> reference (const juce::AudioBuffer<double>& input, const EngineSettings& s,
                                                int scLeftChannel, int scRightChannel)
    {
        // The output starts as a full copy, so channels other than 0 and 1 keep their input
        // values. The expectation therefore also requires the processor to leave side-chain
        // channels untouched.
        juce::AudioBuffer<double> out;
        out.makeCopyOf (input);
        ReferenceEngine ref (rate);
        // Side-chain samples are read from input, not out. The detectors therefore see unprocessed
        // samples even when the chosen channels are 0 or 1, which run rewrites. The final false
        // selects stereo mode.
        ref.run (s, out.getWritePointer (0), out.getWritePointer (1),
                 input.getReadPointer (scLeftChannel), input.getReadPointer (scRightChannel),
                 input.getNumSamples(), false);
        return out;
    }

    static void expectSameChannel (const juce::AudioBuffer<double>& actual, const juce::AudioBuffer<double>& expected, int channel)
    {
        // Equality is bit for bit. -1 means no sample differs, so any rounding difference fails
        // the test.
        EXPECT_EQ (firstDifference (actual.getReadPointer (channel), expected.getReadPointer (channel), actual.getNumSamples()), -1)
            << "channel " << channel;
    }
};
} // namespace

// The expected window is floor(floor(rate × 10) / 1000). For 44100.9 that is 441009 / 1000 → 441,
// and for 22050 it is 220500 / 1000 → 220. Rates that would give 0, such as 50 Hz, negative or
// NaN, are expected to give 1.
TEST (BlockPreparation, RmsWindowIsOneHundredthOfASecondRoundedDown)
{
    const std::pair<double, int> cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 },
                                             { 22050.0, 220 }, { 44100.9, 441 }, { 192000.0, 1920 },
                                             { 8000.0, 80 },   { 100.0, 1 },
                                             // Below 100 Hz the window would be empty; one sample is the floor.
                                             { 50.0, 1 },
                                             // Nonsense from a host still leaves a window.
                                             { -48000.0, 1 }, { std::numeric_limits<double>::quiet_NaN(), 1 } };
    // One processor is prepared again for every case, so each preparation must recompute the
    // window rather than keep the last one.
    SorvaneAudioProcessor processor;
    for (auto& [sampleRate, window] : cases)
    {
        prepareLikeAHost (processor, sampleRate, 256);
        EXPECT_EQ (processor.engine->rmsLength, window) << sampleRate;
    }
}

// With enable off, both entries must return the host's samples unchanged. The side-chain parameter
// must also stay on despite the channel-less bus, no notification may occur, and the published
// gain reduction must keep its old value.
TEST_F (BlockFixture, EnableOffPassesAudioBitForBitAndTouchesNothingElse)
{
    // A disabled side-chain bus with Side Chain on: even that stays as it is.
    useLayout (stereo, disabled);
    setSensitiveValues();
    setFromHost (processor->sideChainParam, 1.0f);
    setFromHost (processor->enableParam, 0.0f);
    // A sentinel stored before the block. If a disabled block published anything, this value would
    // change.
    processor->gainReductionDb.store (3.25);

    auto buffer = hostBuffer (blockSize);
    juce::AudioBuffer<double> original;
    original.makeCopyOf (buffer);
    process (buffer);

    juce::AudioBuffer<float> floatBuffer;
    // The float run starts from the double signal rounded to float, and is compared against its
    // own untouched float copy.
    floatBuffer.makeCopyOf (original);
    juce::AudioBuffer<float> floatOriginal;
    floatOriginal.makeCopyOf (floatBuffer);
    juce::MidiBuffer midi;
    processor->processBlock (floatBuffer, midi);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        expectSameChannel (buffer, original, c);
        EXPECT_EQ (firstDifference (floatBuffer.getReadPointer (c), floatOriginal.getReadPointer (c), blockSize), -1) << c;
    }
    EXPECT_TRUE (processor->sideChainParam->get());
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (processor->gainReductionDb.load(), 3.25);
}

namespace
{
// Each row names a parameter and a setting field through member pointers, so one loop can set any
// parameter and overwrite the matching field of the expected settings.
struct ConversionCase
{
    const char* name;
    juce::AudioParameterFloat* SorvaneAudioProcessor::*parameter;
    float x;
    double EngineSettings::*setting;
    double expected;
};

// ln 10 is computed in float and only then widened. This is why the gain ends in the table are
// written with exp(±ln10f) rather than as exactly 10 and 0.1.
const double ln10f = static_cast<double> (std::log (10.0f));

// The engine values at the ends and the middle of each range, written out
// per formula and precision rather than through one shared conversion.
const ConversionCase conversionCases[] = {
    { "Input 0", &SorvaneAudioProcessor::inputParam, 0.0f, &EngineSettings::inputGain, std::exp (-20.0 / 20.0 * ln10f) },
    { "Input 0.5", &SorvaneAudioProcessor::inputParam, 0.5f, &EngineSettings::inputGain, 1.0 },
    { "Input 1", &SorvaneAudioProcessor::inputParam, 1.0f, &EngineSettings::inputGain, std::exp (20.0 / 20.0 * ln10f) },
    { "Output 0", &SorvaneAudioProcessor::outputParam, 0.0f, &EngineSettings::outputGain, std::exp (-20.0 / 20.0 * ln10f) },
    { "Output 0.5", &SorvaneAudioProcessor::outputParam, 0.5f, &EngineSettings::outputGain, 1.0 },
    { "Output 1", &SorvaneAudioProcessor::outputParam, 1.0f, &EngineSettings::outputGain, std::exp (20.0 / 20.0 * ln10f) },
    { "Ratio 0", &SorvaneAudioProcessor::ratioParam, 0.0f, &EngineSettings::ratio, 0.5 },
    { "Ratio 0.5", &SorvaneAudioProcessor::ratioParam, 0.5f, &EngineSettings::ratio, 10.25 },
    { "Ratio 1", &SorvaneAudioProcessor::ratioParam, 1.0f, &EngineSettings::ratio, 20.0 },
    { "Threshold 0", &SorvaneAudioProcessor::thresholdParam, 0.0f, &EngineSettings::thresholdDb, 20.0 * std::log10 (static_cast<double> (0.01f)) },
    { "Threshold 0.5", &SorvaneAudioProcessor::thresholdParam, 0.5f, &EngineSettings::thresholdDb, 20.0 * std::log10 (static_cast<double> (0.5f * 0.99f + 0.01f)) },
    { "Threshold 1", &SorvaneAudioProcessor::thresholdParam, 1.0f, &EngineSettings::thresholdDb, 0.0 },
    { "Attack 0", &SorvaneAudioProcessor::attackParam, 0.0f, &EngineSettings::attackMs, static_cast<double> (0.01f) },
    { "Attack 0.5", &SorvaneAudioProcessor::attackParam, 0.5f, &EngineSettings::attackMs, static_cast<double> (50.0f + 0.01f) },
    { "Attack 1", &SorvaneAudioProcessor::attackParam, 1.0f, &EngineSettings::attackMs, static_cast<double> (100.0f + 0.01f) },
    { "Release 0", &SorvaneAudioProcessor::releaseParam, 0.0f, &EngineSettings::releaseMs, static_cast<double> (0.01f) },
    { "Release 0.5", &SorvaneAudioProcessor::releaseParam, 0.5f, &EngineSettings::releaseMs, static_cast<double> (150.0f + 0.01f) },
    { "Release 1", &SorvaneAudioProcessor::releaseParam, 1.0f, &EngineSettings::releaseMs, static_cast<double> (300.0f + 0.01f) },
    { "Knee 0", &SorvaneAudioProcessor::kneeParam, 0.0f, &EngineSettings::kneeDb, 0.0 },
    { "Knee 0.5", &SorvaneAudioProcessor::kneeParam, 0.5f, &EngineSettings::kneeDb, 24.0 },
    { "Knee 1", &SorvaneAudioProcessor::kneeParam, 1.0f, &EngineSettings::kneeDb, 48.0 },
    { "HP 0", &SorvaneAudioProcessor::hpParam, 0.0f, &EngineSettings::hpHz, 50.0 },
    { "HP 0.5", &SorvaneAudioProcessor::hpParam, 0.5f, &EngineSettings::hpHz, 1025.0 },
    { "HP 1", &SorvaneAudioProcessor::hpParam, 1.0f, &EngineSettings::hpHz, 2000.0 },
    { "RMS-PEAK 0", &SorvaneAudioProcessor::rmsParam, 0.0f, &EngineSettings::rmsBlend, 0.0 },
    { "RMS-PEAK 0.5", &SorvaneAudioProcessor::rmsParam, 0.5f, &EngineSettings::rmsBlend, 0.5 },
    { "RMS-PEAK 1", &SorvaneAudioProcessor::rmsParam, 1.0f, &EngineSettings::rmsBlend, 1.0 },
    { "WIDE 0", &SorvaneAudioProcessor::wideParam, 0.0f, &EngineSettings::wide, 0.0 },
    { "WIDE 0.5", &SorvaneAudioProcessor::wideParam, 0.5f, &EngineSettings::wide, 0.5 },
    { "WIDE 1", &SorvaneAudioProcessor::wideParam, 1.0f, &EngineSettings::wide, 1.0 },
    { "Wet 0", &SorvaneAudioProcessor::wetParam, 0.0f, &EngineSettings::wet, 0.0 },
    { "Wet 0.5", &SorvaneAudioProcessor::wetParam, 0.5f, &EngineSettings::wet, 0.5 },
    { "Wet 1", &SorvaneAudioProcessor::wetParam, 1.0f, &EngineSettings::wet, 1.0 },
};
} // namespace

// Pins the float effects the table depends on. exp(ln10f) lands above 10 and exp(−ln10f) below
// 0.1. 0.99f + 0.01f rounds to exactly 1.0f. Widened 0.01f makes the lowest threshold fall just
// under −40 dB.
TEST (UnitConversions, SinglePrecisionLn10ShiftsTheGainEnds)
{
    EXPECT_GT (std::exp (ln10f), 10.0);
    EXPECT_LT (std::exp (-ln10f), 0.1);
    EXPECT_EQ (0.99f + 0.01f, 1.0f);
    EXPECT_LT (20.0 * std::log10 (static_cast<double> (0.01f)), -40.0);
}

// For each row, the processor's output is compared bit for bit with a reference engine that
// received the table's hand-written value for that single setting. The last check requires that
// value to change the sound compared with the baseline.
TEST_F (BlockFixture, EachParameterReachesTheEngineInItsStatedPrecision)
{
    // Four channels: main left and right, then channels 2 and 3, which the reference uses as side
    // chain.
    const auto input = makeBuffer (4, 4096);

    for (auto& c : conversionCases)
    {
        SCOPED_TRACE (c.name);
        replaceProcessor();
        useLayout (stereo, stereo);
        setSensitiveValues();

        // Taken before the row's parameter is set, so it holds the sensitive values; only one
        // field is replaced below.
        auto expectedSettings = settingsFromParameters (*processor);
        const auto baseline = reference (input, expectedSettings, 2, 3);

        // ->* applies the row's member pointer to the processor, selecting which parameter the
        // host sets.
        setFromHost (processor.get()->*c.parameter, c.x);
        // Overwrites just the field under test. A mismatch then points at that one conversion, not
        // at settingsFromParameters.
        expectedSettings.*c.setting = c.expected;
        const auto expected = reference (input, expectedSettings, 2, 3);

        auto buffer = input;
        process (buffer);
        expectSameChannel (buffer, expected, 0);
        expectSameChannel (buffer, expected, 1);

        // The case only proves something if the value changes the sound.
        EXPECT_TRUE (firstDifference (expected.getReadPointer (0), baseline.getReadPointer (0), 4096) >= 0
                     || firstDifference (expected.getReadPointer (1), baseline.getReadPointer (1), 4096) >= 0);
    }
}

TEST_F (BlockFixture, TogglesReachTheEngine)
{
    const auto input = makeBuffer (4, 4096, 5);

    // Four toggles give 16 combinations. For example, bits = 6 turns on limit and mid/side while
    // leaving the high-pass enable and side chain off.
    for (int bits = 0; bits < 16; ++bits)
    {
        const bool hpEnable = bits & 1, limit = bits & 2, midSide = bits & 4, sideChain = bits & 8;
        SCOPED_TRACE (::testing::Message() << "hp " << hpEnable << " limit " << limit << " m/s " << midSide << " sc " << sideChain);

        replaceProcessor();
        useLayout (stereo, stereo);
        setSensitiveValues();
        setFromHost (processor->hpEnableParam, hpEnable ? 1.0f : 0.0f);
        setFromHost (processor->limitParam, limit ? 1.0f : 0.0f);
        setFromHost (processor->msInputParam, midSide ? 1.0f : 0.0f);
        setFromHost (processor->sideChainParam, sideChain ? 1.0f : 0.0f);

        EngineSettings s = settingsFromParameters (*processor);
        // The expected flags come from the loop bits rather than from reading the parameters back,
        // so a toggle that does not take hold on the processor side shows up as a mismatch.
        s.hpEnable = hpEnable;
        s.limit = limit;
        s.midSide = midSide;
        s.sideChain = sideChain;
        const auto expected = reference (input, s, 2, 3);

        auto buffer = input;
        process (buffer);
        expectSameChannel (buffer, expected, 0);
        expectSameChannel (buffer, expected, 1);
    }
}

TEST_F (BlockFixture, SideChainSourceFollowsTheBusChannelCount)
{
    // Each case gives the side-chain layout and which host-buffer channels the reference should
    // use for the two detector inputs.
    struct Case
    {
        const char* name;
        juce::AudioChannelSet sideChain;
        int scLeft, scRight; // channels of the host buffer that feed the detectors
    };
    // Host buffer: main L, main R, then the side-chain channels.
    const Case cases[] = {
        { "mono side chain feeds both detectors", mono, 2, 2 },
        { "stereo side chain", stereo, 2, 3 },
        { "third and fourth channels are ignored", juce::AudioChannelSet::quadraphonic(), 2, 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        replaceProcessor();
        useLayout (stereo, c.sideChain);
        setSensitiveValues();
        setFromHost (processor->sideChainParam, 1.0f);

        // A stereo main gives 3, 4 or 6 host channels depending on the side-chain layout, so the
        // buffer is built after the layout is set.
        const auto input = hostBuffer (4096, 9);
        const auto expected = reference (input, settingsFromParameters (*processor), c.scLeft, c.scRight);

        auto buffer = input;
        process (buffer);
        expectSameChannel (buffer, expected, 0);
        expectSameChannel (buffer, expected, 1);
        // When the side-chain bus has channels, the parameter stays on and no notification is
        // sent.
        EXPECT_TRUE (processor->sideChainParam->get());
        EXPECT_TRUE (listener.changes.empty());
    }
}

// A side-chain request with no side-chain channels must be turned off by the processor. The test
// expects exactly one host notification per switch-off, and none while it stays off.
TEST_F (BlockFixture, SideChainWithoutChannelsIsSwitchedOffWithOneNotification)
{
    useLayout (stereo, disabled);
    setSensitiveValues();
    setFromHost (processor->sideChainParam, 1.0f);
    // Index of the side-chain parameter in the listener's records.
    const int sideChainIndex = 1;

    auto input = hostBuffer (blockSize, 3);
    // A disabled side-chain bus leaves only the two main channels in the host buffer.
    ASSERT_EQ (input.getNumChannels(), 2);

    // The detector listens to the main input instead.
    auto s = settingsFromParameters (*processor);
    s.sideChain = false;
    // Channel 0 is passed for both detector inputs, but the settings have side chain off, so the
    // expected output follows the main-input detection path.
    const auto expected = reference (input, s, 0, 0);

    auto buffer = input;
    process (buffer);
    expectSameChannel (buffer, expected, 0);
    expectSameChannel (buffer, expected, 1);
    EXPECT_FALSE (processor->sideChainParam->get());
    ASSERT_EQ (listener.countFor (sideChainIndex), 1);
    EXPECT_EQ (listener.changes.back().value, 0.0f);
    // One notification in total: switching the side chain off must not disturb any other
    // parameter.
    EXPECT_EQ (listener.changes.size(), 1u);

    // Later blocks find it off and say nothing.
    for (int i = 0; i < 3; ++i)
        process (buffer);
    EXPECT_EQ (listener.countFor (sideChainIndex), 1);

    // Switched on again by the host: off again at the next block.
    setFromHost (processor->sideChainParam, 1.0f);
    process (buffer);
    EXPECT_FALSE (processor->sideChainParam->get());
    // Each time the host turns it on again, the next block turns it off with one more
    // notification, bringing the count to 2.
    EXPECT_EQ (listener.countFor (sideChainIndex), 2);
}

// With a mono main bus, only channel 0 is processed. The side-chain channels must come back
// unchanged, with side chain off and on.
TEST_F (BlockFixture, MonoLayoutProcessesChannelZeroOnly)
{
    for (bool sideChainOn : { false, true })
    {
        SCOPED_TRACE (sideChainOn ? "side chain on" : "side chain off");
        replaceProcessor();
        useLayout (mono, stereo);
        setSensitiveValues();
        setFromHost (processor->sideChainParam, sideChainOn ? 1.0f : 0.0f);

        auto input = hostBuffer (4096, 11);
        ASSERT_EQ (input.getNumChannels(), 3); // main, side-chain L, side-chain R

        juce::AudioBuffer<double> expected;
        expected.makeCopyOf (input);
        ReferenceEngine ref (rate);
        // Mono mode with channel 0 passed as both left and right. Side chain comes from host
        // channels 1 and 2, which is where a stereo side chain sits after a mono main.
        ref.run (settingsFromParameters (*processor), expected.getWritePointer (0), expected.getWritePointer (0),
                 input.getReadPointer (1), input.getReadPointer (2), 4096, true);

        auto buffer = input;
        process (buffer);
        // All three channels are checked, so the two side-chain channels must be returned
        // unchanged.
        for (int c = 0; c < 3; ++c)
            expectSameChannel (buffer, expected, c);

        // Channel 1's filters are left as constructed, exactly as in the reference.
        EXPECT_EQ (std::memcmp (&processor->engine->biquadCoefficients, &ref.engine.biquadCoefficients,
                                sizeof (CompressorEngine::BiquadCoefficients)),
                   0);
    }
}

TEST_F (BlockFixture, MissingChannelDataLeavesTheBlockUntouched)
{
    // Each of the four channel pointers is nulled in turn, with side chain off and on: 8 runs in
    // total.
    for (int missing = 0; missing < 4; ++missing)
    {
        for (bool sideChainOn : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "missing channel " << missing << (sideChainOn ? ", side chain on" : ""));
            replaceProcessor();
            useLayout (stereo, stereo);
            setSensitiveValues();
            setFromHost (processor->sideChainParam, sideChainOn ? 1.0f : 0.0f);
            // A sentinel that must survive: a block with a null channel must not publish gain
            // reduction either.
            processor->gainReductionDb.store (-7.0);

            auto storage = hostBuffer (blockSize, 4);
            // A deep copy. storage itself is written through the wrapping buffer, so any change to
            // any channel shows up against this copy.
            const auto original = storage;
            double* channels[4] = { storage.getWritePointer (0), storage.getWritePointer (1),
                                    storage.getWritePointer (2), storage.getWritePointer (3) };
            channels[missing] = nullptr;
            // Refers to storage's memory instead of owning any, so writes by processBlock land in
            // storage.
            juce::AudioBuffer<double> buffer (channels, 4, blockSize);

            process (buffer);
            for (int c = 0; c < 4; ++c)
                expectSameChannel (storage, original, c);
            EXPECT_EQ (processor->gainReductionDb.load(), -7.0);
        }
    }
}

// An empty block in either precision must republish the engine's last value without running the
// engine. The test checks this by overwriting the published value with a sentinel and expecting
// the earlier value back.
TEST_F (BlockFixture, ZeroLengthBlockRepublishesTheEnginesLastValue)
{
    useLayout (stereo, stereo);
    setSensitiveValues();
    auto buffer = hostBuffer (blockSize, 2);
    process (buffer);
    const double afterBlock = processor->gainReductionDb.load();
    // Requires real compression in the first block, so that republishing is distinguishable from a
    // fresh zero.
    ASSERT_GT (afterBlock, 0.0);

    const auto engineBefore = processor->engine->reportedGainReductionDb;
    for (bool singlePrecision : { false, true })
    {
        processor->gainReductionDb.store (-99.0);
        juce::MidiBuffer midi;
        if (singlePrecision)
        {
            juce::AudioBuffer<float> empty (4, 0);
            processor->processBlock (empty, midi);
        }
        else
        {
            juce::AudioBuffer<double> empty (4, 0);
            processor->processBlock (empty, midi);
        }
        EXPECT_EQ (processor->gainReductionDb.load(), afterBlock) << singlePrecision;
        // The engine's own reported value must not move, showing the empty block did not reach it.
        EXPECT_EQ (processor->engine->reportedGainReductionDb, engineBefore);
    }
}

// After each of four blocks with different seeds, the published value must equal what the engine
// reports. The final value must be above zero.
TEST_F (BlockFixture, PublishesTheEnginesGainReductionAfterEveryBlock)
{
    useLayout (stereo, stereo);
    setSensitiveValues();
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = hostBuffer (blockSize, (uint64_t) block + 20);
        process (buffer);
        EXPECT_EQ (processor->gainReductionDb.load(), processor->engine->getGainReductionDb()) << block;
    }
    EXPECT_GT (processor->gainReductionDb.load(), 0.0);
}

// Two consecutive blocks on the same input must differ, because engine state carries over.
// Preparing again must reset that state, so the third block must equal the first.
TEST_F (BlockFixture, PreparingAgainStartsFromAFreshEngine)
{
    useLayout (stereo, stereo);
    setSensitiveValues();
    const auto input = hostBuffer (2048, 6);

    auto first = input;
    process (first);
    auto second = input;
    process (second);
    prepareLikeAHost (*processor, rate, blockSize);
    auto third = input;
    process (third);

    EXPECT_GE (firstDifference (first.getReadPointer (0), second.getReadPointer (0), 2048), 0)
        << "the second block should start from the state the first one left";
    expectSameChannel (third, first, 0);
    expectSameChannel (third, first, 1);
}

// The float entry must give exactly the double entry's result rounded to float. A twin processor
// with the same parameters is run on the double version of the same input, for each size.
TEST_F (BlockFixture, FloatEntryGivesTheDoubleResultRoundedToFloat)
{
    useLayout (stereo, stereo);
    setSensitiveValues();
    setFromHost (processor->sideChainParam, 1.0f);

    SorvaneAudioProcessor twin;
    ASSERT_TRUE (twin.setBusesLayout (layoutOf (stereo, stereo)));
    prepareLikeAHost (twin, rate, blockSize);
    // Copies the 16 normalized parameter values one by one, including enable and side chain, so
    // the twin mirrors the processor exactly.
    for (int i = 0; i < 16; ++i)
        setFromHost (twin.getParameters()[i], processor->getParameters()[i]->getValue());

    // Announced size, shorter ones, nothing, and one larger than announced.
    const int sizes[] = { blockSize, 100, 1, 0, blockSize, 3000, blockSize };
    uint64_t seed = 30;
    for (int n : sizes)
    {
        SCOPED_TRACE (n);
        juce::AudioBuffer<float> single;
        // The float input is the double signal rounded to float, and the double input is widened
        // back from it. Both processors therefore start from identical values.
        single.makeCopyOf (makeBuffer (4, n, seed++));
        juce::AudioBuffer<double> wide;
        wide.makeCopyOf (single);

        juce::MidiBuffer midi;
        processor->processBlock (single, midi);
        twin.processBlock (wide, midi);

        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (single.getSample (c, i), static_cast<float> (wide.getSample (c, i))))
                    << "channel " << c << " sample " << i;
        // The published gain reduction must also match exactly across the two entries.
        EXPECT_EQ (processor->gainReductionDb.load(), twin.gainReductionDb.load());
    }

    // A host buffer flagged as cleared goes through as silence.
    juce::AudioBuffer<float> cleared (4, blockSize);
    cleared.clear();
    juce::AudioBuffer<double> silence (4, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor->processBlock (cleared, midi);
    twin.processBlock (silence, midi);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (sameBits (cleared.getSample (c, i), static_cast<float> (silence.getSample (c, i))));
}

// Accepted layouts need identical mono or stereo main input and output. Any side-chain set is
// accepted, including none and 5.1; every other main combination is rejected.
TEST (BusLayouts, AcceptMonoOrStereoMainBusesOfEqualLayoutWithAnySideChain)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out, sideChain;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), Set::mono(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::create5point1(), true },
        { Set::mono(), Set::stereo(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), Set::stereo(), false },
        { Set::stereo(), Set::quadraphonic(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), Set::stereo(), false },
    };

    SorvaneAudioProcessor processor;
    for (auto& c : cases)
    {
        // Built by hand rather than with layoutOf, because these cases need input and output to
        // differ.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sideChain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << ", side chain " << c.sideChain.getDescription();
    }
}
