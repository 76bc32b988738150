#include "SorvaneAudioProcessorEditor.h"
#include "AboutBox.h"

#include "CustomLookAndFeel.h"
#include "DisplayValues.h"
#include "EditorLayout.h"
#include "NumericReadout.h"
#include "ParameterAssignment.h"
#include "SorvaneAudioProcessor.h"
#include "UpdateCheck.h"
#include "ValueEntryDialog.h"
#include "assets/EmbeddedImages.h"

namespace
{
juce::Image artImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image blankButtonImage()
{
    return artImage (EmbeddedImages::blankButtonImage, EmbeddedImages::blankButtonImageSize);
}

juce::Image logoImage()
{
    return artImage (EmbeddedImages::logoImage, EmbeddedImages::logoImageSize);
}

void showParameterError (const juce::String& parameterID)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ParamError",
                                           "paramID : " + parameterID, {}, nullptr, nullptr);
}

template <typename LookAndFeelType>
std::unique_ptr<CustomLookAndFeel> makeLookAndFeel()
{
    return std::make_unique<LookAndFeelType>();
}
} // namespace

//==============================================================================
struct SorvaneAudioProcessorEditor::FaderSlot
{
    sorvane::Fader fader;
    std::unique_ptr<juce::Slider> SorvaneAudioProcessorEditor::*slider;
    juce::ImageButton SorvaneAudioProcessorEditor::*valueButton;
    double SorvaneAudioProcessorEditor::*display;
};

struct SorvaneAudioProcessorEditor::ToggleSlot
{
    sorvane::Control control;
    std::unique_ptr<juce::ToggleButton> SorvaneAudioProcessorEditor::*button;
    std::unique_ptr<CustomLookAndFeel> SorvaneAudioProcessorEditor::*lookAndFeel;
    std::unique_ptr<CustomLookAndFeel> (*createLookAndFeel)();
    const char* strip;
    int stripSize;
    sorvane::layout::Point origin;
};

const std::array<SorvaneAudioProcessorEditor::FaderSlot, 11>& SorvaneAudioProcessorEditor::faderSlots()
{
    using E = SorvaneAudioProcessorEditor;
    using sorvane::Fader;

    // Declared order, which is also the order the timer updates them in.
    static const std::array<FaderSlot, 11> slots { {
        { Fader::input, &E::inputSlider, &E::inputValueButton, &E::inputDisplay },
        { Fader::rms, &E::rmsSlider, &E::rmsValueButton, &E::rmsDisplay },
        { Fader::wide, &E::wideSlider, &E::wideValueButton, &E::wideDisplay },
        { Fader::hp, &E::hpSlider, &E::hpValueButton, &E::hpDisplay },
        { Fader::knee, &E::kneeSlider, &E::kneeValueButton, &E::kneeDisplay },
        { Fader::ratio, &E::ratioSlider, &E::ratioValueButton, &E::ratioDisplay },
        { Fader::threshold, &E::thresholdSlider, &E::thresholdValueButton, &E::thresholdDisplay },
        { Fader::attack, &E::attackSlider, &E::attackValueButton, &E::attackDisplay },
        { Fader::release, &E::releaseSlider, &E::releaseValueButton, &E::releaseDisplay },
        { Fader::output, &E::outputSlider, &E::outputValueButton, &E::outputDisplay },
        { Fader::wet, &E::wetSlider, &E::wetValueButton, &E::wetDisplay },
    } };

    return slots;
}

