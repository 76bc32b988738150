// Factory programs: names, the grid values every program lands on, what the
// host hears, and how program requests interact with a restored state.
#include "BlockTestSupport.h"
#include "ProgramBank.h"

#include <climits>

using namespace sorvane::test;

namespace
{
// Where one factory program must land: its name, the grid steps of the eight continuous values it
// sets, and its two toggles.
struct LandedProgram
{
    const char* name;
    // Steps of 0.001 on which each value lands.
    int input, wide, threshold, ratio, attack, release, output, wet;
    bool limit, sideChain;
};

// Thirteen rows in program index order. The Default row's threshold 501 and ratio 474 match the
// new-instance defaults in ParametersTest. Knee, hp and hpEnable are absent because every program
// resets them to zero or off.
const LandedProgram landedPrograms[] = {
    { "Default", 500, 0, 501, 474, 20, 267, 500, 1000, false, false },
    { "Kick", 500, 0, 355, 184, 300, 267, 550, 720, false, false },
    { "Kick Hardcore", 500, 0, 50, 1000, 0, 0, 1000, 300, false, false },
    { "Snare", 500, 0, 422, 421, 60, 343, 500, 800, false, false },
    { "Percussion", 500, 500, 251, 579, 340, 100, 567, 1000, true, false },
    { "Bass", 500, 0, 484, 1000, 14, 400, 587, 1000, true, false },
    { "Lead", 500, 300, 447, 289, 800, 23, 563, 1000, false, false },
    { "Pad", 500, 800, 462, 1000, 36, 667, 550, 800, true, false },
    { "Vocal", 500, 0, 316, 1000, 22, 4, 550, 1000, false, false },
    { "Master Gentle", 550, 500, 562, 147, 120, 167, 575, 700, true, false },
    { "Master Loud", 575, 700, 955, 474, 30, 20, 500, 800, true, false },
    { "Master Extreme", 587, 1000, 977, 1000, 0, 0, 500, 1000, true, false },
    { "Sidechain Bass", 500, 1000, 18, 1000, 300, 267, 550, 1000, true, true },
};

// Host indexes of the parameters, in the order a program assigns them.
constexpr int input = 3, wide = 5, knee = 7, threshold = 9, ratio = 8, attack = 10, release = 11, output = 12,
              wet = 15, limit = 13, sideChain = 1, hpEnable = 2, hp = 6, enable = 0, rms = 4, msInput = 14;

// Reduces the recorded changes to their parameter indexes in arrival order, so a test compares
// both which parameters were announced and in what order.
std::vector<int> changedIndexes (const RecordingListener& listener)
{
    std::vector<int> indexes;
    for (auto& c : listener.changes)
        indexes.push_back (c.index);
    return indexes;
}

// Extends the processor fixture with helpers that push parameters off program values, build saved
// states in a second processor and restore them.
struct ProgramFixture : ProcessorFixture
{
    /** Puts every parameter a program doesn't own, and the three it always
        resets, away from what a program would leave. */
    void disturb()
    {
        setFromHost (param (enable), 0.0f);
        // rms at 0.7 is later expected as step 700, so it must come through a program unchanged.
        setFromHost (param (rms), 0.7f);
        setFromHost (param (msInput), 1.0f);
        setFromHost (param (knee), 0.4f);
        setFromHost (param (hp), 0.9f);
        setFromHost (param (hpEnable), 1.0f);
    }

    // Builds the saved state in a separate processor, with knee at the given value and ratio at
    // 0.111, a value no program leaves. After restoring, a test can tell whether a later request
    // overwrote them.
    juce::MemoryBlock stateWithKneeAt (float value)
    {
        SorvaneAudioProcessor other;
        setFromHost (other.kneeParam, value);
        setFromHost (other.ratioParam, 0.111f);
        juce::MemoryBlock block;
        other.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }
};
} // namespace

