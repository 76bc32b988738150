// What the controls send to the host: fader moves, drags framed as gestures,
// toggle clicks, and which button opens which dialog. The host's side is a
// listener on every parameter; mouse input goes through the window's peer.

#include "AboutBox.h"
#include "EditorTestSupport.h"
#include "UpdateCheck.h"
#include "ParameterAssignment.h"

#include <gtest/gtest.h>

using namespace sorvane::test;
using Event = HostRecorder::Event;

namespace
{
/** An open window on the desktop with a host listening. */
struct OpenWindow : ::testing::Test
{
    // Members are built in declaration order: the editor needs the processor, the window hosts the
    // editor, the mouse sends input through that window, and the recorder listens on the
    // processor's parameters. They are destroyed in the reverse order.
    SorvaneAudioProcessor processor;
    std::unique_ptr<EditorProbe> editor = std::make_unique<EditorProbe> (processor);
    HostWindow window { *editor };
    Mouse mouse { window };
    HostRecorder host { processor };

    // The timer is stopped so that ticks happen only when a test calls timerCallback. One tick
    // brings the controls in line with the parameters. Clearing afterwards drops whatever setup
    // caused, so each test sees only the events it produced itself.
    void SetUp() override
    {
        editor->stopTimer(); // ticks by hand only
        editor->timerCallback();
        host.events.clear();
    }

    // Detaches the editor from the window before the members are destroyed. The window goes before
    // the editor in reverse declaration order. The null check lets a test release the editor
    // beforehand.
    void TearDown() override
    {
        if (editor != nullptr)
            window.removeChildComponent (editor.get());
    }

    int indexOf (juce::AudioProcessorParameter* parameter) const { return parameter->getParameterIndex(); }

    /** A point on the fader's knob, in window coordinates. */
    juce::Point<int> knobOf (juce::Slider& slider)
    {
        // The knob's centre is taken to run between 9 pixels below the top and 9 above the bottom,
        // with value 1 at the top. For a 118-pixel-high slider, travel is 100, and a value of 0.25
        // gives y = 9 + 75 = 84. This assumes a 0 to 1 range.
        const auto travel = slider.getHeight() - 2 * 9;
        const auto y = 9 + (int) std::lround ((1.0 - slider.getValue()) * travel);
        return slider.getBounds().getTopLeft() + juce::Point<int> (slider.getWidth() / 2, y);
    }
};

// One fader move. It gives the name looked up on screen, the position set on the slider, the
// stored result in thousandths, and where the slider sits once the next tick re-reads the
// parameter.
struct CubeCase
{
    const char* fader;
    double position;
    int steps;       // the parameter afterwards, in thousandths
    double shownAt;  // fader position after the next tick
};

// Lets gtest print a case by fader and position in failure messages instead of as raw bytes.
void PrintTo (const CubeCase& c, std::ostream* os) { *os << c.fader << " to " << c.position; }

// Linear search by exact name. An unknown name throws, and gtest reports that as a failure of the
// running test rather than carrying on with a bad reference.
const FaderView& faderNamed (const std::string& name)
{
    for (auto& fader : fadersOnScreen())
        if (name == fader.name)
            return fader;

    throw std::runtime_error ("no fader " + name);
}
} // namespace

class FaderMove : public OpenWindow, public ::testing::WithParamInterface<CubeCase>
{
};

TEST_P (FaderMove, AssignsTheParameterOnceWithoutAGesture)
{
    const auto& c = GetParam();
    const auto& fader = faderNamed (c.fader);
    // The fader table holds pointers to members, so the same row reaches both the editor's slider
    // and the processor's parameter.
    auto& slider = *(editor.get()->*(fader.slider));
    auto* parameter = processor.*(fader.parameter);

    // Synchronous notification runs the editor's listener before the next line, so the recorded
    // events are complete when checked.
    slider.setValue (c.position, juce::sendNotificationSync);

    // The expected value is built the same way as a float grid point, so exact equality holds. For
    // example, Release at 0.5 cubes to 0.125, which is 125 steps, giving 0.125f.
    const auto value = 0.001f * (float) c.steps; // the grid point as the framework stores it
    // Exactly one value event and no gesture begin or end: a programmatic move is a bare write.
    EXPECT_EQ (host.events, (std::vector<Event> { { Event::value, indexOf (parameter), value } }));
    EXPECT_EQ (parameter->get(), value);

    // After the tick the slider shows the stored value. On the cube-root faders that can differ
    // from the position set: Threshold at 0.079 cubes to about 0.00049, stores 0, and the fader
    // shows 0. At 0.080 the cube is 0.000512, which stores 0.001 and shows 0.1.
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (slider.getValue(), c.shownAt);
}

