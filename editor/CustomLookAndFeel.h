#pragma once

#include <JuceHeader.h>

/** Draws a vertical fader as the knob image with its two shades and no
    track. Holds no state, so one instance serves every fader. */
struct CustomLookAndFeel : public juce::LookAndFeel_V3
{
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;

    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                const juce::Slider::SliderStyle, juce::Slider&) override;
};

// The toggle switches: each shows one frame of its own two-frame strip, the
// upper frame when off and the lower one when on.

struct CustomLookAndFeel_EnableBtn : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

struct CustomLookAndFeel_SideChain : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

struct CustomLookAndFeel_HPEnable : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

struct CustomLookAndFeel_LimitBtn : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

struct CustomLookAndFeel_MSInputBtn : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

/** The new-version badge: a red disc with a white exclamation mark, drawn
    instead of the button's image and the same in every button state. */
struct CustomLookAndFeel_NoticationBtn : public CustomLookAndFeel
{
    void drawImageButton (juce::Graphics&, juce::Image*,
                          int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton&) override;
};