const std::array<SorvaneAudioProcessorEditor::ToggleSlot, 5>& SorvaneAudioProcessorEditor::toggleSlots()
{
    using E = SorvaneAudioProcessorEditor;
    using sorvane::Control;
    namespace layout = sorvane::layout;

    static const std::array<ToggleSlot, 5> slots { {
        { Control::enable, &E::enableButton, &E::enableLookAndFeel,
          makeLookAndFeel<CustomLookAndFeel_EnableBtn>,
          EmbeddedImages::enableToggleStrip, EmbeddedImages::enableToggleStripSize, layout::enableOrigin },
        { Control::sideChain, &E::sideChainButton, &E::sideChainLookAndFeel,
          makeLookAndFeel<CustomLookAndFeel_SideChain>,
          EmbeddedImages::sideChainToggleStrip, EmbeddedImages::sideChainToggleStripSize, layout::sideChainOrigin },
        { Control::hpEnable, &E::hpEnableButton, &E::hpEnableLookAndFeel,
          makeLookAndFeel<CustomLookAndFeel_HPEnable>,
          EmbeddedImages::hpEnableToggleStrip, EmbeddedImages::hpEnableToggleStripSize, layout::hpEnableOrigin },
        { Control::limit, &E::limitButton, &E::limitLookAndFeel,
          makeLookAndFeel<CustomLookAndFeel_LimitBtn>,
          EmbeddedImages::limitToggleStrip, EmbeddedImages::limitToggleStripSize, layout::limitOrigin },
        { Control::msInput, &E::msInputButton, &E::msInputLookAndFeel,
          makeLookAndFeel<CustomLookAndFeel_MSInputBtn>,
          EmbeddedImages::msInputToggleStrip, EmbeddedImages::msInputToggleStripSize, layout::msInputOrigin },
    } };

    return slots;
}

const SorvaneAudioProcessorEditor::FaderSlot* SorvaneAudioProcessorEditor::faderSlotForScreenIndex (int index)
{
    for (auto& slot : faderSlots())
        if ((int) slot.fader == index)
            return &slot;

    return nullptr;
}

//==============================================================================
SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (SorvaneAudioProcessor& p)
    : SorvaneAudioProcessorEditor (p, juce::SystemStats::getDisplayLanguage())
{
    // The dialogs ask the system afresh at every click.
    dialogLanguage = {};
}

SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (SorvaneAudioProcessor& p, const juce::String& displayLanguage)
    : AudioProcessorEditor (p),
      pluginProcessor (p),
      newVersionAvailable (std::make_shared<std::atomic<bool>> (false)),
      dialogLanguage (displayLanguage)
{
    // The dialogs draw with the framework's default look-and-feel; setting it
    // there reaches every alert the plug-in shows, and stays for later windows.
    const auto typeface = typefaceForDisplayLanguage (displayLanguage);

    if (typeface.isNotEmpty())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);

    const auto blank = blankButtonImage();
    faderLookAndFeel = std::make_unique<CustomLookAndFeel>();

    // Controls are bound by parameter ID, in the processor's order; a
    // parameter this window has no place for is reported, not guessed at.
    const auto parameters = pluginProcessor.getParameters();

    for (auto* parameter : parameters)
    {
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            const ToggleSlot* match = nullptr;

            for (auto& slot : toggleSlots())
                if (toggle->paramID == sorvane::describe (slot.control).id)
                    match = &slot;

            if (match != nullptr)
                buildToggle (*match, *toggle);
            else
                showParameterError (toggle->paramID);
        }

        if (auto* continuous = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            const FaderSlot* match = nullptr;

            for (auto& slot : faderSlots())
                if (continuous->paramID == sorvane::describe (sorvane::controlOf (slot.fader)).id)
                    match = &slot;

            if (match != nullptr)
            {
                buildFader (*match, *continuous);
                setUpImageButton (this->*(match->valueButton), blank);
            }
            else
            {
                showParameterError (continuous->paramID);
            }
        }
    }

    setUpImageButton (peakResetButton, blank);
    updateMeter (0.0);
    setUpImageButton (logoButton, logoImage());

    // The badge's look-and-feel draws it instead of the image; the image is
    // still needed, because an image button without one draws nothing.
    setUpImageButton (notificationButton, logoImage());
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setVisible (false);

    setSize (sorvane::layout::windowWidth, sorvane::layout::windowHeight);
    startTimer (50);
    sorvane::startUpdateCheck (newVersionAvailable);
}

SorvaneAudioProcessorEditor::~SorvaneAudioProcessorEditor()
{
    stopTimer();

    // A host may close the window while the value-entry dialog waits; closing
    // the dialog lets its loop end without coming back to this window.
    if (auto* dialog = openValueEntryDialog.getComponent())
        dialog->exitModalState (0);

    // The look-and-feel objects are members and go before the controls
    // would let go of them; detach every control first.
    for (auto& slot : faderSlots())
        if (auto& slider = this->*(slot.slider))
            slider->setLookAndFeel (nullptr);

    for (auto& slot : toggleSlots())
        if (auto& button = this->*(slot.button))
            button->setLookAndFeel (nullptr);

    notificationButton.setLookAndFeel (nullptr);
}

