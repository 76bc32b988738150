// Building the window: which controls exist, what they are called and how
// they are set up, where they sit, and what happens when the processor's
// parameter set is not the one the window was made for.

#include "EditorTestSupport.h"
#include "assets/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace sorvane::test;

namespace
{
// One row of the expected layout: the label used for the test name and failure output, a function
// that fetches the control from a probe, and the control's expected bounds in editor coordinates.
struct Placement
{
    const char* control;
    // For a CONTROL row this returns null when the editor never created that control. For a MEMBER
    // row it always returns an address, even when the component was never added to the window.
    std::function<juce::Component*(EditorProbe&)> find;
    juce::Rectangle<int> bounds;
};

// Google Test finds this overload through argument-dependent lookup, so a failing parameterised
// case prints the control's label instead of the struct's raw bytes.
void PrintTo (const Placement& p, std::ostream* os) { *os << p.control; }

// Expands to two initialisers, the stringised field name and a finder lambda, so a table row only
// adds the bounds after it. This form is for fields held through an owning pointer, read with
// get().
#define CONTROL(field) #field, [] (EditorProbe& e) -> juce::Component* { return e.field.get(); }
// For fields held by value: the finder returns the field's address, which is never null.
#define MEMBER(field) #field, [] (EditorProbe& e) -> juce::Component* { return &e.field; }

// Built once, on first call, as a function-local static. It is shared by the Layout instantiation
// and by the altered-set test's position check. Its 30 rows match the 30 children that a full
// window has.
const std::vector<Placement>& layoutTable()
{
    static const std::vector<Placement> table {
        { MEMBER (peakResetButton), { 636, 5, 57, 28 } },
        { MEMBER (logoButton), { 850, 12, 182, 49 } },
        { CONTROL (enableButton), { 17, 12, 44, 44 } },
        { CONTROL (sideChainButton), { 84, 12, 86, 44 } },
        { CONTROL (hpEnableButton), { 196, 12, 86, 44 } },
        { CONTROL (msInputButton), { 309, 12, 86, 44 } },
        { CONTROL (limitButton), { 747, 17, 86, 32 } },
        { CONTROL (inputSlider), { 9, 79, 78, 289 } },
        { MEMBER (inputValueButton), { 12, 376, 82, 30 } },
        { CONTROL (rmsSlider), { 104, 79, 78, 289 } },
        { MEMBER (rmsValueButton), { 118, 376, 82, 30 } },
        { CONTROL (wideSlider), { 199, 79, 78, 289 } },
        { MEMBER (wideValueButton), { 208, 376, 82, 30 } },
        { CONTROL (hpSlider), { 294, 79, 78, 289 } },
        { MEMBER (hpValueButton), { 293, 376, 82, 30 } },
        { CONTROL (kneeSlider), { 389, 79, 78, 289 } },
        { MEMBER (kneeValueButton), { 388, 376, 82, 30 } },
        { CONTROL (thresholdSlider), { 484, 79, 78, 289 } },
        { MEMBER (thresholdValueButton), { 483, 376, 82, 30 } },
        { CONTROL (ratioSlider), { 579, 79, 78, 289 } },
        { MEMBER (ratioValueButton), { 576, 376, 82, 30 } },
        { CONTROL (attackSlider), { 674, 79, 78, 289 } },
        { MEMBER (attackValueButton), { 670, 376, 82, 30 } },
        { CONTROL (releaseSlider), { 769, 79, 78, 289 } },
        { MEMBER (releaseValueButton), { 764, 376, 82, 30 } },
        { CONTROL (outputSlider), { 864, 79, 78, 289 } },
        { MEMBER (outputValueButton), { 868, 376, 82, 30 } },
        { CONTROL (wetSlider), { 959, 79, 78, 289 } },
        { MEMBER (wetValueButton), { 972, 376, 82, 30 } },
        { MEMBER (notificationButton), { 1015, 6, 24, 24 } },
    };

    return table;
}

// Each test gets a fresh processor, and the editor is built only when the test calls open().
struct EditorFixture : ::testing::Test
{
    SorvaneAudioProcessor processor;
    std::unique_ptr<EditorProbe> editor;

    // Destroys the editor before the fixture's members are torn down, so the processor is still
    // alive while the editor goes away.
    void TearDown() override { editor.reset(); }

    // A second call replaces the editor. make_unique builds the new one first, and the assignment
    // then destroys the old one.
    EditorProbe& open()
    {
        editor = std::make_unique<EditorProbe> (processor);
        return *editor;
    }
};
} // namespace

