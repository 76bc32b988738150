// The 50 ms timer: what each tick makes of the parameters and the gain
// reduction, and the meter with its peak hold.

#include "EditorTestSupport.h"
#include "DisplayValues.h"
#include "ParameterAssignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sorvane::test;

namespace
{
/** The value a parameter holds after being set to steps thousandths: the
    framework stores the grid point as interval * steps in single precision,
    which is not always the nearest float to the decimal (0.267 is stored as
    0.26700002). */
float gridValue (int steps)
{
    // The product is taken in float rather than as steps / 1000.0f, because the division yields
    // the nearest float and, for steps such as 267, misses the grid point the parameter actually
    // holds.
    return 0.001f * (float) steps;
}

// Looks a fader up by the label TickCase uses; an unknown label throws, which gtest reports as a
// failure of that one case.
const FaderView& faderNamed (const std::string& name)
{
    for (auto& fader : fadersOnScreen())
        if (name == fader.name)
            return fader;

    throw std::runtime_error ("no fader " + name);
}

// p is the parameter's normalised value, and display is the exact double the readout must equal,
// so float results are written as float literals cast to double.
struct FormulaCase
{
    sorvane::Fader fader;
    float p;
    double display;
};

// Lets gtest name a failing case by the fader's enum value and p instead of dumping the struct's
// bytes.
void PrintTo (const FormulaCase& c, std::ostream* os) { *os << "fader " << (int) c.fader << " at " << c.p; }
} // namespace

class DisplayFormula : public ::testing::TestWithParam<FormulaCase>
{
};

TEST_P (DisplayFormula, EvaluatesInSinglePrecisionAndFloorsWhereStated)
{
    const auto display = sorvane::displayValueFor (GetParam().fader, GetParam().p);
    // Compared exactly rather than with a tolerance, since the cases pin flooring against rounding
    // at one-tenth steps.
    EXPECT_EQ (display, GetParam().display);

    // A value floored up to zero from below could come out as -0.0, which compares equal to 0.0,
    // so the sign bit is checked on its own.
    if (display == 0.0)
    {
        EXPECT_FALSE (std::signbit (display)) << "no -0 on a readout";
    }
}

using sorvane::Fader;

INSTANTIATE_TEST_SUITE_P (
    Examples, DisplayFormula,
    ::testing::Values (
        // 20 log10 of the single-precision 0.01 lies just below -40.
        FormulaCase { Fader::threshold, 0.0f, -40.1 },
        FormulaCase { Fader::threshold, 1.0f, 0.0 },
        FormulaCase { Fader::input, 0.499f, -0.1 },       // floor, not rounding
        FormulaCase { Fader::input, 0.5f, 0.0 },
        FormulaCase { Fader::input, 0.501f, 0.0 },
        FormulaCase { Fader::output, 0.499f, -0.1 },
        FormulaCase { Fader::attack, 0.267f, 26.6 },      // 100 * 0.267f lies just below 26.7
        FormulaCase { Fader::release, 0.001f, 0.3 },
        FormulaCase { Fader::hp, 0.001f, (double) 51.95f }, // single precision, not floored
        FormulaCase { Fader::rms, 0.474f, (double) 47.4f },
        FormulaCase { Fader::wide, 0.474f, (double) 47.4f },
        FormulaCase { Fader::wet, 0.474f, (double) 47.4f },
        FormulaCase { Fader::knee, 0.001f, 0.0 },         // 0.048 floors to 0
        FormulaCase { Fader::knee, 0.5f, 24.0 },
        FormulaCase { Fader::ratio, 0.0f, 0.5 },
        FormulaCase { Fader::ratio, 1.0f, 20.0 }));

TEST (DisplayFormula, ALevelOfMinus5Point91DecibelsReadsMinus6)
{
    // The threshold value whose level is -5.91 dB, found by inverting the
    // readout's formula.
    const auto p = (float) ((std::pow (10.0, -5.91 / 20.0) - 0.01) / 0.99);
    // Confirms in double precision that the inverted p really lies at -5.91 dB before the readout
    // is judged.
    EXPECT_NEAR (20.0 * std::log10 (0.99 * p + 0.01), -5.91, 1.0e-6);
    // Flooring -5.91 to one decimal gives -6.0, not -5.9.
    EXPECT_EQ (sorvane::displayValueFor (Fader::threshold, p), -6.0);
}

namespace
{
// position is where the slider sits, which differs from the parameter value on faders with a
// curved scale such as Threshold.
struct TickCase
{
    const char* fader; // as on screen
    int steps;         // the parameter's value in thousandths
    double display;
    double position;
};

void PrintTo (const TickCase& c, std::ostream* os) { *os << c.fader << " at " << c.steps << "/1000"; }
} // namespace

class TimerTick : public ::testing::TestWithParam<TickCase>
{
};

