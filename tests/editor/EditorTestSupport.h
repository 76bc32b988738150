#pragma once

// Shared helpers for the window's tests: a view into the editor's state, a
// recorder for what the host would receive, rendering and pixel comparison,
// a desktop window to put the editor in, mouse input through that window's
// peer, and a driver for modal dialogs.

#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test
{
//==============================================================================
/** The editor with its state opened up for inspection. */
struct EditorProbe : SorvaneAudioProcessorEditor
{
    explicit EditorProbe (SorvaneAudioProcessor& p, const juce::String& language = "en-US")
        : SorvaneAudioProcessorEditor (p, language)
    {
    }

    using SorvaneAudioProcessorEditor::findBoolParameter;
    using SorvaneAudioProcessorEditor::findFloatParameter;
    using SorvaneAudioProcessorEditor::showValueEntryDialog;
    using SorvaneAudioProcessorEditor::updateMeter;

    using SorvaneAudioProcessorEditor::inputSlider;
    using SorvaneAudioProcessorEditor::rmsSlider;
    using SorvaneAudioProcessorEditor::wideSlider;
    using SorvaneAudioProcessorEditor::hpSlider;
    using SorvaneAudioProcessorEditor::kneeSlider;
    using SorvaneAudioProcessorEditor::ratioSlider;
    using SorvaneAudioProcessorEditor::thresholdSlider;
    using SorvaneAudioProcessorEditor::attackSlider;
    using SorvaneAudioProcessorEditor::releaseSlider;
    using SorvaneAudioProcessorEditor::outputSlider;
    using SorvaneAudioProcessorEditor::wetSlider;

    using SorvaneAudioProcessorEditor::meterSegments;
    using SorvaneAudioProcessorEditor::peakHoldDb;

    using SorvaneAudioProcessorEditor::inputDisplay;
    using SorvaneAudioProcessorEditor::rmsDisplay;
    using SorvaneAudioProcessorEditor::wideDisplay;
    using SorvaneAudioProcessorEditor::hpDisplay;
    using SorvaneAudioProcessorEditor::kneeDisplay;
    using SorvaneAudioProcessorEditor::ratioDisplay;
    using SorvaneAudioProcessorEditor::thresholdDisplay;
    using SorvaneAudioProcessorEditor::attackDisplay;
    using SorvaneAudioProcessorEditor::releaseDisplay;
    using SorvaneAudioProcessorEditor::outputDisplay;
    using SorvaneAudioProcessorEditor::wetDisplay;

    using SorvaneAudioProcessorEditor::enableButton;
    using SorvaneAudioProcessorEditor::sideChainButton;
    using SorvaneAudioProcessorEditor::hpEnableButton;
    using SorvaneAudioProcessorEditor::limitButton;
    using SorvaneAudioProcessorEditor::msInputButton;

    using SorvaneAudioProcessorEditor::logoButton;
    using SorvaneAudioProcessorEditor::peakResetButton;
    using SorvaneAudioProcessorEditor::notificationButton;
    using SorvaneAudioProcessorEditor::newVersionAvailable;

    using SorvaneAudioProcessorEditor::inputValueButton;
    using SorvaneAudioProcessorEditor::rmsValueButton;
    using SorvaneAudioProcessorEditor::wideValueButton;
    using SorvaneAudioProcessorEditor::hpValueButton;
    using SorvaneAudioProcessorEditor::kneeValueButton;
    using SorvaneAudioProcessorEditor::ratioValueButton;
    using SorvaneAudioProcessorEditor::thresholdValueButton;
    using SorvaneAudioProcessorEditor::attackValueButton;
    using SorvaneAudioProcessorEditor::releaseValueButton;
    using SorvaneAudioProcessorEditor::outputValueButton;
    using SorvaneAudioProcessorEditor::wetValueButton;

    using SorvaneAudioProcessorEditor::valueEntryIndex;

    /** Paints counted, to tell whether the timer asked for a repaint. */
    int paintCount = 0;

    void paint (juce::Graphics& g) override
    {
        ++paintCount;
        SorvaneAudioProcessorEditor::paint (g);
    }
};

/** A fader of the editor by its place on screen (0 = Input ... 10 = Wet). */
struct FaderView
{
    const char* name;
    std::unique_ptr<juce::Slider> EditorProbe::*slider;
    juce::ImageButton EditorProbe::*valueButton;
    double EditorProbe::*display;
    juce::AudioParameterFloat* SorvaneAudioProcessor::*parameter;
};

const std::vector<FaderView>& fadersOnScreen();

struct ToggleView
{
    const char* name;
    std::unique_ptr<juce::ToggleButton> EditorProbe::*button;
    juce::AudioParameterBool* SorvaneAudioProcessor::*parameter;
};

/** Enable, Side Chain, HP Enable, Limit, M/S Input. */
const std::vector<ToggleView>& toggles();

/** A parameter for a processor whose parameter set a test replaces. */
struct ParameterDefinition
{
    bool toggle;
    const char* id;
    const char* name;
};

/** The processor's sixteen, in host order. */
std::vector<ParameterDefinition> standardParameters();

/** Replaces the processor's parameters by new ones made from definitions, and
    points its parameter fields at those with a matching ID (null for the
    rest), as a processor built with that set would. */
void replaceParameters (SorvaneAudioProcessor&, const std::vector<ParameterDefinition>& definitions);

//==============================================================================
/** Everything a host would hear from the parameters. */
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    struct Event
    {
        enum Kind
        {
            value,
            gestureBegin,
            gestureEnd
        } kind;
        int index;
        float newValue;

        bool operator== (const Event& other) const
        {
            return kind == other.kind && index == other.index && newValue == other.newValue;
        }
    };

    explicit HostRecorder (SorvaneAudioProcessor&);
    ~HostRecorder() override;

    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;

    int valueChanges() const;
    int gestures() const;

    SorvaneAudioProcessor& processor;
    std::vector<Event> events;
};