juce::String SorvaneAudioProcessorEditor::typefaceForDisplayLanguage (const juce::String& displayLanguage)
{
    // Windows' default UI fonts lack CJK glyphs or draw them poorly.
    const auto language = displayLanguage.substring (0, 2);

    if (language == "zh")
        return "Microsoft YaHei UI";

    if (language == "ja")
        return "Meiryo UI";

    return {};
}

void SorvaneAudioProcessorEditor::buildToggle (const ToggleSlot& slot, const juce::AudioProcessorParameter& parameter)
{
    auto& button = this->*(slot.button);

    if (button != nullptr)
        return;

    button = std::make_unique<juce::ToggleButton>();
    button->setName (parameter.getName (100));
    addAndMakeVisible (*button);

    // Lit until the first tick shows the parameter's state.
    button->setToggleState (true, juce::dontSendNotification);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addListener (this);

    auto& ownLookAndFeel = this->*(slot.lookAndFeel);
    ownLookAndFeel = slot.createLookAndFeel();
    button->setLookAndFeel (ownLookAndFeel.get());
}

void SorvaneAudioProcessorEditor::buildFader (const FaderSlot& slot, const juce::AudioProcessorParameter& parameter)
{
    auto& slider = this->*(slot.slider);

    if (slider != nullptr)
        return;

    slider = std::make_unique<juce::Slider>();
    slider->setName (parameter.getName (100));
    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->addListener (this);
    slider->setRange (0.0, 1.0, 0.001);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Half the framework's speed, and no jump to the click: fine moves are
    // what these faders are for.
    slider->setMouseDragSensitivity (500);

    // 0.5 is 0 dB for the two gain faders.
    if (slot.fader == sorvane::Fader::input || slot.fader == sorvane::Fader::output)
        slider->setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);

    slider->setSliderSnapsToMousePosition (false);
    slider->setLookAndFeel (faderLookAndFeel.get());
}

void SorvaneAudioProcessorEditor::setUpImageButton (juce::ImageButton& button, const juce::Image& image)
{
    addAndMakeVisible (button);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setToggleState (true, juce::dontSendNotification);
    button.addListener (this);

    // Alpha threshold 0: the whole rectangle takes clicks, although the
    // readout buttons' image is fully transparent.
    button.setImages (false, false, false,
                      image, 1.0f, juce::Colour (0),
                      image, 1.0f, juce::Colour (0),
                      image, 1.0f, juce::Colour (0),
                      0.0f);
}

//==============================================================================
void SorvaneAudioProcessorEditor::resized()
{
    namespace layout = sorvane::layout;

    // Sizes come from the art, so new art of another size moves the controls
    // with it.
    const auto blank = blankButtonImage();
    const auto logo = logoImage();
    const auto faderCap = artImage (EmbeddedImages::faderCapImage, EmbeddedImages::faderCapImageSize);

    peakResetButton.setBounds (layout::peakResetOrigin.x, layout::peakResetOrigin.y, blank.getWidth(), blank.getHeight());
    logoButton.setBounds (layout::logoOrigin.x, layout::logoOrigin.y, logo.getWidth(), logo.getHeight());

    // Left to right on the panel: the M/S Input window lies left of the
    // meter, the Limit window right of it, the reverse of their slots' order.
    for (const auto toggleIndex : { 0, 1, 2, 4, 3 })
    {
        const auto& slot = toggleSlots()[(size_t) toggleIndex];
        const auto strip = artImage (slot.strip, slot.stripSize);

        if (auto& button = this->*(slot.button))
            button->setBounds (slot.origin.x, slot.origin.y, strip.getWidth(), strip.getHeight() / 2);
    }

    for (int screenIndex = 0; screenIndex < sorvane::numFaders; ++screenIndex)
    {
        const auto& slot = *faderSlotForScreenIndex (screenIndex);
        auto& slider = this->*(slot.slider);

        if (slider == nullptr)
            continue;

        slider->setBounds (layout::faderX[screenIndex], layout::faderY, faderCap.getWidth(), layout::faderHeight);
        (this->*(slot.valueButton)).setBounds (layout::valueButtonX[screenIndex], layout::valueButtonY,
                                               layout::valueButtonWidth, layout::valueButtonHeight);
    }

    const auto& badge = layout::notificationBounds;
    notificationButton.setBounds (badge.x, badge.y, badge.width, badge.height);
}

void SorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    namespace layout = sorvane::layout;

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto background = artImage (EmbeddedImages::backgroundImage, EmbeddedImages::backgroundImageSize);
    g.drawImage (background, 0, 0, layout::windowWidth, layout::windowHeight,
                 0, 0, background.getWidth(), background.getHeight());

    // Lit segments are whole bars from the left of the strip; the unlit bars
    // are part of the background.
    const auto meter = artImage (EmbeddedImages::meterStripImage, EmbeddedImages::meterStripImageSize);
    const auto litWidth = meter.getWidth() / layout::meterSegmentCount * meterSegments;
    g.drawImage (meter, layout::meterOrigin.x, layout::meterOrigin.y, litWidth, meter.getHeight(),
                 0, 0, litWidth, meter.getHeight());

    for (int screenIndex = 0; screenIndex < sorvane::numFaders; ++screenIndex)
    {
        const auto& field = layout::faderReadouts[screenIndex];
        const auto& slot = *faderSlotForScreenIndex (screenIndex);
        const auto asInteger = sorvane::describe (sorvane::controlOf (slot.fader)).readout == sorvane::ReadoutForm::whole;
        drawNumericReadout (g, field.x, field.y, asInteger, field.maxChars, this->*(slot.display));
    }

    const auto& peak = layout::peakHoldReadout;
    drawNumericReadout (g, peak.x, peak.y, peak.asInteger, peak.maxChars, peakHoldDb);
}

void SorvaneAudioProcessorEditor::drawNumericReadout (juce::Graphics& g, int x, int y, bool asInteger, int maxChars, double value)
{
    sorvane::readout::draw (g, x, y, asInteger, maxChars, value);
}

void SorvaneAudioProcessorEditor::drawReadoutGlyph (juce::Graphics& g, int x, int y, char c)
{
    sorvane::readout::drawGlyph (g, x, y, c);
}

//==============================================================================
void SorvaneAudioProcessorEditor::timerCallback()
{
    for (auto& slot : toggleSlots())
    {
        auto& button = this->*(slot.button);
        auto* parameter = pluginProcessor.toggleParameter (slot.control);

        if (button != nullptr && parameter != nullptr)
            button->setToggleState (parameter->get(), juce::dontSendNotification);
    }

    for (auto& slot : faderSlots())
    {
        auto* parameter = pluginProcessor.continuousParameter (sorvane::controlOf (slot.fader));

        if (parameter == nullptr)
            continue;

        const auto value = parameter->get();

        if (auto& slider = this->*(slot.slider))
            slider->setValue (sorvane::faderPositionForValue (slot.fader, value), juce::dontSendNotification);

        this->*(slot.display) = sorvane::displayValueFor (slot.fader, value);
    }

    updateMeter (pluginProcessor.gainReductionDb.load());

    // A hidden or minimised window keeps its state current but draws
    // nothing; the badge waits until someone can see it appear.
    if (isShowing())
    {
        notificationButton.setVisible (newVersionAvailable->load());
        repaint();
    }
}

void SorvaneAudioProcessorEditor::updateMeter (double gainReductionDb)
{
    meterSegments = sorvane::meterSegmentsFor (gainReductionDb);
    peakHoldDb = sorvane::peakHoldAfter (peakHoldDb, gainReductionDb);
}