TEST_P (TimerTick, ShowsTheParameterInItsUnitAndMovesTheFader)
{
    const auto& c = GetParam();
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    const auto& fader = faderNamed (c.fader);

    // Set from the nearest float to the decimal; the next line checks that the framework stored
    // its grid point instead.
    sorvane::assignFloat (*(processor.*(fader.parameter)), (float) c.steps / 1000.0f);
    ASSERT_EQ ((processor.*(fader.parameter))->get(), gridValue (c.steps));
    // One tick has to both convert the parameter for the readout and move the slider.
    editor.timerCallback();

    EXPECT_EQ (editor.*(fader.display), c.display);
    EXPECT_DOUBLE_EQ ((editor.*(fader.slider))->getValue(), c.position);
}

// Worked example: Threshold 125 is 0.125, whose cube root gives the slider 0.5, and whose level 20
// log10 (0.99 * 0.125 + 0.01), about -17.47 dB, floors to -17.5.
INSTANTIATE_TEST_SUITE_P (
    Parameters, TimerTick,
    ::testing::Values (
        TickCase { "Threshold", 0, -40.1, 0.0 },
        TickCase { "Threshold", 1000, 0.0, 1.0 },
        TickCase { "Threshold", 502, -6.0, 0.795 }, // -5.90 dB, floored
        TickCase { "Threshold", 496, -6.1, 0.792 },
        TickCase { "Threshold", 1, -39.2, 0.1 },    // the cube root's first step
        TickCase { "Threshold", 125, -17.5, 0.5 },
        TickCase { "Input", 499, -0.1, 0.499 },
        TickCase { "Input", 500, 0.0, 0.5 },
        TickCase { "Input", 501, 0.0, 0.501 },
        TickCase { "Input", 0, -20.0, 0.0 },
        TickCase { "Output", 1000, 20.0, 1.0 },
        // The stored grid point 0.26700002 reads 26.7, unlike the float 0.267.
        TickCase { "Attack", 267, 26.7, 0.644 },
        TickCase { "Attack", 8, 0.8, 0.2 },
        TickCase { "Release", 1, 0.3, 0.1 },
        TickCase { "Release", 3, 0.9, 0.144 },
        TickCase { "HP", 1, (double) 51.95f, 0.001 },
        TickCase { "HP", 500, 1025.0, 0.5 },
        TickCase { "RMS-PEAK", 474, (double) (100.0f * gridValue (474)), 0.474 },
        TickCase { "WIDE", 500, 50.0, 0.5 },
        TickCase { "Wet", 1000, 100.0, 1.0 },
        TickCase { "Knee", 500, 24.0, 0.5 },
        TickCase { "Ratio", 473, 9.7, 0.473 }));

TEST (Timer, FollowsAToggleSwitchedByTheHostWithoutSendingAnythingBack)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    // The first tick runs before the recorder exists, so whatever it sends while first syncing the
    // window is not counted.
    editor.timerCallback();
    HostRecorder host (processor);

    for (auto& toggle : toggles())
    {
        SCOPED_TRACE (toggle.name);
        auto& parameter = *(processor.*(toggle.parameter));
        auto& button = *(editor.*(toggle.button));

        // Flips each toggle and then restores it, so every toggle ends as it began before the next
        // one is tried.
        for (bool state : { ! parameter.get(), parameter.get() })
        {
            parameter.setValueNotifyingHost (state ? 1.0f : 0.0f); // host automation
            // Drops the events caused by the automation itself, leaving only what the tick sends.
            host.events.clear();

            editor.timerCallback();
            EXPECT_EQ (button.getToggleState(), state);
            EXPECT_TRUE (host.events.empty());
        }
    }
}

TEST (Timer, SetsEveryTogglesStateFromItsParameterOnTheFirstTick)
{
    SorvaneAudioProcessor processor; // program 0: only Enable is on
    EditorProbe editor (processor);
    editor.timerCallback();

    for (auto& toggle : toggles())
        EXPECT_EQ ((editor.*(toggle.button))->getToggleState(), (processor.*(toggle.parameter))->get()) << toggle.name;

    // With program 0, Enable is the one toggle that must read on.
    EXPECT_TRUE (editor.enableButton->getToggleState());
}