class Layout : public EditorFixture, public ::testing::WithParamInterface<Placement>
{
};

TEST_P (Layout, PlacesTheControlAfterConstruction)
{
    auto& e = open();
    auto* control = GetParam().find (e);
    // ASSERT rather than EXPECT, so the test stops before dereferencing a control that was not
    // built.
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getBounds(), GetParam().bounds);
}

TEST_P (Layout, ASecondLayoutPassGivesTheSameBounds)
{
    auto& e = open();
    // A second resized() pass must not move anything, so layout must depend only on fixed values
    // and not on the current bounds.
    e.resized();
    EXPECT_EQ (GetParam().find (e)->getBounds(), GetParam().bounds);
}

// The label becomes the test name, for example
// Table/Layout.PlacesTheControlAfterConstruction/inputSlider. The labels come from stringised
// field names, so they are unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P (Table, Layout, ::testing::ValuesIn (layoutTable()),
                          [] (const auto& p) { return std::string (p.param.control); });

TEST_F (EditorFixture, IsAFixed1045By410Window)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1045);
    EXPECT_EQ (e.getHeight(), 410);
    EXPECT_FALSE (e.isResizable());
}

TEST_F (EditorFixture, BuildsSixteenControlsAndElevenValueButtonsWithoutAnAlert)
{
    // Counting before and after means that alerts left open by other tests do not affect this one.
    const int alertsBefore = openAlertWindows();
    auto& e = open();
    EXPECT_EQ (openAlertWindows(), alertsBefore);

    int sliders = 0, toggleButtons = 0, imageButtons = 0;

    for (auto* child : e.getChildren())
    {
        sliders += dynamic_cast<juce::Slider*> (child) != nullptr ? 1 : 0;
        toggleButtons += dynamic_cast<juce::ToggleButton*> (child) != nullptr ? 1 : 0;
        imageButtons += dynamic_cast<juce::ImageButton*> (child) != nullptr ? 1 : 0;
    }

    EXPECT_EQ (sliders, 11);
    EXPECT_EQ (toggleButtons, 5);
    // The three counts add up to 11 + 5 + 14 = 30, the total checked next. So every child is a
    // slider, a toggle or an image button, and none is counted twice.
    EXPECT_EQ (imageButtons, 11 + 3); // value buttons, peak reset, logo, badge
    EXPECT_EQ (e.getNumChildComponents(), 30);
}

