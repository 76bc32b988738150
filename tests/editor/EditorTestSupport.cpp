/*
 * Gives the editor's tests their shared harness. Fixed tables tie each on-screen fader and toggle
 * to its editor members and processor parameter through member pointers, and replaceParameters
 * swaps the processor's parameter set. HostRecorder logs what a host would be told. HostWindow
 * puts the editor on the desktop so Mouse can feed events through its peer. Message pumping, pixel
 * comparison, image-cache substitution and the timer-driven ModalDriver let a test run code that
 * opens alert windows and then check what happened. A global environment installs a no-op X error
 * handler before any test runs.
 */
#include "EditorTestSupport.h"

#include <dlfcn.h>

#include <ostream>
#include <sstream>

namespace sorvane::test
{
namespace
{
/** JUCE leaves X error handling to the host when it is not a stand-alone
    application, and so does this test binary's framework set-up. Xlib's
    default handler ends the process on the first error, and a bare Xvfb
    without a window manager lacks atoms (WM_PROTOCOLS) that JUCE sets on
    every new window. Hosts install a handler that carries on; so do these
    tests, before any test can open a window. */
struct IgnoreXErrorsLikeAHost : ::testing::Environment
{
    // Looks XSetErrorHandler up by name in libX11.so.6; if the library or the symbol is missing,
    // no handler is installed. The installed handler ignores both arguments and returns 0 for
    // every error.
    void SetUp() override
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }
};

// Registered at namespace scope, so it is added during static initialisation and its SetUp runs
// before the first test; the test framework takes ownership of the object.
[[maybe_unused]] auto* const xErrorEnvironment = ::testing::AddGlobalTestEnvironment (new IgnoreXErrorsLikeAHost());
} // namespace

// Built once on first call and shared by all tests. Index i is the fader's place on screen, and
// each entry is applied to an EditorProbe and a processor through its member pointers. Threshold
// comes before Ratio here, whereas standardParameters lists Ratio first.
const std::vector<FaderView>& fadersOnScreen()
{
    using E = EditorProbe;
    using P = SorvaneAudioProcessor;

    static const std::vector<FaderView> faders {
        { "Input", &E::inputSlider, &E::inputValueButton, &E::inputDisplay, &P::inputParam },
        { "RMS-PEAK", &E::rmsSlider, &E::rmsValueButton, &E::rmsDisplay, &P::rmsParam },
        { "WIDE", &E::wideSlider, &E::wideValueButton, &E::wideDisplay, &P::wideParam },
        { "HP", &E::hpSlider, &E::hpValueButton, &E::hpDisplay, &P::hpParam },
        { "Knee", &E::kneeSlider, &E::kneeValueButton, &E::kneeDisplay, &P::kneeParam },
        { "Threshold", &E::thresholdSlider, &E::thresholdValueButton, &E::thresholdDisplay, &P::thresholdParam },
        { "Ratio", &E::ratioSlider, &E::ratioValueButton, &E::ratioDisplay, &P::ratioParam },
        { "Attack", &E::attackSlider, &E::attackValueButton, &E::attackDisplay, &P::attackParam },
        { "Release", &E::releaseSlider, &E::releaseValueButton, &E::releaseDisplay, &P::releaseParam },
        { "Output", &E::outputSlider, &E::outputValueButton, &E::outputDisplay, &P::outputParam },
        { "Wet", &E::wetSlider, &E::wetValueButton, &E::wetDisplay, &P::wetParam },
    };

    return faders;
}

// Built once in the same way; each entry pairs a toggle button member with the processor's bool
// parameter field.
const std::vector<ToggleView>& toggles()
{
    using E = EditorProbe;
    using P = SorvaneAudioProcessor;

    static const std::vector<ToggleView> all {
        { "Enable", &E::enableButton, &P::enableParam },
        { "Side Chain", &E::sideChainButton, &P::sideChainParam },
        { "HP Enable", &E::hpEnableButton, &P::hpEnableParam },
        { "Limit", &E::limitButton, &P::limitParam },
        { "M/S Input", &E::msInputButton, &P::msInputParam },
    };

    return all;
}

