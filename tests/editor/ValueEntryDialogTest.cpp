// Typing a value: the dialog's texts, what an entry becomes, what reaches the
// host, and the window closing while the dialog waits. The dialogs are real
// alert windows, driven while their modal loops run.

#include "EditorTestSupport.h"
#include "ParameterAssignment.h"
#include "ValueEntryDialog.h"

#include <gtest/gtest.h>

using namespace sorvane::test;
using Event = HostRecorder::Event;

namespace
{
// One prefill row: the fader index, the value its readout shows, and the exact text the entry
// field must start with.
struct PrefillCase
{
    int index;
    double display;
    const char* text;
};

// Lets gtest name a failing row by its index and readout instead of printing the struct's raw
// bytes.
void PrintTo (const PrefillCase& c, std::ostream* os) { *os << c.index << " showing " << c.display; }
} // namespace

class Prefill : public ::testing::TestWithParam<PrefillCase>
{
};

TEST_P (Prefill, IsTheReadoutAsTheUserWouldTypeIt)
{
    // prefilledText works from the readout value alone. The row index only chooses how that value
    // is written.
    EXPECT_EQ (sorvane::valueentry::prefilledText (GetParam().index, GetParam().display), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Readouts, Prefill,
                          ::testing::Values (PrefillCase { 5, -6.0, "-6" },
                                             PrefillCase { 5, -40.1, "-40.1" },
                                             PrefillCase { 1, (double) 47.4f, "47" },
                                             PrefillCase { 3, 1025.0, "1025" },
                                             PrefillCase { 3, (double) 51.95f, "51" },
                                             PrefillCase { 7, 26.6, "26.6" },
                                             PrefillCase { 4, 0.0, "0" },
                                             PrefillCase { 0, -0.1, "-0.1" },
                                             PrefillCase { 6, 9.7, "9.7" },
                                             PrefillCase { 8, 80.1, "80.1" },
                                             PrefillCase { 9, 20.0, "20" },
                                             PrefillCase { 10, 100.0, "100" },
                                             PrefillCase { 2, 99.9, "99" }));

// Any letter refuses the text, so an exponent ("1e3"), "nan", "inf" and units ("5dB") are all
// refused. Signs, spaces, commas, slashes, '%', a lone "-" and the empty text pass; the Entry
// cases below show what those become.
TEST (EntryLetters, ATextWithLettersIsRefusedAndOneWithoutIsNot)
{
    for (const char* refused : { "abc", "5dB", "1e3", "A", "z", "-6 dB", "nan", "inf" })
        EXPECT_TRUE (sorvane::valueentry::isRefused (refused)) << refused;

    for (const char* accepted : { "", "-", ",5", "12,5", "7 %", "  -6", "-40.1", "+3", "1/2" })
        EXPECT_FALSE (sorvane::valueentry::isRefused (accepted)) << accepted;
}

//==============================================================================
namespace
{
// One accepted entry: the fader it is typed into, the text, and what the parameter and readout
// must show afterwards.
struct EntryCase
{
    const char* name;
    int index;
    const char* text;
    int steps;      // the parameter afterwards, in thousandths
    double display; // the readout after the next tick
};

// Names each parameterised Entry case by its name field, which is also the test's suffix.
void PrintTo (const EntryCase& c, std::ostream* os) { *os << c.name; }

/** A window on a processor at program 0, its timer stopped, a host listening. */
struct DialogFixture : ::testing::Test
{
    // Declared before the editor, so the processor is built first and destroyed last. The editor
    // never outlives it.
    SorvaneAudioProcessor processor;
    // Held in a unique_ptr so that a test can destroy the editor while one of its dialogs is still
    // open, as a host closing the window would.
    std::unique_ptr<EditorProbe> editor = std::make_unique<EditorProbe> (processor);
    // Created only in SetUp, after the first readout tick, so it cannot have recorded anything
    // from that tick.
    std::unique_ptr<HostRecorder> host;

    void SetUp() override
    {
        // With the timer stopped, readouts change only when a test calls timerCallback itself.
        editor->stopTimer();
        // One tick fills the readouts from program 0, and the dialogs take their prefilled text
        // from those readouts.
        editor->timerCallback();
        host = std::make_unique<HostRecorder> (processor);
    }

    /** Opens the dialog for index with the steps driving it; returns once
        the dialog and every message box it left have been closed. */
    void run (int index, std::vector<ModalDriver::Step> steps)
    {
        // Built before the dialog opens, because showValueEntryDialog blocks in the modal loop and
        // the steps must already be waiting for it.
        ModalDriver driver (std::move (steps));
        editor->showValueEntryDialog (index);
        // An ASSERT in a void helper returns only from run. The calling test goes on, so later
        // expectations still report.
        ASSERT_TRUE (driver.finish()) << driver.stepsLeft() << " steps left";
        // A dialog that appeared with no step left to handle it counts as unexpected.
        EXPECT_EQ (driver.unexpectedDialogs(), 0);
    }
};
} // namespace

class Entry : public DialogFixture, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P (Entry, SetsTheParameterWithOneNotificationAndNoGesture)
{
    const auto& c = GetParam();
    // fadersOnScreen maps each index to member pointers for the fader's parameter and readout, so
    // one test body serves every fader.
    const auto& fader = fadersOnScreen()[(size_t) c.index];
    auto* parameter = processor.*(fader.parameter);

    // enter types the text and accepts it. This is the whole interaction in every Entry case.
    run (c.index, { enter (c.text) });

    const auto value = 0.001f * (float) c.steps; // the grid point as the framework stores it
    // Exactly one value event and no gesture begin or end: the dialog sets the value without the
    // host seeing a drag.
    EXPECT_EQ (host->events, (std::vector<Event> { { Event::value, parameter->getParameterIndex(), value } }));
    // Compared exactly, because the stored float must be the grid value itself.
    EXPECT_EQ (parameter->get(), value);

    // The readout catches up only on a tick, since the timer is stopped.
    editor->timerCallback();
    EXPECT_EQ (editor.get()->*(fader.display), c.display);
}

// Linear ranges map onto thousandths. Output 10.25 on -20..20 gives (10.25 + 20) / 40 = 0.75625,
// which is grid point 756. Knee 12 of 48 gives 250. Release 1 of 300 gives 3, and 0.003 * 300 then
// reads 0.9. Entries outside the range go to its ends (Input 25 → 1000, HP 10 → 0). For threshold,
// "6" and "50" land where "-6" and "-50" do. The empty text gives the top for threshold but the
// bottom for ratio.
INSTANTIATE_TEST_SUITE_P (
    Texts, Entry,
    ::testing::Values (
        EntryCase { "ThresholdMinus6", 5, "-6", 496, -6.1 },  // the readout's floor shows -6.1
        EntryCase { "ThresholdWithoutSign", 5, "6", 496, -6.1 },
        EntryCase { "ThresholdBelowRange", 5, "-50", 0, -40.1 },
        EntryCase { "ThresholdPositiveBelowRange", 5, "50", 0, -40.1 },
        EntryCase { "ThresholdZero", 5, "0", 1000, 0.0 },
        EntryCase { "ThresholdEmpty", 5, "", 1000, 0.0 },
        EntryCase { "ThresholdLeadingSpaces", 5, "  -6", 496, -6.1 },
        EntryCase { "InputAboveRange", 0, "25", 1000, 20.0 },
        EntryCase { "InputBelowRange", 0, "-30", 0, -20.0 },
        EntryCase { "InputZero", 0, "0", 500, 0.0 },
        EntryCase { "OutputDecimal", 9, "10.25", 756, 10.2 },
        EntryCase { "ReleaseOne", 8, "1", 3, 0.9 },
        EntryCase { "HPBelowRange", 3, "10", 0, 50.0 },
        EntryCase { "HPTop", 3, "2000", 1000, 2000.0 },
        EntryCase { "RatioZero", 6, "0", 0, 0.5 },
        EntryCase { "RatioEmpty", 6, "", 0, 0.5 },
        EntryCase { "KneeCommaDecimal", 4, "12,5", 250, 12.0 },  // the leading number counts
        EntryCase { "WetWithPercent", 10, "7 %", 70, (double) (100.0f * 0.001f * 70.0f) },
        EntryCase { "WideWithoutLeadingNumber", 2, ",5", 0, 0.0 },
        EntryCase { "AttackMinusOnly", 7, "-", 0, 0.0 },
        EntryCase { "RMSHalf", 1, "50", 500, 50.0 }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_F (DialogFixture, EachRowHasItsTitleRangeAndCurrentValue)
{
    // The expected title of one fader's dialog, and its range line.
    struct Row
    {
        const char* title;
        const char* message;
    };

    // Listed in fader-index order, 0 to 10, so rows[index] belongs to the dialog opened for index.
    const Row rows[] = {
        { "INPUT", "Range(dB) : -20 to 20" }, { "RMS-PEAK", "Range : 0 to 100" },   { "WIDE", "Range : 0 to 100" },
        { "HP", "Range(Hz) : 50 to 2000" },   { "Knee", "Range : 0 to 48" },         { "THRESHOLD", "Range(dB) : -40 to 0" },
        { "RATIO", "Range : 0.5 to 20" },     { "ATTACK", "Range(ms) : 0 to 100" }, { "RELEASE", "Range(ms) : 0 to 300" },
        { "OUTPUT", "Range(dB) : -20 to 20" }, { "WET", "Range : 0 to 100" },
    };

    for (int index = 0; index < 11; ++index)
    {
        SCOPED_TRACE (rows[index].title);
        // Read before the dialog opens, because the field must be filled from exactly this value.
        const auto display = editor.get()->*(fadersOnScreen()[(size_t) index].display);

        // once handles a single dialog. Pressing Cancel closes it, so run returns and the loop
        // opens the next fader.
        run (index, { once ([&] (juce::AlertWindow& alert)
        {
            EXPECT_EQ (alert.getName(), rows[index].title);
            EXPECT_EQ (messageOf (alert), rows[index].message);
            EXPECT_EQ (alert.getAlertType(), juce::MessageBoxIconType::NoIcon);
            EXPECT_EQ (alert.getNumButtons(), 2);

            // The entry field is looked up by the name "Num". Without it, the rest of the step
            // cannot run.
            auto* field = alert.getTextEditor ("Num");
            ASSERT_NE (field, nullptr);
            EXPECT_EQ (field->getText(), sorvane::valueentry::prefilledText (index, display));
            // A password character of 0 means the typed digits are shown as typed.
            EXPECT_EQ (field->getPasswordCharacter(), 0u);

            auto* cancelButton = buttonOf (alert, "Cancel");
            // The OK button's name includes the spaces around "OK", and buttonOf must be given it
            // exactly.
            auto* okButton = buttonOf (alert, "  OK  ");
            ASSERT_NE (cancelButton, nullptr);
            ASSERT_NE (okButton, nullptr);
            // Escape must act as Cancel and Return as OK, so the keyboard alone can finish the
            // dialog.
            EXPECT_TRUE (cancelButton->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_TRUE (okButton->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
            // Cancel is added to the alert before OK.
            EXPECT_LT (alert.getIndexOfChildComponent (cancelButton), alert.getIndexOfChildComponent (okButton));

            press (alert, "Cancel");
        }) });
    }

    // Program 0's threshold: -6.0 on the readout, "-6" in the field.
    EXPECT_EQ (sorvane::valueentry::prefilledText (5, editor->thresholdDisplay), "-6");
    // Eleven dialogs opened and cancelled must leave the host without a single event.
    EXPECT_TRUE (host->events.empty());
}

TEST_F (DialogFixture, ALetterBringsTheErrorAndTheSameDialogAgainFilledFromTheReadout)
{
    juce::String reopenedTitle, reopenedText;
    juce::String errorTitle, errorMessage;
    // Starts as NoIcon, so the warning check proves that the error box set its own icon.
    auto errorIcon = juce::MessageBoxIconType::NoIcon;
    bool errorHasOk = false;

    run (5, { enter ("abc"),
              once ([&] (juce::AlertWindow& alert)
              {
                  reopenedTitle = alert.getName();
                  reopenedText = alert.getTextEditorContents ("Num");
                  press (alert, "Cancel");
              }),
              once ([&] (juce::AlertWindow& alert)
              {
                  errorTitle = alert.getName();
                  errorMessage = messageOf (alert);
                  errorIcon = alert.getAlertType();
                  errorHasOk = buttonOf (alert, "OK") != nullptr;
                  press (alert, "OK");
              }) });

    EXPECT_EQ (reopenedTitle, "THRESHOLD");
    // The reopened field shows the readout ("-6"), not the refused "abc".
    EXPECT_EQ (reopenedText, "-6");
    EXPECT_EQ (errorTitle, "Error");
    EXPECT_EQ (errorMessage, "Please enter a numeric value");
    EXPECT_EQ (errorIcon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (errorHasOk);
    // After the refusal and the cancel, the editor's valueEntryIndex is still the threshold's
    // index.
    EXPECT_EQ (editor->valueEntryIndex, 5);
    EXPECT_TRUE (host->events.empty());
}

TEST_F (DialogFixture, ARefusedEntryThenAnAcceptedOneSetsTheValueOnce)
{
    // The first dialog gets "5dB" and is refused. The reopened one takes "5". The last step
    // dismisses the error box.
    run (0, { enter ("5dB"), enter ("5"), once ([] (juce::AlertWindow& alert) { press (alert, "OK"); }) });

    EXPECT_EQ (host->valueChanges(), 1);
    // 5 dB on Input's -20..20 range is (5 + 20) / 40 = 0.625, which is grid point 625. Only one
    // value change arrives despite two entries.
    EXPECT_EQ (processor.inputParam->get(), 0.001f * 625.0f);
}

TEST_F (DialogFixture, CancelOrEscapeAfterEditingSendsNothing)
{
    run (0, { once ([] (juce::AlertWindow& alert)
    {
        // setText with false sends no change message, so only the text in the field changes.
        alert.getTextEditor ("Num")->setText ("12", false);
        press (alert, "Cancel");
    }) });

    run (0, { once ([] (juce::AlertWindow& alert)
    {
        alert.getTextEditor ("Num")->setText ("12", false);
        // Called through Component, whose keyPressed is public and virtual, so the alert's own key
        // handling runs.
        static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); // as the key arrives
    }) });

    EXPECT_TRUE (host->events.empty());
    // 0.5 is Input's value in program 0, which InputZero shows is 0 dB. Neither way out has moved
    // it.
    EXPECT_EQ (processor.inputParam->get(), 0.5f);
}

TEST_F (DialogFixture, ReturnAcceptsTheEntry)
{
    run (9, { once ([] (juce::AlertWindow& alert)
    {
        alert.getTextEditor ("Num")->setText ("20", false);
        static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // as the key arrives
    }) });

    EXPECT_EQ (host->valueChanges(), 1);
    // 20 dB is the top of Output's range, so the parameter reads 1.
    EXPECT_EQ (processor.outputParam->get(), 1.0f);
}

TEST_F (DialogFixture, TheReadoutsKeepUpdatingWhileADialogIsOpen)
{
    // With the timer running again, ticks arrive through the modal loop's message dispatch while
    // the dialog is up.
    editor->startTimer (50);
    bool changed = false;

    // This step returns false to be offered the dialog again and true once it has closed it, so it
    // can wait for ticks.
    run (0, { [&] (juce::AlertWindow& alert)
    {
        if (! changed)
        {
            // Automation and audio go on behind the dialog.
            sorvane::assignFloat (*processor.attackParam, 0.267f);
            processor.gainReductionDb = 12.0;
            changed = true;
            return false;
        }

        // Waits until a tick has shown both changes on screen before closing the dialog.
        if (editor->attackDisplay != 26.7 || editor->meterSegments != 4)
            return false;

        press (alert, "Cancel");
        return true;
    } });

    EXPECT_EQ (editor->attackDisplay, 26.7);
    EXPECT_DOUBLE_EQ (editor->attackSlider->getValue(), 0.644);
    EXPECT_EQ (editor->meterSegments, 4);
}

//==============================================================================
TEST_F (DialogFixture, TheWindowClosedWhileTheDialogWaitsIsLeftAloneAndNothingIsWritten)
{
    // A SafePointer goes null when its component is deleted, so the dialog's fate can be checked
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> dialog;

    ModalDriver driver ({ once ([&] (juce::AlertWindow& alert)
    {
        dialog = &alert;
        alert.getTextEditor ("Num")->setText ("-12", false);
        editor.reset(); // the host closes the window
    }) });

    // Returns only after the editor has been destroyed from inside its own modal loop.
    editor->showValueEntryDialog (5);
    // Only the test's own state from here on: the editor is gone.

    ASSERT_TRUE (driver.finish());
    EXPECT_EQ (dialog, nullptr) << "the dialog closes with its window";
    EXPECT_EQ (driver.unexpectedDialogs(), 0);
    // The "-12" typed before the window closed never reaches the host.
    EXPECT_TRUE (host->events.empty());
}

TEST_F (DialogFixture, OkPressedAsTheWindowClosesWritesNothing)
{
    ModalDriver driver ({ once ([&] (juce::AlertWindow& alert)
    {
        alert.getTextEditor ("Num")->setText ("-12", false);
        // Pressing OK queues the result. The reset on the next line destroys the editor before
        // that message is handled.
        press (alert, "  OK  ");  // delivered later, as a message
        editor.reset();
    }) });

    editor->showValueEntryDialog (5);

    ASSERT_TRUE (driver.finish());
    // The queued OK finds no editor and writes nothing.
    EXPECT_TRUE (host->events.empty());
}

TEST (DialogAndWindow, AClickedValueButtonWhoseWindowClosesDuringTheDialogIsSafe)
{
    // The whole path a user takes: mouse on the readout, the button's click,
    // the editor's dialog, and the host closing the window meanwhile.
    SorvaneAudioProcessor processor;
    auto editor = std::make_unique<EditorProbe> (processor);
    // The window holds the editor as its child, as a host's window would.
    HostWindow window (*editor);
    Mouse mouse (window);
    HostRecorder host (processor);

    // The only step destroys the editor as soon as the dialog appears, before anything is typed.
    ModalDriver driver ({ once ([&] (juce::AlertWindow&) { editor.reset(); }) });
    mouse.click (juce::Point<int> (530, 390)); // Threshold's readout

    ASSERT_TRUE (driver.finish());
    EXPECT_EQ (editor, nullptr);
    // Destroying the editor leaves nothing behind in the window.
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_TRUE (host.events.empty());
}

TEST (DialogAndWindow, AnAbsentFadersDialogDoesNotOpen)
{
    SorvaneAudioProcessor processor;
    auto definitions = standardParameters();
    // Without this definition, the HP fader at index 3 has no parameter.
    definitions.erase (definitions.begin() + 6); // dbHP
    replaceParameters (processor, definitions);
    EditorProbe editor (processor);

    // No steps: any dialog that appears counts as unexpected.
    ModalDriver driver ({});
    // Index 3 is tried directly and through its button. 11 and -1 lie outside the faders.
    editor.showValueEntryDialog (3);
    editor.buttonClicked (&editor.hpValueButton);
    editor.showValueEntryDialog (11);
    editor.showValueEntryDialog (-1);
    // Delivers queued messages, so a dialog opened asynchronously would appear before the count is
    // read.
    pumpPendingMessages();

    EXPECT_EQ (driver.unexpectedDialogs(), 0);
}