INSTANTIATE_TEST_SUITE_P (
    Positions, FaderMove,
    ::testing::Values (
        // The cube of 0.079 is less than half a grid step: it snaps to 0,
        // and the fader drops back to 0 on the next tick.
        CubeCase { "Threshold", 0.079, 0, 0.0 },
        CubeCase { "Threshold", 0.080, 1, 0.1 },
        CubeCase { "Attack", 0.001, 0, 0.0 },
        CubeCase { "Attack", 0.080, 1, 0.1 },
        CubeCase { "Release", 0.5, 125, 0.5 },
        CubeCase { "Release", 1.0, 1000, 1.0 },
        CubeCase { "Input", 0.3, 300, 0.3 },
        CubeCase { "RMS-PEAK", 0.474, 474, 0.474 },
        CubeCase { "Wet", 0.0, 0, 0.0 },
        CubeCase { "Ratio", 0.08, 80, 0.08 }));

TEST_F (OpenWindow, AMoveOntoTheValueAlreadyHeldStillReachesTheHost)
{
    // Two positions low on a cube-root fader whose cubes both snap to 0:
    // hosts record one point per write, where the framework's own assignment
    // would stay silent the second time.
    auto& slider = *editor->attackSlider;
    // 0.05 cubes to 0.000125 and 0.06 to 0.000216. Both round to the same stored 0.
    slider.setValue (0.05, juce::sendNotificationSync);
    slider.setValue (0.06, juce::sendNotificationSync);

    const int attack = indexOf (processor.attackParam);
    EXPECT_EQ (host.events, (std::vector<Event> { { Event::value, attack, 0.0f }, { Event::value, attack, 0.0f } }));
    EXPECT_EQ (processor.attackParam->get(), 0.0f);
}

TEST_F (OpenWindow, ADragIsOneGestureAnd250PixelsUpRaiseTheFaderByHalf)
{
    auto& slider = *editor->rmsSlider;
    // The drag starts from the bottom, so the final value comes from distance travelled alone.
    ASSERT_EQ (slider.getValue(), 0.0);
    const auto start = knobOf (slider);

    // The drag moves up in 10-pixel steps and releases at the last point, 250 pixels above the
    // press.
    mouse.press (start);
    for (int dy = 10; dy <= 250; dy += 10)
        mouse.drag (start.translated (0, -dy));
    mouse.release (start.translated (0, -250));

    const int rms = indexOf (processor.rmsParam);
    // The minimum is one begin, at least one value and one end. The loop then requires every event
    // in between to be a value on the same parameter.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), (Event { Event::gestureBegin, rms, 0.0f }));
    EXPECT_EQ (host.events.back(), (Event { Event::gestureEnd, rms, 0.0f }));

    for (size_t i = 1; i + 1 < host.events.size(); ++i)
    {
        EXPECT_EQ (host.events[i].kind, Event::value);
        EXPECT_EQ (host.events[i].index, rms);
    }

    EXPECT_EQ (processor.rmsParam->get(), 0.5f);
}

TEST_F (OpenWindow, AClickOnTheTrackLeavesTheKnobWhereItIs)
{
    auto& slider = *editor->kneeSlider;
    const auto before = slider.getValue();
    // A point inside the slider's bounds that the test treats as off the knob. Clicking there must
    // not jump the value, yet it still frames an empty gesture with begin and end.
    const auto track = slider.getBounds().getTopLeft() + juce::Point<int> (39, 30);

    mouse.click (track);

    EXPECT_EQ (slider.getValue(), before);
    const int knee = indexOf (processor.kneeParam);
    EXPECT_EQ (host.events, (std::vector<Event> { { Event::gestureBegin, knee, 0.0f }, { Event::gestureEnd, knee, 0.0f } }));
}

TEST_F (OpenWindow, ADoubleClickOrAltClickReturnsOnlyTheGainFadersToZeroDecibels)
{
    struct Case
    {
        const char* fader;
        bool alt;
        float expected;
    };

    // Input and Output are the gain faders and return to 0.5, which the test takes as 0 dB, by
    // either double-click or alt-click. Knee and Wet keep the 0.2 they were given.
    for (auto c : { Case { "Input", false, 0.5f }, Case { "Output", true, 0.5f }, Case { "Output", false, 0.5f },
                    Case { "Knee", false, 0.2f }, Case { "Wet", true, 0.2f } })
    {
        SCOPED_TRACE (std::string (c.fader) + (c.alt ? " alt-click" : " double-click"));
        const auto& fader = faderNamed (c.fader);
        auto& slider = *(editor.get()->*(fader.slider));
        // Each case first writes 0.2, then ticks so the slider shows it. The knob point is
        // computed from that value.
        sorvane::assignFloat (*(processor.*(fader.parameter)), 0.2f);
        editor->timerCallback();
        mouse.pause();

        const auto at = knobOf (slider);

        if (c.alt)
        {
            mouse.click (at, juce::ModifierKeys::altModifier);
        }
        else
        {
            // Two clicks at the same point make the double-click case.
            mouse.click (at);
            mouse.click (at);
        }

        EXPECT_EQ ((processor.*(fader.parameter))->get(), c.expected);
        mouse.pause();
    }
}

