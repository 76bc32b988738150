#include "CustomLookAndFeel.h"

#include "assets/EmbeddedImages.h"

namespace
{
juce::Image cachedImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

void drawWhole (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    g.drawImage (image, x, y, w, h, 0, 0, w, h);
}

void drawToggleFrame (juce::Graphics& g, const char* stripData, int stripSize, bool ticked)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto strip = cachedImage (stripData, stripSize);
    const auto w = strip.getWidth();
    const auto frameHeight = strip.getHeight() / 2;

    // The frame always sits at the button's corner: the framework's tick-box
    // rectangle is laid out for a text label these switches do not have.
    g.drawImage (strip, 0, 0, w, frameHeight, 0, ticked ? frameHeight : 0, w, frameHeight);
}
} // namespace

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The slot is part of the window's background; only a colour someone set
    // on the slider itself is painted behind the knob (fillAll keeps the
    // context's own colour and opacity).
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CustomLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto radius = getSliderThumbRadius (slider);

    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos,
                                                     minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto cap = cachedImage (EmbeddedImages::faderCapImage, EmbeddedImages::faderCapImageSize);
    const auto topShade = cachedImage (EmbeddedImages::faderTopShadeImage, EmbeddedImages::faderTopShadeImageSize);
    const auto bottomShade = cachedImage (EmbeddedImages::faderBottomShadeImage, EmbeddedImages::faderBottomShadeImageSize);

    // The framework insets the travel by the thumb radius at both ends, so
    // this is the knob's place along the slot: 0 at the top, 1 at the bottom.
    // The slider's own height is used, not the height argument, which the
    // framework has already shrunk by that inset.
    const auto sliderHeight = slider.getHeight();
    const float pos = (sliderPos - (float) radius) / (float) (sliderHeight - 2 * radius);

    // The knob's top edge travels from 10 px below the fader's top to 70 px
    // above its bottom, which keeps the cap's index groove over the slot.
    const int capY = (int) ((float) (sliderHeight - 80) * pos + 10.0f);

    drawWhole (g, cap, 0, capY);

    // Each shade darkens where the slot runs into the cap; at the ends of the
    // travel there is no slot beyond the cap, so the shade fades out over the
    // last tenth instead of vanishing with a jump.
    g.setOpacity (1.0f);

    if ((double) pos <= 0.1)
    {
        const double ramp = (double) (10.0f * pos);
        g.setOpacity ((float) (ramp * ramp));
    }

    drawWhole (g, topShade, 0, capY);

    g.setOpacity (1.0f);

    if ((double) pos >= 0.9)
    {
        const double ramp = (double) (float) (1.0 - 10.0 * ((double) pos - 0.9));
        g.setOpacity ((float) (ramp * ramp));
    }

    drawWhole (g, bottomShade, 0, capY);
}

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                               bool ticked, bool, bool, bool)
{
    drawToggleFrame (g, EmbeddedImages::enableToggleStrip, EmbeddedImages::enableToggleStripSize, ticked);
}

void CustomLookAndFeel_SideChain::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                               bool ticked, bool, bool, bool)
{
    drawToggleFrame (g, EmbeddedImages::sideChainToggleStrip, EmbeddedImages::sideChainToggleStripSize, ticked);
}

void CustomLookAndFeel_HPEnable::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                              bool ticked, bool, bool, bool)
{
    drawToggleFrame (g, EmbeddedImages::hpEnableToggleStrip, EmbeddedImages::hpEnableToggleStripSize, ticked);
}

void CustomLookAndFeel_LimitBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                              bool ticked, bool, bool, bool)
{
    drawToggleFrame (g, EmbeddedImages::limitToggleStrip, EmbeddedImages::limitToggleStripSize, ticked);
}

void CustomLookAndFeel_MSInputBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                                bool ticked, bool, bool, bool)
{
    drawToggleFrame (g, EmbeddedImages::msInputToggleStrip, EmbeddedImages::msInputToggleStripSize, ticked);
}

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Fixed 24 x 24 art in the button's own space: the badge must look the
    // same whatever image, size or state the button has.
    g.setColour (juce::Colour (0xFFFF0000));
    g.fillEllipse (0.0f, 0.0f, 24.0f, 24.0f);

    juce::Path exclamationMark;
    exclamationMark.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    exclamationMark.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillPath (exclamationMark);
}