// The z-order follows construction order, not screen order. Ratio comes before threshold here,
// although threshold sits left of ratio on screen (x 484 against 579). Limit and M/S input come
// after Output.
TEST_F (EditorFixture, StacksChildrenInTheOrderTheyAreBuilt)
{
    auto& e = open();

    // Host order of the parameters, each fader followed by its value button,
    // then peak reset, logo and the badge on top of the logo.
    const std::vector<juce::Component*> expected {
        e.enableButton.get(), e.sideChainButton.get(), e.hpEnableButton.get(),
        e.inputSlider.get(), &e.inputValueButton, e.rmsSlider.get(), &e.rmsValueButton,
        e.wideSlider.get(), &e.wideValueButton, e.hpSlider.get(), &e.hpValueButton,
        e.kneeSlider.get(), &e.kneeValueButton, e.ratioSlider.get(), &e.ratioValueButton,
        e.thresholdSlider.get(), &e.thresholdValueButton, e.attackSlider.get(), &e.attackValueButton,
        e.releaseSlider.get(), &e.releaseValueButton, e.outputSlider.get(), &e.outputValueButton,
        e.limitButton.get(), e.msInputButton.get(), e.wetSlider.get(), &e.wetValueButton,
        &e.peakResetButton, &e.logoButton, &e.notificationButton,
    };

    // ASSERT, so that the index loop below never asks for a child that does not exist.
    ASSERT_EQ (e.getNumChildComponents(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[(size_t) i]) << "child " << i;
}

TEST_F (EditorFixture, NamesEachControlAfterItsParameter)
{
    auto& e = open();

    // fadersOnScreen() and toggles() give pointers to the probe's members, which are applied with
    // .* to this editor.
    for (auto& fader : fadersOnScreen())
        EXPECT_EQ ((e.*(fader.slider))->getName(), fader.name);

    for (auto& toggle : toggles())
        EXPECT_EQ ((e.*(toggle.button))->getName(), toggle.name);

    // The value buttons, logo, peak reset and badge carry no name, so only parameter controls can
    // be found by name.
    for (auto& fader : fadersOnScreen())
        EXPECT_TRUE ((e.*(fader.valueButton)).getName().isEmpty());

    EXPECT_TRUE (e.logoButton.getName().isEmpty());
    EXPECT_TRUE (e.peakResetButton.getName().isEmpty());
    EXPECT_TRUE (e.notificationButton.getName().isEmpty());
}

// Checks the state before any timerCallback has run: displays, sliders, meter and peak hold are
// all still zero.
TEST_F (EditorFixture, StartsAtRest)
{
    auto& e = open();

    EXPECT_EQ (e.valueEntryIndex, -1);
    EXPECT_FALSE (e.newVersionAvailable->load());
    EXPECT_FALSE (e.notificationButton.isVisible());
    EXPECT_EQ (e.meterSegments, 0);
    EXPECT_EQ (e.peakHoldDb, 0.0);

    for (auto& fader : fadersOnScreen())
    {
        EXPECT_EQ (e.*(fader.display), 0.0) << fader.name;
        EXPECT_EQ ((e.*(fader.slider))->getValue(), 0.0) << fader.name;
    }

    // Lit until the first tick.
    for (auto& toggle : toggles())
        EXPECT_TRUE ((e.*(toggle.button))->getToggleState()) << toggle.name;
}

// Every fader works on the normalised range 0 to 1 in steps of 0.001, which gives 1001 positions.
// With a drag sensitivity of 500, a 1 px drag moves the value by 0.002, two steps. Since the fader
// does not snap to the mouse, clicking the track does not jump the value.
TEST_F (EditorFixture, SetsUpEveryFaderForFineRelativeDrags)
{
    auto& e = open();

    for (auto& fader : fadersOnScreen())
    {
        SCOPED_TRACE (fader.name);
        auto& slider = *(e.*(fader.slider));
        // The names are wrapped in juce::String so that == compares text rather than pointers.
        const bool gain = juce::String (fader.name) == "Input" || juce::String (fader.name) == "Output";

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (slider.getMinimum(), 0.0);
        EXPECT_EQ (slider.getMaximum(), 1.0);
        EXPECT_EQ (slider.getInterval(), 0.001);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider.getMouseDragSensitivity(), 500);
        EXPECT_FALSE (slider.getSliderSnapsToMousePosition());
        // Only Input and Output return on double-click. They return to 0.5, the middle of the
        // normalised range.
        EXPECT_EQ (slider.isDoubleClickReturnEnabled(), gain);

        if (gain)
        {
            EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.5);
        }
    }
}

TEST_F (EditorFixture, ShowsAPointingHandOverEveryButton)
{
    auto& e = open();
    // The hand cursor is built once, and each button's cursor must compare equal to it.
    const auto hand = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);

    for (auto& toggle : toggles())
        EXPECT_EQ ((e.*(toggle.button))->getMouseCursor(), hand) << toggle.name;

    for (auto& fader : fadersOnScreen())
        EXPECT_EQ ((e.*(fader.valueButton)).getMouseCursor(), hand) << fader.name;

    EXPECT_EQ (e.peakResetButton.getMouseCursor(), hand);
    EXPECT_EQ (e.logoButton.getMouseCursor(), hand);
    EXPECT_EQ (e.notificationButton.getMouseCursor(), hand);
}

namespace
{
/** Records which of the editor's listener callbacks the controls reach. */
struct ListeningProbe : EditorProbe
{
    using EditorProbe::EditorProbe;

    // Each override records the control that reached it, so the test can check both which controls
    // reached it and in what order.
    std::vector<juce::Component*> sliderEvents, buttonEvents;

    void sliderValueChanged (juce::Slider* s) override { sliderEvents.push_back (s); }
    void buttonClicked (juce::Button* b) override { buttonEvents.push_back (b); }
};
} // namespace

TEST (EditorListeners, TheEditorHearsEveryFaderAndEveryButton)
{
    SorvaneAudioProcessor processor;
    // Built without the fixture, because the probe type has to be ListeningProbe.
    ListeningProbe e (processor);

    std::vector<juce::Component*> sliders, buttons;

    for (auto& fader : fadersOnScreen())
    {
        sliders.push_back ((e.*(fader.slider)).get());
        buttons.push_back (&(e.*(fader.valueButton)));
    }

    for (auto& toggle : toggles())
        buttons.push_back ((e.*(toggle.button)).get());

    buttons.push_back (&e.peakResetButton);
    buttons.push_back (&e.logoButton);
    buttons.push_back (&e.notificationButton);

    for (auto* slider : sliders)
        static_cast<juce::Slider*> (slider)->setValue (0.25, juce::sendNotificationSync);

    for (auto* button : buttons)
        static_cast<juce::Button*> (button)->triggerClick();

    pumpPendingMessages();

    // Whole-vector equality: every control must report exactly once, in the order it was driven.
    EXPECT_EQ (e.sliderEvents, sliders);
    EXPECT_EQ (e.buttonEvents, buttons);
}