//==============================================================================
TEST_F (OpenWindow, AToggleClickSendsBeginValueEnd)
{
    for (auto& toggle : toggles())
    {
        SCOPED_TRACE (toggle.name);
        auto& button = *(editor.get()->*(toggle.button));
        auto* parameter = processor.*(toggle.parameter);
        // The state before the click is read per toggle, since each click flips it, and the events
        // are cleared per toggle so each expectation sees only its own click.
        const bool before = parameter->get();
        host.events.clear();

        mouse.click (button.getBounds().getCentre());
        mouse.pause();

        const int index = indexOf (parameter);
        // The value sent is the opposite of the old state, as 0 or 1, framed by begin and end.
        EXPECT_EQ (host.events, (std::vector<Event> { { Event::gestureBegin, index, 0.0f },
                                                      { Event::value, index, before ? 0.0f : 1.0f },
                                                      { Event::gestureEnd, index, 0.0f } }));
        EXPECT_EQ (parameter->get(), ! before);
        EXPECT_EQ (button.getToggleState(), ! before);
    }
}

TEST_F (OpenWindow, AToggleClickForTheStateAlreadyHeldSendsTheGestureOnly)
{
    // The button's state can run ahead of the parameter between ticks.
    auto& button = *editor->limitButton;
    // Setting the button to the parameter's own state without notification makes the click handler
    // see no change. Only the empty gesture reaches the host.
    button.setToggleState (processor.limitParam->get(), juce::dontSendNotification);
    editor->buttonClicked (&button);

    const int limit = indexOf (processor.limitParam);
    EXPECT_EQ (host.events, (std::vector<Event> { { Event::gestureBegin, limit, 0.0f }, { Event::gestureEnd, limit, 0.0f } }));
}

TEST_F (OpenWindow, ControlsThatAreNotTheEditorsAreIgnored)
{
    // These controls carry editor names, "Input" and "Enable", but are not the editor's own. The
    // image button has no name at all. None of them may write to a parameter or set the
    // value-entry index.
    juce::Slider foreignSlider;
    foreignSlider.setName ("Input");
    foreignSlider.setRange (0.0, 1.0);
    foreignSlider.setValue (0.9, juce::dontSendNotification);

    juce::ToggleButton foreignToggle;
    foreignToggle.setName ("Enable");
    foreignToggle.setToggleState (! processor.enableParam->get(), juce::dontSendNotification);

    juce::ImageButton foreignImageButton;

    editor->sliderDragStarted (&foreignSlider);
    editor->sliderValueChanged (&foreignSlider);
    editor->sliderDragEnded (&foreignSlider);
    editor->buttonClicked (&foreignToggle);
    editor->buttonClicked (&foreignImageButton);

    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (editor->valueEntryIndex, -1);
}

TEST_F (OpenWindow, AControlNamedAfterAParameterOfTheOtherKindIsIgnored)
{
    // A toggle that finds a continuous parameter by its name, and a fader
    // that finds a toggle: both do nothing.
    editor->enableButton->setName ("Input");
    editor->inputSlider->setName ("Enable");

    editor->buttonClicked (editor->enableButton.get());
    editor->sliderDragStarted (editor->inputSlider.get());
    editor->sliderValueChanged (editor->inputSlider.get());
    editor->sliderDragEnded (editor->inputSlider.get());

    EXPECT_TRUE (host.events.empty());
}

// A null member pointer means no parameter of that kind is expected for the name.
struct FindCase
{
    const char* name;
    juce::AudioParameterFloat* SorvaneAudioProcessor::*floatParameter;
    juce::AudioParameterBool* SorvaneAudioProcessor::*boolParameter;
};