//==============================================================================
namespace
{
/** The parameter whose display name is the control's name: the first in
    the processor's order, of whichever kind it is. */
juce::AudioProcessorParameter* parameterNamedAfter (const juce::AudioProcessor& processor, const juce::Component* control)
{
    if (control == nullptr)
        return nullptr;

    const auto name = control->getName();

    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace

juce::AudioParameterFloat* SorvaneAudioProcessorEditor::findFloatParameter (const juce::Component* control) const
{
    return dynamic_cast<juce::AudioParameterFloat*> (parameterNamedAfter (pluginProcessor, control));
}

juce::AudioParameterBool* SorvaneAudioProcessorEditor::findBoolParameter (const juce::Component* control) const
{
    return dynamic_cast<juce::AudioParameterBool*> (parameterNamedAfter (pluginProcessor, control));
}

const SorvaneAudioProcessorEditor::FaderSlot* SorvaneAudioProcessorEditor::slotOf (const juce::Slider* slider) const
{
    if (slider != nullptr)
        for (auto& slot : faderSlots())
            if ((this->*(slot.slider)).get() == slider)
                return &slot;

    return nullptr;
}

void SorvaneAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = findFloatParameter (slider);
    const auto* slot = slotOf (slider);

    if (parameter == nullptr || slot == nullptr)
        return;

    const auto value = sorvane::valueForFaderPosition (slot->fader, slider->getValue());
    sorvane::assignFloat (*parameter, (float) value);
}

void SorvaneAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    // One gesture per drag, so that the host records the moves in between as
    // one edit.
    if (auto* parameter = findFloatParameter (slider); parameter != nullptr && slotOf (slider) != nullptr)
        parameter->beginChangeGesture();
}

void SorvaneAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = findFloatParameter (slider); parameter != nullptr && slotOf (slider) != nullptr)
        parameter->endChangeGesture();
}

void SorvaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The dialogs run modal loops in which the host may close this window:
    // nothing may touch the editor after they return.
    if (button == &peakResetButton)
    {
        peakHoldDb = 0.0;
        return;
    }

    if (button == &logoButton || button == &notificationButton)
    {
        showAboutBox();
        return;
    }

    for (auto& slot : faderSlots())
    {
        if (button == &(this->*(slot.valueButton)))
        {
            showValueEntryDialog ((int) slot.fader);
            return;
        }
    }

    auto* parameter = findBoolParameter (button);

    if (parameter == nullptr)
        return;

    bool isOwnToggle = false;

    for (auto& slot : toggleSlots())
        isOwnToggle = isOwnToggle || (this->*(slot.button)).get() == button;

    if (! isOwnToggle)
        return;

    // The button has already flipped itself; the gesture frames the change
    // even when the parameter held that state already.
    const auto state = button->getToggleState();
    parameter->beginChangeGesture();
    sorvane::assignBool (*parameter, state);
    parameter->endChangeGesture();
}

void SorvaneAudioProcessorEditor::showValueEntryDialog (int index)
{
    namespace entry = sorvane::valueentry;

    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> stillOpen (this);

    if (faderSlotForScreenIndex (index) == nullptr)
        return;

    valueEntryIndex = index;

    for (;;)
    {
        const auto& slot = *faderSlotForScreenIndex (valueEntryIndex);

        const auto control = sorvane::controlOf (slot.fader);

        if (pluginProcessor.continuousParameter (control) == nullptr)
            return;

        const auto text = entry::run (valueEntryIndex, entry::prefilledText (valueEntryIndex, this->*(slot.display)),
                                      openValueEntryDialog);

        // The host may have closed the window while the dialog waited; then
        // this editor is gone and the entry goes with it.
        if (stillOpen == nullptr)
            return;

        if (! text.has_value())
            return;

        if (entry::isRefused (*text))
        {
            // Asked again, pre-filled from the readout rather than with the
            // refused text.
            entry::showRefusedMessage();
            continue;
        }

        if (auto* parameter = pluginProcessor.continuousParameter (control))
            sorvane::assignFloat (*parameter, entry::normalisedValueFor (valueEntryIndex, *text));

        return;
    }
}

void SorvaneAudioProcessorEditor::showAboutBox()
{
    // Everything the dialogs need is copied in: the host may close this
    // window while they run.
    const auto language = dialogLanguage.isNotEmpty() ? dialogLanguage : juce::SystemStats::getDisplayLanguage();
    sorvane::showAboutBox (newVersionAvailable->load(), language);
}