//==============================================================================
struct AlteredSet
{
    // Used as the test-name suffix and as the printed form of the parameter.
    const char* name;
    std::function<void (std::vector<ParameterDefinition>&)> alter;
    std::vector<std::string> alerts; // expected messages, in order
    // The expected number of sliders and toggle buttons, as countControls counts them.
    int controls;
    std::function<bool (EditorProbe&)> absent; // the control that must be missing
};

void PrintTo (const AlteredSet& s, std::ostream* os) { *os << s.name; }

class AlteredParameterSet : public ::testing::TestWithParam<AlteredSet>
{
};

namespace
{
void removeID (std::vector<ParameterDefinition>& definitions, const char* id)
{
    // Erase-remove: drops every definition with that ID, and does nothing if there is none.
    // juce::String makes the comparison one of text.
    definitions.erase (std::remove_if (definitions.begin(), definitions.end(), [id] (auto& s) { return juce::String (s.id) == id; }),
                 definitions.end());
}

// Counts sliders and toggles only, 11 + 5 = 16 for the full parameter set. The image buttons are
// left out because the value buttons are still members even when their fader is missing.
int countControls (juce::Component& editor)
{
    int n = 0;

    for (auto* child : editor.getChildren())
        n += (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ToggleButton*> (child) != nullptr) ? 1 : 0;

    return n;
}
} // namespace