// getProgramName returns an empty string for every index outside 0..12, including both int
// extremes.
TEST_F (ProgramFixture, ThirteenNamedProgramsAndNothingOutside)
{
    EXPECT_EQ (processor->getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (processor->getProgramName (i), landedPrograms[i].name) << i;

    for (int outside : { -1, 13, 14, INT_MIN, INT_MAX })
        EXPECT_EQ (processor->getProgramName (outside), "") << outside;
}

TEST_F (ProgramFixture, EveryProgramLandsOnItsGridValuesAndLeavesTheOtherThreeAlone)
{
    // Run twice so every program is also applied over another one.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < 13; ++i)
        {
            const auto& expected = landedPrograms[i];
            SCOPED_TRACE (expected.name);
            // disturb runs before each program, so every check below starts from a value the
            // program must either change or leave alone.
            disturb();
            processor->setCurrentProgram (i);

            auto& p = *processor;
            EXPECT_EQ (p.inputParam->get(), gridValue (expected.input));
            EXPECT_EQ (p.wideParam->get(), gridValue (expected.wide));
            EXPECT_EQ (p.thresholdParam->get(), gridValue (expected.threshold));
            EXPECT_EQ (p.ratioParam->get(), gridValue (expected.ratio));
            EXPECT_EQ (p.attackParam->get(), gridValue (expected.attack));
            EXPECT_EQ (p.releaseParam->get(), gridValue (expected.release));
            EXPECT_EQ (p.outputParam->get(), gridValue (expected.output));
            EXPECT_EQ (p.wetParam->get(), gridValue (expected.wet));
            EXPECT_EQ (p.limitParam->get(), expected.limit);
            EXPECT_EQ (p.sideChainParam->get(), expected.sideChain);
            // Knee, hp and hpEnable are reset by every program, whatever came before.
            EXPECT_EQ (p.kneeParam->get(), 0.0f);
            EXPECT_EQ (p.hpParam->get(), 0.0f);
            EXPECT_FALSE (p.hpEnableParam->get());

            // Enable, rms and msInput keep the values disturb gave them.
            EXPECT_EQ (asHost (param (enable)).getValue(), 0.0f);
            EXPECT_EQ (asHost (param (rms)).getValue(), gridValue (700));
            EXPECT_EQ (asHost (param (msInput)).getValue(), 1.0f);

            EXPECT_EQ (p.getCurrentProgram(), i);
            // The index is stored both as the current program and as lastProgram, which the
            // repeat-request check compares against.
            EXPECT_EQ (p.lastProgram, i);
        }
    }
}

// Construction leaves parameters on values Default (program 0) matches. lastProgram is -1, so the
// request below is not a repeat. It announces ten parameters in assignment order: continuous
// assignment always notifies, while limit, sideChain and hpEnable already match Default and stay
// silent.
TEST_F (ProgramFixture, NewInstanceMatchesProgramZeroAndReappliesItWithTenAnnouncements)
{
    for (int i = 0; i < 16; ++i)
    {
        if (i != enable && i != rms && i != msInput)
        {
            EXPECT_EQ (asHost (param (i)).getValue(), asHost (param (i)).getDefaultValue()) << i;
        }
    }

    processor->setCurrentProgram (0);

    const std::vector<int> expectedOrder { input, wide, knee, threshold, ratio, attack, release, output, wet, hp };
    EXPECT_EQ (changedIndexes (listener), expectedOrder);
    EXPECT_TRUE (listener.gestures.empty());
}

// Each case resets lastProgram so the request is not a repeat, sets limit and switches sideChain
// off. limit is announced only when the program's state differs: Percussion over limit on stays
// silent, and Default over limit on announces it off.
TEST_F (ProgramFixture, TogglesAreAnnouncedOnlyWhenTheyChange)
{
    struct Case
    {
        const char* name;
        int program;
        float limitBefore;
        std::vector<int> expectedOrder;
    };
    const Case cases[] = {
        { "Percussion over Limit on", 4, 1.0f, { input, wide, knee, threshold, ratio, attack, release, output, wet, hp } },
        { "Percussion over Limit off", 4, 0.0f, { input, wide, knee, threshold, ratio, attack, release, output, wet, limit, hp } },
        { "Default over Limit on", 0, 1.0f, { input, wide, knee, threshold, ratio, attack, release, output, wet, limit, hp } },
        { "Sidechain Bass", 12, 0.0f,
          { input, wide, knee, threshold, ratio, attack, release, output, wet, limit, sideChain, hp } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->lastProgram = -1;
        setFromHost (processor->limitParam, c.limitBefore);
        setFromHost (processor->sideChainParam, 0.0f);
        listener.clear();

        processor->setCurrentProgram (c.program);
        EXPECT_EQ (changedIndexes (listener), c.expectedOrder);
        for (auto& change : listener.changes)
        {
            if (change.index == limit)
            {
                // A limit announcement carries the program's new state as 1 or 0.
                EXPECT_EQ (change.value, landedPrograms[c.program].limit ? 1.0f : 0.0f);
            }
            if (change.index == sideChain)
            {
                // sideChain starts off in every case, so any announcement of it is the switch to
                // on.
                EXPECT_EQ (change.value, 1.0f);
            }
        }
    }
}

// Requesting the same index as lastProgram assigns nothing, so a host edit made after the program
// (ratio to step 900) survives.
TEST_F (ProgramFixture, RepeatingTheLastRequestDoesNothing)
{
    processor->setCurrentProgram (3);
    setFromHost (processor->ratioParam, 0.9f);
    listener.clear();

    processor->setCurrentProgram (3);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (processor->ratioParam->get(), gridValue (900));
    EXPECT_EQ (processor->getCurrentProgram(), 3);
}

// After an accepted restore, stateJustRestored makes the next request for a different index only
// record that index. The restored knee 0.9 and ratio 0.111 stay, and the request after that
// applies normally.
TEST_F (ProgramFixture, AfterARestoreTheNextRequestOnlyRecordsItsIndex)
{
    processor->setCurrentProgram (2);
    restore (stateWithKneeAt (0.9f));
    ASSERT_TRUE (processor->stateJustRestored);
    listener.clear();

    // The same index as last time: nothing at all, the guard stays armed.
    processor->setCurrentProgram (2);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_TRUE (processor->stateJustRestored);

    // A different index is recorded as current and as lastProgram and clears the guard, but
    // assigns nothing.
    processor->setCurrentProgram (3);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (processor->kneeParam->get(), gridValue (900));
    EXPECT_EQ (processor->ratioParam->get(), gridValue (111));
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->lastProgram, 3);
    EXPECT_FALSE (processor->stateJustRestored);

    // With the guard cleared, program 4 applies and resets knee to 0.
    processor->setCurrentProgram (4);
    EXPECT_EQ (processor->ratioParam->get(), gridValue (landedPrograms[4].ratio));
    EXPECT_EQ (processor->kneeParam->get(), 0.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 4);
}