TEST_F (OpenWindow, FindsParametersByTheirExactName)
{
    using P = SorvaneAudioProcessor;
    // The lookup is exact: a different case, a trailing space, an empty name and an unknown name
    // all find nothing.
    const FindCase cases[] = {
        { "Input", &P::inputParam, nullptr },         { "Threshold", &P::thresholdParam, nullptr },
        { "RMS-PEAK", &P::rmsParam, nullptr },        { "Enable", nullptr, &P::enableParam },
        { "M/S Input", nullptr, &P::msInputParam },   { "Side Chain", nullptr, &P::sideChainParam },
        { "input", nullptr, nullptr },                { "Input ", nullptr, nullptr },
        { "", nullptr, nullptr },                     { "Bypass", nullptr, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component control;
        control.setName (c.name);
        EXPECT_EQ (editor->findFloatParameter (&control), c.floatParameter != nullptr ? processor.*(c.floatParameter) : nullptr);
        EXPECT_EQ (editor->findBoolParameter (&control), c.boolParameter != nullptr ? processor.*(c.boolParameter) : nullptr);
    }

    // A null control yields null rather than a lookup.
    EXPECT_EQ (editor->findFloatParameter (nullptr), nullptr);
}

//==============================================================================
TEST_F (OpenWindow, EachValueButtonOpensItsDialogInScreenOrder)
{
    // The expected dialog titles in the on-screen order of the faders. "Knee" keeps its mixed
    // case.
    const char* titles[] = { "INPUT", "RMS-PEAK", "WIDE", "HP", "Knee", "THRESHOLD",
                             "RATIO", "ATTACK", "RELEASE", "OUTPUT", "WET" };

    for (int index = 0; index < 11; ++index)
    {
        const auto& fader = fadersOnScreen()[(size_t) index];
        SCOPED_TRACE (fader.name);
        juce::String title;
        // -2 differs from -1 and from every index, so the check shows the dialog handler actually
        // ran.
        int indexWhileOpen = -2;

        // One scripted dialog: record its title and the index while open, then cancel. Any other
        // dialog counts as unexpected.
        ModalDriver driver ({ once ([&] (juce::AlertWindow& alert)
        {
            title = alert.getName();
            indexWhileOpen = editor->valueEntryIndex;
            press (alert, "Cancel");
        }) });

        mouse.click ((editor.get()->*(fader.valueButton)).getBounds().getCentre());
        ASSERT_TRUE (driver.finish());
        mouse.pause();

        EXPECT_EQ (title, titles[index]);
        EXPECT_EQ (indexWhileOpen, index);
        // Cancelling leaves the index set and writes nothing to the host, as the check after the
        // loop confirms.
        EXPECT_EQ (editor->valueEntryIndex, index); // kept after closing
        EXPECT_EQ (driver.unexpectedDialogs(), 0);
    }

    EXPECT_TRUE (host.events.empty());
}

TEST_F (OpenWindow, TheLogoAndTheBadgeOfferTheNewVersionThenShowTheAboutBoxAndChangeNothing)
{
    std::vector<juce::String> openedPages;
    // Page openings are recorded instead of opening a browser.
    sorvane::setWebPageOpenerForTests ([&] (const juce::URL& page) { openedPages.push_back (page.toString (true)); });

    // Setting the flag and ticking lets the editor act on the news before the clicks.
    editor->newVersionAvailable->store (true);
    editor->timerCallback();

    for (auto* button : { (juce::Button*) &editor->logoButton, (juce::Button*) &editor->notificationButton })
    {
        juce::StringArray titles;
        // Builds a handler that records the title and presses the given button. The button text is
        // captured by value because the handler runs after this lambda returns.
        auto answer = [&titles] (const juce::String& buttonText)
        {
            return once ([&titles, buttonText] (juce::AlertWindow& alert)
                         {
                             titles.add (alert.getName());
                             press (alert, buttonText);
                         });
        };

        // Each click produces two dialogs in order. The notice is answered with the web page, then
        // the About box is closed. The button texts, including the padding spaces, must match
        // exactly.
        ModalDriver driver ({ answer ("Yes, open the webpage"), answer ("  OK  ") });
        editor->buttonClicked (button);
        ASSERT_TRUE (driver.finish());

        EXPECT_EQ (titles, juce::StringArray ({ "New Sorvane is released", "About Sorvane" }));
        EXPECT_EQ (driver.unexpectedDialogs(), 0);
        // The notice does not consume the news: the next click offers it again.
        EXPECT_TRUE (editor->newVersionAvailable->load());
    }

    sorvane::setWebPageOpenerForTests ({});

    // One page per button, and neither dialog touches the value-entry index or the host.
    EXPECT_EQ (openedPages.size(), 2u);
    EXPECT_EQ (editor->valueEntryIndex, -1);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (OpenWindow, WithoutNewsTheLogoShowsOnlyTheAboutBoxInTheWindowsLanguage)
{
    // A separate editor created with a Japanese display language and no window. Its handler is
    // called directly.
    EditorProbe japanese (processor, "ja-JP");
    juce::StringArray titles;

    ModalDriver driver ({ once ([&titles] (juce::AlertWindow& alert)
                                {
                                    titles.add (alert.getName());
                                    press (alert, "  OK  ");
                                }) });
    japanese.buttonClicked (&japanese.logoButton);
    ASSERT_TRUE (driver.finish());

    // The expected title is written as UTF-8 bytes, so it is built with fromUTF8 rather than from
    // a plain literal.
    EXPECT_EQ (titles, juce::StringArray ({ juce::String::fromUTF8 ("Sorvane\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6") }));
    EXPECT_EQ (driver.unexpectedDialogs(), 0);
}
