// What a host sees of a new instance: parameters, buses, identity, and what
// happens to values that reach the parameters.
#include "ProcessorTestSupport.h"
#include "ParameterAssignment.h"
#include "ProgramBank.h"
#include "SorvaneAudioProcessorEditor.h"

using namespace sorvane::test;

namespace
{
// One row per host parameter, in host index order; a row's position in the table is the index it
// is checked against.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // True means the parameter must be a juce::AudioParameterBool. False means it must not be one
    // and must not report itself as discrete.
    bool isToggle;
    float value; // reported default and value after construction
};

// Sixteen rows, indexes 0 to 15. Here dbMSInput comes before dbWet, which is host order. Defaults
// that are not 0, 0.5 or 1 are written as grid steps: gridValue (474) is 474 * 0.001f. The exact
// float comparisons below therefore match the product the framework lands on, not a decimal
// literal.
const ExpectedParameter expectedParameters[] = {
    { "dbEnable", "Enable", true, 1.0f },
    { "dbSideChain", "Side Chain", true, 0.0f },
    { "dbHPEnable", "HP Enable", true, 0.0f },
    { "dbInput", "Input", false, 0.5f },
    { "dbRMS", "RMS-PEAK", false, 0.0f },
    { "dbWide", "WIDE", false, 0.0f },
    { "dbHP", "HP", false, 0.0f },
    { "dbKnee", "Knee", false, 0.0f },
    { "dbRatio", "Ratio", false, gridValue (474) },
    { "dbThreshold", "Threshold", false, gridValue (501) },
    { "dbAttack", "Attack", false, gridValue (20) },
    { "dbRelease", "Release", false, gridValue (267) },
    { "dbOutput", "Output", false, 0.5f },
    { "dbLimit", "Limit", true, 0.0f },
    { "dbMSInput", "M/S Input", true, 0.0f },
    { "dbWet", "Wet", false, 1.0f },
};
} // namespace

// Compares each of the sixteen parameters to its row with exact float equality. getDefaultValue
// and getValue must both equal the row's value, so construction must leave every parameter on its
// default.
TEST_F (ProcessorFixture, ParameterTableMatchesHostOrderNamesAndDefaultsBitForBit)
{
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        // Tags every failure in this iteration with the parameter ID, since the checks below print
        // no index.
        SCOPED_TRACE (expectedParameters[i].id);
        // A parameter not derived from AudioProcessorParameterWithID fails the cast. ASSERT_NE
        // then returns from the whole test, so later parameters go unchecked.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expectedParameters[i].id);
        // A limit of 100 characters is long enough that no name in the table is shortened.
        EXPECT_EQ (params[i]->getName (100), expectedParameters[i].name);
        // Toggle status is judged by the concrete type: a toggle row must be an
        // AudioParameterBool, and any other row must not be.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (params[i]) != nullptr, expectedParameters[i].isToggle);
        EXPECT_EQ (params[i]->getDefaultValue(), expectedParameters[i].value);
        EXPECT_EQ (params[i]->getValue(), expectedParameters[i].value);
        EXPECT_EQ (params[i]->getLabel(), "");
        // A continuous parameter reporting itself as discrete fails here; toggles may be discrete.
        EXPECT_FALSE (params[i]->isDiscrete() && ! expectedParameters[i].isToggle);
    }
}

// Each named pointer member must be the same object the host sees at that index. Code that uses
// the pointers and the host's index-based calls then act on one parameter.
TEST_F (ProcessorFixture, PointerFieldsReferToTheirParameters)
{
    auto& p = *processor;
    const std::pair<juce::AudioProcessorParameter*, int> pointers[] = {
        { p.enableParam, 0 }, { p.sideChainParam, 1 }, { p.hpEnableParam, 2 }, { p.inputParam, 3 },
        { p.rmsParam, 4 }, { p.wideParam, 5 }, { p.hpParam, 6 }, { p.kneeParam, 7 },
        { p.ratioParam, 8 }, { p.thresholdParam, 9 }, { p.attackParam, 10 }, { p.releaseParam, 11 },
        { p.outputParam, 12 }, { p.limitParam, 13 }, { p.msInputParam, 14 }, { p.wetParam, 15 },
    };
    for (auto& [pointer, index] : pointers)
        EXPECT_EQ (pointer, p.getParameters()[index]) << "index " << index;
}