// Two accepted restores arm the guard once, so the next request keeps the second state's knee 0.6.
// The refused block does not arm it, so program 6 then applies and resets knee.
TEST_F (ProgramFixture, EveryAcceptedRestoreArmsTheGuardARejectedOneDoesNot)
{
    restore (stateWithKneeAt (0.3f));
    restore (stateWithKneeAt (0.6f));
    processor->setCurrentProgram (5);
    EXPECT_EQ (processor->kneeParam->get(), gridValue (600));

    // A header with nothing after it, which setStateInformation refuses.
    juce::MemoryBlock rejected ("VC2!\0\0\0\0", 8);
    restore (rejected);
    processor->setCurrentProgram (6);
    EXPECT_EQ (processor->kneeParam->get(), 0.0f);
    EXPECT_EQ (processor->wideParam->get(), gridValue (landedPrograms[6].wide));
}

// Indexes outside 0..12 are still stored as current program and lastProgram and still clear the
// guard, but assign nothing. The current program's name is then empty.
TEST_F (ProgramFixture, IndexesOutsideTheTableAreRecordedButAssignNothing)
{
    processor->stateJustRestored = true;
    processor->setCurrentProgram (13);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (processor->getCurrentProgram(), 13);
    EXPECT_EQ (processor->lastProgram, 13);
    EXPECT_FALSE (processor->stateJustRestored);

    processor->setCurrentProgram (-5);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (processor->getCurrentProgram(), -5);
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "");

    processor->setCurrentProgram (0);
    // Returning to 0 applies Default, whose ten announcements exclude the three toggles that
    // already match.
    EXPECT_EQ (listener.changes.size(), 10u);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

// changeProgramName changes nothing, for valid and invalid indexes alike, and adds no program.
TEST_F (ProgramFixture, RenamingIsIgnored)
{
    processor->changeProgramName (1, "Thud");
    processor->changeProgramName (13, "Extra");
    EXPECT_EQ (processor->getProgramName (1), "Kick");
    EXPECT_EQ (processor->getProgramName (13), "");
    EXPECT_EQ (processor->getNumPrograms(), 13);
}

// A ProgramBank built directly for the processor starts at program 0 without assigning.
// applyProgram with true records the index only; with false it assigns, even though 7 is already
// the recorded index.
TEST_F (ProgramFixture, BankRecordOnlyRequestTouchesNoParameter)
{
    ProgramBank bank (processor.get());
    EXPECT_EQ (bank.getCurrentProgram(), 0);
    EXPECT_EQ (bank.getNumPrograms(), 13);
    EXPECT_TRUE (listener.changes.empty()) << "constructing a bank assigns nothing";

    bank.applyProgram (7, true);
    EXPECT_EQ (bank.getCurrentProgram(), 7);
    EXPECT_TRUE (listener.changes.empty());

    bank.applyProgram (7, false);
    EXPECT_EQ (processor->wideParam->get(), gridValue (landedPrograms[7].wide));
}

// With the sidechain bus disabled, Sidechain Bass still turns sideChain on when requested. The
// first processed block switches it off and announces only that change, and a second block
// announces nothing more.
TEST_F (ProgramFixture, SidechainBassIsSwitchedOffAgainWithoutSideChainChannels)
{
    ASSERT_TRUE (processor->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
    prepareLikeAHost (*processor, 44100.0, 256);

    processor->setCurrentProgram (12);
    ASSERT_TRUE (processor->sideChainParam->get());
    listener.clear();

    auto buffer = makeBuffer (2, 256);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->sideChainParam->get());
    EXPECT_EQ (changedIndexes (listener), std::vector<int> { sideChain });

    processor->processBlock (buffer, midi);
    EXPECT_EQ (listener.changes.size(), 1u);
}