std::ostream& operator<< (std::ostream&, const HostRecorder::Event&);

//==============================================================================
/** A top-level window on the (virtual) desktop holding the editor, as a host's
    plug-in window would. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content);
    ~HostWindow() override;
};

/** Mouse input delivered through a window's peer, the way the platform
    delivers it: hit-testing, modal blocking and double-clicks included. */
struct Mouse
{
    explicit Mouse (juce::Component& window);

    void move (juce::Point<int>);
    void press (juce::Point<int>, juce::ModifierKeys extra = {});
    void drag (juce::Point<int>, juce::ModifierKeys extra = {});
    void release (juce::Point<int>);
    void click (juce::Point<int>, juce::ModifierKeys extra = {});

    /** Lets enough (synthetic) time pass that the next click is not taken as
        the second half of a double-click. */
    void pause();

    juce::Component& window;
    juce::int64 time = 100000;
};

//==============================================================================
/** Dispatches messages until done() holds; false if it never did. */
bool pumpMessagesUntil (const std::function<bool()>& done);

/** Dispatches what is queued now (and whatever that queues in turn). */
void pumpPendingMessages();

//==============================================================================
juce::Image blankImage (int width, int height);
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw);

/** The first differing pixel, or nothing when both images are equal in size
    and in every pixel's ARGB value. */
std::optional<std::string> firstDifference (const juce::Image& actual, const juce::Image& expected);

#define EXPECT_SAME_PIXELS(actual, expected)                                         \
    do                                                                               \
    {                                                                                \
        const auto difference = sorvane::test::firstDifference (actual, expected);  \
        EXPECT_FALSE (difference.has_value()) << *difference;                        \
    } while (false)

/** Art decoded straight from the embedded bytes. */
juce::Image art (const char* data, int size);

/** Puts another image in the framework's image cache in place of a piece of
    embedded art, for as long as it lives. */
struct ScopedArtReplacement
{
    ScopedArtReplacement (const char* data, const juce::Image& replacement);
    ~ScopedArtReplacement();

    juce::Image image;
};

//==============================================================================
/** Drives the modal dialogs a call opens. Each step gets the next alert
    window that becomes modal and is called again on every round until it
    returns true; by then it should have closed the window or started to.
    Alerts nobody expected are dismissed and counted, so a wrong dialog
    fails the test instead of hanging it. */
class ModalDriver : private juce::Timer
{
public:
    using Step = std::function<bool (juce::AlertWindow&)>;

    explicit ModalDriver (std::vector<Step> steps);
    ~ModalDriver() override;

    int stepsLeft() const { return (int) steps.size() + (current != nullptr ? 1 : 0); }
    int unexpectedDialogs() const { return unexpected; }

    /** Dispatches messages until every step has finished and no alert is
        left open; false if that never happened. */
    bool finish();

private:
    void timerCallback() override;

    std::vector<Step> steps;
    Step step;
    juce::Component::SafePointer<juce::AlertWindow> current;
    int unexpected = 0;
};

/** A step that does something once and is finished. */
ModalDriver::Step once (std::function<void (juce::AlertWindow&)> action);

juce::String messageOf (const juce::AlertWindow&);
juce::TextButton* buttonOf (juce::AlertWindow&, const juce::String& text);
void press (juce::AlertWindow&, const juce::String& buttonText);

/** A step that types text into "Num" and presses "  OK  ". */
ModalDriver::Step enter (const juce::String& text);
ModalDriver::Step cancel();

/** Alerts that are modal now. */
int openAlertWindows();
} // namespace sorvane::test