// Returned by value, so a test can drop or reorder entries before handing the list to
// replaceParameters. The toggles sit among the floats in host order, and the names match the ones
// in fadersOnScreen and toggles.
std::vector<ParameterDefinition> standardParameters()
{
    return {
        { true, "dbEnable", "Enable" },       { true, "dbSideChain", "Side Chain" }, { true, "dbHPEnable", "HP Enable" },
        { false, "dbInput", "Input" },        { false, "dbRMS", "RMS-PEAK" },        { false, "dbWide", "WIDE" },
        { false, "dbHP", "HP" },              { false, "dbKnee", "Knee" },           { false, "dbRatio", "Ratio" },
        { false, "dbThreshold", "Threshold" }, { false, "dbAttack", "Attack" },      { false, "dbRelease", "Release" },
        { false, "dbOutput", "Output" },      { true, "dbLimit", "Limit" },          { true, "dbMSInput", "M/S Input" },
        { false, "dbWet", "Wet" },
    };
}

// Every field is nulled first, so any field whose ID is missing from definitions stays null. Each
// definition then becomes a fresh parameter, and the matching field is pointed at it. If an ID
// appears twice, the field ends up on the later one.
void replaceParameters (SorvaneAudioProcessor& processor, const std::vector<ParameterDefinition>& definitions)
{
    using P = SorvaneAudioProcessor;

    // Maps each bool ID to the processor field it feeds; IDs not listed here still get a parameter
    // but no field.
    const std::vector<std::pair<const char*, juce::AudioParameterBool* P::*>> toggleFields {
        { "dbEnable", &P::enableParam }, { "dbSideChain", &P::sideChainParam }, { "dbHPEnable", &P::hpEnableParam },
        { "dbLimit", &P::limitParam },   { "dbMSInput", &P::msInputParam },
    };
    const std::vector<std::pair<const char*, juce::AudioParameterFloat* P::*>> floatFields {
        { "dbInput", &P::inputParam },         { "dbRMS", &P::rmsParam },       { "dbWide", &P::wideParam },
        { "dbHP", &P::hpParam },               { "dbKnee", &P::kneeParam },     { "dbRatio", &P::ratioParam },
        { "dbThreshold", &P::thresholdParam }, { "dbAttack", &P::attackParam }, { "dbRelease", &P::releaseParam },
        { "dbOutput", &P::outputParam },       { "dbWet", &P::wetParam },
    };

    // Clearing before building keeps no field pointing at a parameter of the tree that
    // setParameterTree discards.
    for (auto& field : toggleFields)
        processor.*(field.second) = nullptr;

    for (auto& field : floatFields)
        processor.*(field.second) = nullptr;

    juce::AudioProcessorParameterGroup group;

    for (auto& definition : definitions)
    {
        if (definition.toggle)
        {
            // Bool parameters start off (false), whatever the real processor's default is.
            auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { definition.id, 1 }, definition.name, false);

            for (auto& field : toggleFields)
                if (juce::String (field.first) == definition.id)
                    processor.*(field.second) = parameter.get();

            // The raw pointer stored in the field stays valid after the move, because the group
            // takes ownership of the same object.
            group.addChild (std::move (parameter));
        }
        else
        {
            // Every float gets the range 0 to 1 in steps of 0.001, with a default of 0.5, so tests
            // see the same range for all of them.
            auto parameter = std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { definition.id, 1 }, definition.name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.5f);

            for (auto& field : floatFields)
                if (juce::String (field.first) == definition.id)
                    processor.*(field.second) = parameter.get();

            group.addChild (std::move (parameter));
        }
    }

    // Debug builds of the framework remember every ID a processor has ever
    // added and assert on the reused ones; release builds do not check.
    processor.setParameterTree (std::move (group));
}