// The eleven continuous parameters share one range: 0 to 1 in steps of 0.001 with no skew, which
// is the grid gridValue models.
TEST_F (ProcessorFixture, ContinuousParametersUseTheThousandthGrid)
{
    for (auto* p : { processor->inputParam, processor->rmsParam, processor->wideParam, processor->hpParam,
                     processor->kneeParam, processor->ratioParam, processor->thresholdParam, processor->attackParam,
                     processor->releaseParam, processor->outputParam, processor->wetParam })
    {
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
        EXPECT_EQ (p->range.interval, 0.001f);
        EXPECT_EQ (p->range.skew, 1.0f);
        EXPECT_FALSE (p->range.symmetricSkew);
        // The host is told the framework's default step count, not a count taken from the 0.001
        // interval.
        EXPECT_EQ (asHost (p).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

// Program 0 is current. lastProgram is -1, so no request has been recorded. No restore is pending,
// the atomic gainReductionDb reads 0, and the engine and program bank exist.
TEST_F (ProcessorFixture, StateAfterConstruction)
{
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->lastProgram, -1);
    EXPECT_FALSE (processor->stateJustRestored);
    EXPECT_EQ (processor->gainReductionDb.load(), 0.0);
    ASSERT_NE (processor->engine, nullptr);
    ASSERT_NE (processor->programBank, nullptr);
}

// Two input buses (main and sidechain) and one output bus, all stereo, enabled now and enabled by
// default.
TEST_F (ProcessorFixture, BusesAreThreeEnabledStereoBuses)
{
    ASSERT_EQ (processor->getBusCount (true), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);

    // Each tuple is (isInput, bus index, expected name); the name is also streamed into failure
    // messages.
    const std::tuple<bool, int, const char*> buses[] = { { true, 0, "Input" }, { true, 1, "Sidechain" }, { false, 0, "Output" } };
    for (auto& [isInput, index, name] : buses)
    {
        auto* bus = processor->getBus (isInput, index);
        EXPECT_EQ (bus->getName(), name);
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo()) << name;
        EXPECT_TRUE (bus->isEnabled()) << name;
        EXPECT_TRUE (bus->isEnabledByDefault()) << name;
    }
}

// Fixed answers: no tail, no latency, no MIDI in or out, an editor, double precision support, one
// alternate display name, and no bypass parameter exposed.
TEST_F (ProcessorFixture, IdentityAnswers)
{
    EXPECT_EQ (processor->getName(), "Sorvane");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getAlternateDisplayNames(), juce::StringArray ("Sorvane"));
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

// Builds the threshold default this way: ln 10 is taken in float and widened to double, then
// exp(-6/20 * ln10) is narrowed to float, giving 0.5011872f. Snapping that to the 0.001 grid lands
// on step 501, the table's default.
TEST_F (ProcessorFixture, ThresholdDefaultIsMinusSixDbThroughSinglePrecisionLn10)
{
    const double ln10 = static_cast<double> (std::log (10.0f));
    const float stored = static_cast<float> (std::exp (-6.0 / 20.0 * ln10));
    EXPECT_EQ (stored, 0.5011872f);
    EXPECT_EQ (processor->thresholdParam->range.snapToLegalValue (stored), gridValue (501));
}

// Host values round to the nearest 0.001 and clamp to 0..1. For example, 0.12345 becomes step 123
// and 0.9996 rounds up to 1. 0.0005 reaches step 1 while 0.0004 falls to 0, and -0.3 and 1.7 clamp
// to 0 and 1.
TEST_F (ProcessorFixture, HostValuesSnapToTheGridAndClamp)
{
    struct Case
    {
        float hostValue;
        float expected;
    };
    const Case cases[] = { { 0.12345f, gridValue (123) }, { 0.9996f, 1.0f }, { -0.3f, 0.0f }, { 1.7f, 1.0f },
                           { 0.0005f, gridValue (1) }, { 0.0004f, 0.0f }, { 0.5f, 0.5f } };

    for (auto& c : cases)
    {
        asHost (processor->kneeParam).setValue (c.hostValue);
        EXPECT_EQ (processor->kneeParam->get(), c.expected) << c.hostValue;
        // Both the typed get() and the normalised getValue show the snapped value, so the host
        // reads back something other than what it sent.
        EXPECT_EQ (asHost (processor->kneeParam).getValue(), c.expected) << c.hostValue;
    }
}

// Toggles keep the raw host value. 0.5 counts as on and 0.4999 as off, and getValue returns
// exactly what was set in both cases, not 1 or 0.
TEST_F (ProcessorFixture, HostSetsTogglesUnsnappedWithTheThresholdAtOneHalf)
{
    asHost (processor->limitParam).setValue (0.5f);
    EXPECT_TRUE (processor->limitParam->get());
    EXPECT_EQ (asHost (processor->limitParam).getValue(), 0.5f);

    asHost (processor->limitParam).setValue (0.4999f);
    EXPECT_FALSE (processor->limitParam->get());
    EXPECT_EQ (asHost (processor->limitParam).getValue(), 0.4999f);
}

// assignFloat notifies listeners on every call, even when the value is unchanged. assignBool
// notifies only when the state flips. Neither produces a gesture.
TEST_F (ProcessorFixture, FloatAssignmentNotifiesEveryTimeToggleOnlyOnChange)
{
    // Host indexes of dbRatio and dbLimit.
    const int ratioIndex = 8, limitIndex = 13;

    sorvane::assignFloat (*processor->ratioParam, processor->ratioParam->get());
    sorvane::assignFloat (*processor->ratioParam, processor->ratioParam->get());
    // Two assignments of the unchanged value produce two notifications.
    EXPECT_EQ (listener.countFor (ratioIndex), 2);

    sorvane::assignFloat (*processor->ratioParam, 0.12345f);
    EXPECT_EQ (listener.countFor (ratioIndex), 3);
    // 0.12345 lands on step 123, and the listener receives the snapped value, not the raw one.
    EXPECT_EQ (processor->ratioParam->get(), gridValue (123));
    EXPECT_EQ (listener.changes.back().value, gridValue (123));

    sorvane::assignBool (*processor->limitParam, false);
    // Limit is already off after construction, so assigning false sends nothing.
    EXPECT_EQ (listener.countFor (limitIndex), 0);
    sorvane::assignBool (*processor->limitParam, true);
    sorvane::assignBool (*processor->limitParam, true);
    EXPECT_EQ (listener.countFor (limitIndex), 1);
    EXPECT_EQ (asHost (processor->limitParam).getValue(), 1.0f);
    EXPECT_TRUE (listener.gestures.empty());
}

TEST_F (ProcessorFixture, FloatAssignmentSnapsHalfWayValuesInSinglePrecision)
{
    const std::pair<float, float> cases[] = { { 0.5675f, gridValue (567) }, { 0.5625f, gridValue (563) },
                                              { 0.5875f, gridValue (587) }, { 0.575f, gridValue (575) },
                                              { -0.2f, 0.0f }, { 1.5f, 1.0f } };
    for (auto& [assigned, landed] : cases)
    {
        sorvane::assignFloat (*processor->outputParam, assigned);
        EXPECT_EQ (processor->outputParam->get(), landed) << assigned;
    }
}

// Host text is the normalised value with two decimals: ratio at step 474 shows 0.47 and threshold
// at 501 shows 0.50. It is shortened to the host's length limit, so 3 characters give "1.0".
TEST_F (ProcessorFixture, HostTextHasTwoDecimalsAndReadsLeadingNumbers)
{
    EXPECT_EQ (asHost (processor->ratioParam).getText (asHost (processor->ratioParam).getValue(), 100), "0.47");
    EXPECT_EQ (asHost (processor->thresholdParam).getText (asHost (processor->thresholdParam).getValue(), 100), "0.50");
    EXPECT_EQ (asHost (processor->wetParam).getText (asHost (processor->wetParam).getValue(), 100), "1.00");
    EXPECT_EQ (asHost (processor->wetParam).getText (1.0f, 3), "1.0");

    // Text to value reads the leading number and ignores what follows. Text without a number gives
    // 0, and 7 clamps to 1.
    EXPECT_EQ (asHost (processor->kneeParam).getValueForText ("0.12345 dB"), gridValue (123));
    EXPECT_EQ (asHost (processor->kneeParam).getValueForText ("loud"), 0.0f);
    EXPECT_EQ (asHost (processor->kneeParam).getValueForText ("7"), 1.0f);
}

// Each createEditor call returns a new 1045 by 410 editor bound to this processor. Two open at
// once are distinct objects. The test owns and deletes each editor.
TEST_F (ProcessorFixture, EachCreateEditorMakesADistinctWindowBoundToTheProcessor)
{
    std::unique_ptr<juce::AudioProcessorEditor> first (processor->createEditor());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getAudioProcessor(), processor.get());
    EXPECT_EQ (first->getWidth(), 1045);
    EXPECT_EQ (first->getHeight(), 410);
    first.reset();

    std::unique_ptr<juce::AudioProcessorEditor> second (processor->createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> third (processor->createEditor());
    EXPECT_NE (second.get(), third.get());
    EXPECT_EQ (third->getAudioProcessor(), processor.get());
    third.reset();
}

// Destroys processors in four situations: never prepared, prepared twice at different rates and
// block sizes, after an editor was created and deleted, and when built through createPluginFilter,
// which must return this processor type.
TEST (ProcessorLifetime, DestroysCleanlyInEveryState)
{
    // Never prepared.
    { SorvaneAudioProcessor p; }

    // Prepared, prepared again with another rate.
    {
        SorvaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        p.prepareToPlay (96000.0, 64);
    }

    // A window opened and closed.
    {
        SorvaneAudioProcessor p;
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        editor.reset();
    }

    // Through the framework's factory function, as every wrapper does.
    std::unique_ptr<juce::AudioProcessor> fromFactory (createPluginFilter());
    EXPECT_NE (dynamic_cast<SorvaneAudioProcessor*> (fromFactory.get()), nullptr);
    // JUCE's leak detector fails the run if anything above outlives its owner.
}