TEST (Timer, KeepsStateCurrentWhileTheWindowIsHiddenButLeavesTheBadgeAlone)
{
    SorvaneAudioProcessor processor;
    auto editor = std::make_unique<EditorProbe> (processor);
    HostWindow window (*editor);
    window.setVisible (false);
    ASSERT_FALSE (editor->isShowing());

    editor->newVersionAvailable->store (true);
    sorvane::assignFloat (*processor.attackParam, 0.267f);
    // 9 dB of reduction is 9 / 3 = 3 segments, checked below even though the window is hidden.
    processor.gainReductionDb = 9.0;
    editor->timerCallback();

    EXPECT_EQ (editor->attackDisplay, 26.7);
    EXPECT_DOUBLE_EQ (editor->attackSlider->getValue(), 0.644);
    EXPECT_EQ (editor->meterSegments, 3);
    // The badge is only shown while the window is showing, even though the flag is already set.
    EXPECT_FALSE (editor->notificationButton.isVisible());

    window.setVisible (true);
    ASSERT_TRUE (editor->isShowing());
    editor->timerCallback();
    EXPECT_TRUE (editor->notificationButton.isVisible());

    editor->newVersionAvailable->store (false);
    editor->timerCallback();
    EXPECT_FALSE (editor->notificationButton.isVisible());

    window.removeChildComponent (editor.get());
}

TEST (Timer, RepaintsTheShowingWindowOnEveryTickChangedOrNot)
{
    SorvaneAudioProcessor processor;
    auto editor = std::make_unique<EditorProbe> (processor);
    HostWindow window (*editor);
    // Without this, the editor's own ticks could also cause paints and hide whether the hand-made
    // tick repaints.
    editor->stopTimer(); // ticks by hand only
    // Waits out the first paint so that each round's baseline excludes it.
    pumpMessagesUntil ([&] { return editor->paintCount > 0; });

    for (int tick = 0; tick < 3; ++tick)
    {
        const int before = editor->paintCount;
        editor->timerCallback();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->paintCount > before; })) << "tick " << tick;
    }

    window.removeChildComponent (editor.get());
}

//==============================================================================
struct MeterCase
{
    double gainReduction;
    int segments;
};

class Meter : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P (Meter, LightsOneSegmentPerThreeDecibelsRoundedHalfAwayFromZero)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    // Segments are the reduction divided by 3, rounded half away from zero and kept within 0 to 8;
    // NaN and negative values light none, e.g. 4.5 / 3 = 1.5 lights 2 and 22.4 / 3 = 7.47 lights
    // 7.
    editor.updateMeter (GetParam().gainReduction);
    EXPECT_EQ (editor.meterSegments, GetParam().segments);
}

INSTANTIATE_TEST_SUITE_P (Reductions, Meter,
                          ::testing::Values (MeterCase { 4.4, 1 }, MeterCase { 4.5, 2 }, MeterCase { 25.0, 8 },
                                             MeterCase { -3.0, 0 }, MeterCase { -1.5, 0 }, MeterCase { 0.0, 0 },
                                             MeterCase { 1.4999, 0 }, MeterCase { 1.5, 1 }, MeterCase { 22.4, 7 },
                                             MeterCase { 22.5, 8 }, MeterCase { 1.0e9, 8 },
                                             MeterCase { std::numeric_limits<double>::infinity(), 8 },
                                             MeterCase { std::numeric_limits<double>::quiet_NaN(), 0 }));

TEST (MeterPeak, FollowsTheLargestReduction)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);

    // Each pair is a reduction and the peak expected after it: smaller values leave the peak, 100
    // is held as given, and 100.5 is held as the single-precision 99.9.
    const std::pair<double, double> steps[] = { { 5.0, 5.0 }, { 3.0, 5.0 }, { 8.25, 8.25 }, { -4.0, 8.25 },
                                                { 100.0, 100.0 }, { 100.5, (double) 99.9f } };

    for (auto [reduction, peak] : steps)
    {
        editor.updateMeter (reduction);
        EXPECT_EQ (editor.peakHoldDb, peak) << "after " << reduction;
    }
}

TEST (MeterPeak, IsHeldJustBelow100)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    editor.updateMeter (150.0);
    // 99.9f widened to double is 99.9000015258789, so a comparison with the double 99.9 would
    // fail.
    EXPECT_EQ (editor.peakHoldDb, 99.9000015258789);
    EXPECT_EQ (editor.peakHoldDb, (double) 99.9f);
    EXPECT_EQ (editor.meterSegments, 8);
}

TEST (MeterPeak, AClickOnTheReadoutClearsItAndTheNextTickRaisesItAgain)
{
    SorvaneAudioProcessor processor;
    auto editor = std::make_unique<EditorProbe> (processor);
    HostWindow window (*editor);
    Mouse mouse (window);

    // Raises the hold to its ceiling first, so the click's reset to zero is visible.
    editor->updateMeter (150.0);
    // Read by the next tick, not by the click.
    processor.gainReductionDb = 6.5;

    mouse.click (editor->peakResetButton.getBounds().getCentre());
    EXPECT_EQ (editor->peakHoldDb, 0.0);

    editor->timerCallback();
    EXPECT_EQ (editor->peakHoldDb, 6.5);
    // 6.5 / 3 is about 2.17, which rounds to 2 segments.
    EXPECT_EQ (editor->meterSegments, 2);

    window.removeChildComponent (editor.get());
}
