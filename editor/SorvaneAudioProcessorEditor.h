#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <memory>

class SorvaneAudioProcessor;
struct CustomLookAndFeel;
struct CustomLookAndFeel_NoticationBtn;

/** The plug-in window: a fixed 1045 x 410 bitmap face with eleven faders,
    five toggle switches, the gain-reduction meter and twelve readouts, all
    following the processor through a 50 ms timer. */
class SorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer,
                                    public juce::Button::Listener
{
public:
    /** Builds the window for the system's display language. */
    explicit SorvaneAudioProcessorEditor (SorvaneAudioProcessor&);

    /** Builds the window as if the system's display language were
        displayLanguage (a code such as "ja-JP"), which picks the typeface of
        the dialogs. */
    SorvaneAudioProcessorEditor (SorvaneAudioProcessor&, const juce::String& displayLanguage);

    ~SorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void timerCallback() override;

    void buttonClicked (juce::Button*) override;

    /** Draws one readout from the digit art; see sorvane::readout. */
    static void drawNumericReadout (juce::Graphics&, int x, int y, bool asInteger, int maxChars, double value);
    static void drawReadoutGlyph (juce::Graphics&, int x, int y, char c);

    /** The sans-serif typeface the dialogs need for a display language, or an
        empty string when the framework's default serves it. */
    static juce::String typefaceForDisplayLanguage (const juce::String& displayLanguage);

protected:
    void updateMeter (double gainReductionDb);

    juce::AudioParameterFloat* findFloatParameter (const juce::Component*) const;
    juce::AudioParameterBool* findBoolParameter (const juce::Component*) const;

    /** Runs the value-entry dialog for the fader at screen position index
        (0 to 10) and returns once it is closed. */
    void showValueEntryDialog (int index);

    SorvaneAudioProcessor& pluginProcessor;

    std::unique_ptr<juce::Slider> inputSlider;
    std::unique_ptr<juce::Slider> rmsSlider;
    std::unique_ptr<juce::Slider> wideSlider;
    std::unique_ptr<juce::Slider> hpSlider;
    std::unique_ptr<juce::Slider> kneeSlider;
    std::unique_ptr<juce::Slider> ratioSlider;
    std::unique_ptr<juce::Slider> thresholdSlider;
    std::unique_ptr<juce::Slider> attackSlider;
    std::unique_ptr<juce::Slider> releaseSlider;
    std::unique_ptr<juce::Slider> outputSlider;
    std::unique_ptr<juce::Slider> wetSlider;

    int meterSegments = 0;
    double peakHoldDb = 0.0;

    double inputDisplay = 0.0;
    double rmsDisplay = 0.0;
    double wideDisplay = 0.0;
    double hpDisplay = 0.0;
    double kneeDisplay = 0.0;
    double ratioDisplay = 0.0;
    double thresholdDisplay = 0.0;
    double attackDisplay = 0.0;
    double releaseDisplay = 0.0;
    double outputDisplay = 0.0;
    double wetDisplay = 0.0;

    std::unique_ptr<juce::ToggleButton> enableButton;
    std::unique_ptr<juce::ToggleButton> sideChainButton;
    std::unique_ptr<juce::ToggleButton> hpEnableButton;
    std::unique_ptr<juce::ToggleButton> limitButton;
    std::unique_ptr<juce::ToggleButton> msInputButton;

    juce::ImageButton logoButton;
    juce::ImageButton peakResetButton;
    juce::ImageButton notificationButton;

    /** Written by the update check's worker thread, which holds it only
        weakly: a late answer after the window closed goes nowhere. */
    std::shared_ptr<std::atomic<bool>> newVersionAvailable;

    juce::ImageButton inputValueButton;
    juce::ImageButton rmsValueButton;
    juce::ImageButton wideValueButton;
    juce::ImageButton hpValueButton;
    juce::ImageButton kneeValueButton;
    juce::ImageButton ratioValueButton;
    juce::ImageButton thresholdValueButton;
    juce::ImageButton attackValueButton;
    juce::ImageButton releaseValueButton;
    juce::ImageButton outputValueButton;
    juce::ImageButton wetValueButton;

    int valueEntryIndex = -1;

private:
    struct FaderSlot;
    struct ToggleSlot;
    static const std::array<FaderSlot, 11>& faderSlots();
    static const std::array<ToggleSlot, 5>& toggleSlots();
    static const FaderSlot* faderSlotForScreenIndex (int index);
    const FaderSlot* slotOf (const juce::Slider*) const;

    void buildToggle (const ToggleSlot&, const juce::AudioProcessorParameter&);
    void buildFader (const FaderSlot&, const juce::AudioProcessorParameter&);
    void setUpImageButton (juce::ImageButton&, const juce::Image&);
    void showAboutBox();

    // A language fixed when the window was built for a given one (tests);
    // empty in the product, where each click asks the system.
    juce::String dialogLanguage;

    // Released only after every control that draws with them has been
    // detached from them (see the destructor).
    std::unique_ptr<CustomLookAndFeel> faderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel> enableLookAndFeel;
    std::unique_ptr<CustomLookAndFeel> sideChainLookAndFeel;
    std::unique_ptr<CustomLookAndFeel> hpEnableLookAndFeel;
    std::unique_ptr<CustomLookAndFeel> limitLookAndFeel;
    std::unique_ptr<CustomLookAndFeel> msInputLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationLookAndFeel;

    /** The value-entry dialog while its modal loop runs, so that a host
        closing the window can close the dialog too. */
    juce::Component::SafePointer<juce::AlertWindow> openValueEntryDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessorEditor)
};