TEST_P (AlteredParameterSet, BuildsWhatItCanAndReportsTheRest)
{
    const auto& c = GetParam();
    SorvaneAudioProcessor processor;
    auto definitions = standardParameters();
    c.alter (definitions);
    // The altered definitions must be in place before the editor is built, because construction
    // reads the parameter set.
    replaceParameters (processor, definitions);

    const int alertsBefore = openAlertWindows();
    auto editor = std::make_unique<EditorProbe> (processor);

    // The alerts: one per parameter the window has no place for, in order.
    std::vector<std::string> messages;
    auto& modal = *juce::ModalComponentManager::getInstance();

    // In JUCE, index 0 is the topmost, most recent modal component. Counting down therefore visits
    // the alerts oldest first, which is the order in which the parameters were reported.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
        {
            EXPECT_EQ (alert->getName(), "ParamError");
            EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_NE (buttonOf (*alert, "OK"), nullptr);
            messages.push_back (messageOf (*alert).toStdString());
        }

    EXPECT_EQ (openAlertWindows() - alertsBefore, (int) c.alerts.size());
    EXPECT_EQ (messages, c.alerts);

    // Closes the alerts so that no modal window outlives this test or inflates a later test's
    // alert count.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            alert->exitModalState (0);

    // Lets messages queued by closing the alerts run before the editor is inspected.
    pumpPendingMessages();

    EXPECT_EQ (countControls (*editor), c.controls);
    EXPECT_TRUE (c.absent (*editor));

    // Everything that walks the controls copes with the gap.
    editor->resized();
    editor->timerCallback();
    auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (snapshot.isValid());

    // The controls that exist still sit where they belong.
    for (auto& placement : layoutTable())
    {
        // The parent check skips value buttons that exist as members but were never added to the
        // window, as happens when their fader's parameter is missing.
        if (auto* control = placement.find (*editor); control != nullptr && control->getParentComponent() == editor.get())
        {
            EXPECT_EQ (control->getBounds(), placement.bounds) << placement.control;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sets, AlteredParameterSet,
    ::testing::Values (
        AlteredSet { "WithoutHP", [] (auto& s) { removeID (s, "dbHP"); }, {}, 15,
                     [] (EditorProbe& e) { return e.hpSlider == nullptr && e.hpValueButton.getParentComponent() == nullptr; } },
        AlteredSet { "WithoutLimit", [] (auto& s) { removeID (s, "dbLimit"); }, {}, 15,
                     [] (EditorProbe& e) { return e.limitButton == nullptr; } },
        AlteredSet { "WithAnUnknownContinuousParameter",
                     [] (auto& s) { s.push_back ({ false, "dbBogus", "Bogus" }); },
                     { "paramID : dbBogus" }, 16, [] (EditorProbe&) { return true; } },
        AlteredSet { "WithAnUnknownToggle",
                     [] (auto& s) { s.insert (s.begin(), { true, "dbFreeze", "Freeze" }); },
                     { "paramID : dbFreeze" }, 16, [] (EditorProbe&) { return true; } },
        AlteredSet { "WithInputAsAToggle",
                     [] (auto& s)
                     {
                         removeID (s, "dbInput");
                         // dbInput comes back as a toggle at the end. The window has no place for
                         // it, so it raises an alert and neither the Input fader nor its value
                         // button is built.
                         s.push_back ({ true, "dbInput", "Input" });
                     },
                     { "paramID : dbInput" }, 15,
                     [] (EditorProbe& e) { return e.inputSlider == nullptr && e.inputValueButton.getParentComponent() == nullptr; } },
        AlteredSet { "WithTwoUnknown",
                     [] (auto& s)
                     {
                         // Two unknown parameters give two alerts, in the order they appear in the
                         // set.
                         s.push_back ({ false, "dbDrive", "Drive" });
                         s.push_back ({ true, "dbEnable2", "Enable 2" });
                     },
                     { "paramID : dbDrive", "paramID : dbEnable2" }, 16, [] (EditorProbe&) { return true; } }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
TEST (EditorLayoutFromArt, ControlSizesFollowTheImages)
{
    SorvaneAudioProcessor processor;

    {
        // The replacement art is restored when these objects leave the block. The editor below is
        // declared after them, so it is destroyed first.
        ScopedArtReplacement wideCap (EmbeddedImages::faderCapImage, blankImage (90, 55));
        ScopedArtReplacement tallEnable (EmbeddedImages::enableToggleStrip, blankImage (44, 100));
        ScopedArtReplacement smallLimit (EmbeddedImages::limitToggleStrip, blankImage (60, 41));

        EditorProbe e (processor);

        // Every fader's width follows the cap art, 90 here instead of 78.
        for (auto& fader : fadersOnScreen())
            EXPECT_EQ ((e.*(fader.slider))->getBounds().getWidth(), 90) << fader.name;

        // The enable strip holds two states stacked, so a 44 by 100 strip gives a 44 by 50 button.
        // The top-left corner stays at the table's position.
        EXPECT_EQ (e.enableButton->getBounds(), juce::Rectangle<int> (17, 12, 44, 50));
        EXPECT_EQ (e.limitButton->getBounds(), juce::Rectangle<int> (747, 17, 60, 20)); // 41 / 2 rounds down
        // Side chain art was not replaced, so this button keeps the table's 86 by 44.
        EXPECT_EQ (e.sideChainButton->getBounds(), juce::Rectangle<int> (84, 12, 86, 44));
    }

    // With the art back, a new layout pass is back to the table.
    EditorProbe e (processor);
    EXPECT_EQ (e.inputSlider->getBounds(), juce::Rectangle<int> (9, 79, 78, 289));
    EXPECT_EQ (e.enableButton->getBounds(), juce::Rectangle<int> (17, 12, 44, 44));
}

TEST (EditorLayoutFromArt, AValueButtonTakesClicksOverItsWholeRectangle)
{
    SorvaneAudioProcessor processor;
    EditorProbe e (processor);
    e.setVisible (true); // as the host shows it; hit-testing skips hidden components

    for (auto& fader : fadersOnScreen())
    {
        auto& button = e.*(fader.valueButton);

        // Wet's button reaches 9 px past the window's right edge; only the
        // part inside the window can be clicked.
        const auto r = button.getBounds().getIntersection (e.getLocalBounds());

        // Right and bottom edges are exclusive, so the far corners move in by one pixel. For Wet,
        // r ends at x 1045, not 1054.
        for (auto corner : { r.getTopLeft(), r.getTopRight().translated (-1, 0), r.getBottomLeft().translated (0, -1),
                             r.getBottomRight().translated (-1, -1), r.getCentre() })
            EXPECT_EQ (e.getComponentAt (corner), &button) << fader.name << " at " << corner.toString();
    }

    // The peak reset button must receive clicks at its own corner, with no other control covering
    // it.
    EXPECT_EQ (e.getComponentAt (e.peakResetButton.getBounds().getTopLeft()), &e.peakResetButton);
}