//==============================================================================
HostRecorder::HostRecorder (SorvaneAudioProcessor& p) : processor (p)
{
    // Listens only to the parameters present now, so a recorder should be made after any
    // replaceParameters call.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

HostRecorder::~HostRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void HostRecorder::parameterValueChanged (int index, float newValue)
{
    // The index is the parameter's position in getParameters(), and newValue is the normalised
    // value the listener receives.
    events.push_back ({ Event::value, index, newValue });
}

void HostRecorder::parameterGestureChanged (int index, bool starting)
{
    // Gesture events always carry 0.0, so operator== compares them by kind and index alone.
    events.push_back ({ starting ? Event::gestureBegin : Event::gestureEnd, index, 0.0f });
}

int HostRecorder::valueChanges() const
{
    int n = 0;

    for (auto& e : events)
        n += e.kind == Event::value ? 1 : 0;

    return n;
}

// Every event that is not a value change is a begin or an end. For example, three value events
// plus one begin and one end make 5 events and 2 gestures.
int HostRecorder::gestures() const
{
    return (int) events.size() - valueChanges();
}

std::ostream& operator<< (std::ostream& os, const HostRecorder::Event& e)
{
    // Indexed by the Kind enum, so this order must match value, gestureBegin, gestureEnd.
    static const char* kinds[] = { "value", "begin", "end" };
    return os << kinds[e.kind] << " #" << e.index << " " << e.newValue;
}

//==============================================================================
HostWindow::HostWindow (juce::Component& content)
{
    // Sized to the content before addToDesktop, so the peer is created at the editor's size.
    setSize (content.getWidth(), content.getHeight());
    addAndMakeVisible (content);
    // Creating the peer is what Mouse needs; the style flags are 0.
    addToDesktop (0);
    setVisible (true);
}

HostWindow::~HostWindow()
{
    // Only the peer goes away; the content is not owned and is not deleted.
    removeFromDesktop();
}

Mouse::Mouse (juce::Component& w) : window (w)
{
}

namespace
{
void send (juce::Component& window, juce::Point<int> position, juce::ModifierKeys mods, juce::int64 time)
{
    auto* peer = window.getPeer();
    // On failure, ASSERT_NE returns from this function, so no event is sent.
    ASSERT_NE (peer, nullptr) << "the window is not on the desktop";

    // Set alongside the event, so components that read the global modifier state during handling
    // see the same buttons.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            time);
}
} // namespace

void Mouse::move (juce::Point<int> position)
{
    // Each event advances the synthetic clock by 10 ms from its start at 100000.
    send (window, position, {}, time += 10);
}

void Mouse::press (juce::Point<int> position, juce::ModifierKeys extra)
{
    // Moving first means the press lands where the pointer already is, as with a real mouse.
    move (position);
    // The left-button flag is what turns this event into a press, since the move before it carried
    // no flags.
    send (window, position, extra.withFlags (juce::ModifierKeys::leftButtonModifier), time += 10);
}

void Mouse::drag (juce::Point<int> position, juce::ModifierKeys extra)
{
    // Sent with the button still held and without a move first, so it reads as dragging from the
    // last press.
    send (window, position, extra.withFlags (juce::ModifierKeys::leftButtonModifier), time += 10);
}

void Mouse::release (juce::Point<int> position)
{
    // No flags means all buttons are up, which the peer reports as a release.
    send (window, position, {}, time += 10);
}

void Mouse::click (juce::Point<int> position, juce::ModifierKeys extra)
{
    // A click from the start time runs move 100010, press 100020 and release 100030. Two clicks
    // this close together read as a double-click unless pause comes between them.
    press (position, extra);
    release (position);
}

void Mouse::pause()
{
    // Jumps 5 seconds ahead, past the double-click interval.
    time += 5000;
}

//==============================================================================
bool pumpMessagesUntil (const std::function<bool()>& done)
{
    // A bound on the wait, not a measurement: the condition normally holds
    // within a few dispatch rounds.
    for (int round = 0; round < 4000 && ! done(); ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Checked once more after the loop. The result is false only after 4000 rounds of up to 5 ms
    // each, about 20 seconds, without the condition holding.
    return done();
}

void pumpPendingMessages()
{
    bool reached = false;
    // Messages are dispatched in order, so once this marker has run, everything queued before it
    // has run too.
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    pumpMessagesUntil ([&reached] { return reached; });

    // Once more for what those messages queued.
    reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    pumpMessagesUntil ([&reached] { return reached; });
}

//==============================================================================
juce::Image blankImage (int width, int height)
{
    // Cleared to transparent and kept as a software image, so its pixels are in memory for
    // BitmapData to read.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = blankImage (width, height);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// A size mismatch is reported at once, without scanning any pixels.
std::optional<std::string> firstDifference (const juce::Image& actual, const juce::Image& expected)
{
    std::ostringstream out;

    if (actual.getWidth() != expected.getWidth() || actual.getHeight() != expected.getHeight())
    {
        out << "size " << actual.getWidth() << "x" << actual.getHeight() << ", expected "
            << expected.getWidth() << "x" << expected.getHeight();
        return out.str();
    }

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    int differing = 0;
    std::optional<juce::Point<int>> first;

    // Rows are scanned top to bottom, so "first" is the earliest differing pixel in row order. The
    // count covers the whole image.
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
            if (a.getPixelColour (x, y).getARGB() != e.getPixelColour (x, y).getARGB())
            {
                if (! first)
                    first = juce::Point<int> (x, y);

                ++differing;
            }

    if (! first)
        return std::nullopt;

    // Produces, for example, "3 pixels differ; first at (4, 0): 0xff000000, expected 0x0".
    // std::hex only affects the colours written after it.
    out << differing << " pixels differ; first at (" << first->x << ", " << first->y << "): 0x" << std::hex
        << a.getPixelColour (first->x, first->y).getARGB() << ", expected 0x"
        << e.getPixelColour (first->x, first->y).getARGB();
    return out.str();
}

juce::Image art (const char* data, int size)
{
    // Decodes with whichever format recognises the bytes, without going through the image cache.
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

ScopedArtReplacement::ScopedArtReplacement (const char* data, const juce::Image& replacement)
    : image (replacement.createCopy())
{
    // The cache hands out the first entry for the data's address; dropping
    // the entries nobody holds makes the replacement that first entry. The
    // copy is held here alone, so that the destructor can drop it again.
    juce::ImageCache::releaseUnusedImages();
    // The cache key is the data pointer's value as an integer.
    juce::ImageCache::addImageToCache (image, (juce::int64) (juce::pointer_sized_int) data);
}

ScopedArtReplacement::~ScopedArtReplacement()
{
    // Dropping this object's reference first lets releaseUnusedImages remove the entry. A copy
    // still held elsewhere, for instance by a component, keeps it cached.
    image = {};
    juce::ImageCache::releaseUnusedImages();
}

//==============================================================================
ModalDriver::ModalDriver (std::vector<Step> s) : steps (std::move (s))
{
    // Polls every 5 ms for a modal alert. The timer runs on the message thread, so steps advance
    // only while messages are being pumped.
    startTimer (5);
}

ModalDriver::~ModalDriver()
{
    stopTimer();
}

bool ModalDriver::finish()
{
    // Pumping stops when both conditions hold; unexpected dialogs are not part of the condition
    // and must be checked with unexpectedDialogs.
    return pumpMessagesUntil ([this] { return stepsLeft() == 0 && openAlertWindows() == 0; });
}

void ModalDriver::timerCallback()
{
    // Only AlertWindows are driven; any other modal component is left alone.
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

    if (alert == nullptr)
        return;

    // A different alert from the one in progress means either a new dialog or one whose step has
    // already finished.
    if (alert != current.getComponent())
    {
        // A window whose step has finished may stay modal for a moment,
        // until the click that closes it has been delivered.
        if (alert->getProperties().contains ("driven"))
            return;

        // The mark stops this window from being taken as new again on a later tick after its step
        // has finished.
        alert->getProperties().set ("driven", true);

        // No step is waiting for this dialog, so it is closed with result 0 and counted.
        if (steps.empty())
        {
            ++unexpected;
            alert->exitModalState (0);
            return;
        }

        // SafePointer becomes null if the window is deleted, which also removes it from stepsLeft.
        current = alert;
        step = std::move (steps.front());
        steps.erase (steps.begin());
    }

    // Called on every tick until it returns true; then the step is cleared and stepsLeft drops by
    // one.
    if (step (*alert))
    {
        current = nullptr;
        step = {};
    }
}

// Wraps an action into a step that finishes after its first call.
ModalDriver::Step once (std::function<void (juce::AlertWindow&)> action)
{
    return [action = std::move (action)] (juce::AlertWindow& alert)
    {
        action (alert);
        return true;
    };
}

juce::String messageOf (const juce::AlertWindow& alert)
{
    // The window exposes its text only through its accessible description,
    // "title. message".
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    // Searches only direct children and returns the first button whose text matches exactly, or
    // nullptr if there is none.
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}

void press (juce::AlertWindow& alert, const juce::String& buttonText)
{
    auto* button = buttonOf (alert, buttonText);
    ASSERT_NE (button, nullptr) << "no button \"" << buttonText << "\" in " << alert.getName();
    // In JUCE, triggerClick delivers the click through a posted message, so the dialog closes only
    // after messages are pumped.
    button->triggerClick();
}

ModalDriver::Step enter (const juce::String& text)
{
    return once ([text] (juce::AlertWindow& alert)
    {
        // The text editor is looked up by the name "Num". setText is called with false, so no
        // change notification is sent.
        auto* field = alert.getTextEditor ("Num");
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        // The button text, two spaces on each side included, must match exactly.
        press (alert, "  OK  ");
    });
}

ModalDriver::Step cancel()
{
    return once ([] (juce::AlertWindow& alert) { press (alert, "Cancel"); });
}

int openAlertWindows()
{
    int n = 0;
    auto& modal = *juce::ModalComponentManager::getInstance();

    // Counts AlertWindows among all modal components, whether or not they are on top.
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        n += dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)) != nullptr ? 1 : 0;

    return n;
}
} // namespace sorvane::test
