// The look-and-feel family, checked on rendered pixels: where the fader knob
// lands and how strongly its shades are drawn, which frame of its strip a
// toggle shows, and the badge's disc and exclamation mark.

#include "CustomLookAndFeel.h"
#include "EditorTestSupport.h"
#include "assets/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace sorvane::test;

namespace
{
// The fader's size in pixels. With a thumb radius of 9, the travel runs from row 9 to row 280,
// which is 289 - 2 * 9 = 271 pixels. The tests expect the knob's top-left row to be 209 * pos + 10
// for a travel fraction pos.
constexpr int faderWidth = 78;
constexpr int faderHeight = 289;
constexpr int thumbRadius = 9; // the framework's min (7, W / 2, H / 2) + 2

// Fresh images of the knob's three layers, taken from the embedded art. expectedKnob and the tests
// composite them in the order cap, top shade, bottom shade.
juce::Image cap() { return art (EmbeddedImages::faderCapImage, EmbeddedImages::faderCapImageSize); }
juce::Image topShade() { return art (EmbeddedImages::faderTopShadeImage, EmbeddedImages::faderTopShadeImageSize); }
juce::Image bottomShade() { return art (EmbeddedImages::faderBottomShadeImage, EmbeddedImages::faderBottomShadeImageSize); }

/** The knob as it should look: the cap, then each shade at its opacity, all
    with their top-left corner at (0, y). */
juce::Image expectedKnob (int y, float topOpacity, float bottomOpacity)
{
    // The image is rendered at the full fader size, so it can be compared pixel for pixel with a
    // painted slider of the same bounds. Anything outside the three layers must therefore be
    // transparent.
    return render (faderWidth, faderHeight, [&] (juce::Graphics& g)
    {
        g.drawImageAt (cap(), 0, y);
        // The cap is drawn before any setOpacity, so it is always at full opacity. Each setOpacity
        // applies to the draw that follows it and is replaced for the next shade.
        g.setOpacity (topOpacity);
        g.drawImageAt (topShade(), 0, y);
        g.setOpacity (bottomOpacity);
        g.drawImageAt (bottomShade(), 0, y);
    });
}

// A vertical slider with no text box, drawn by CustomLookAndFeel at the fader's size. The
// look-and-feel is declared first, so the slider is destroyed before it.
struct Fader
{
    CustomLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };

    Fader()
    {
        // A 0-to-1 range with a fine step, so the tested values 0, 0.5 and 1 are held exactly.
        slider.setRange (0.0, 1.0, 0.001);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setBounds (0, 0, faderWidth, faderHeight);
    }

    // Detaches the look-and-feel, so the slider no longer refers to it when the members are
    // destroyed.
    ~Fader() { slider.setLookAndFeel (nullptr); }

    // Sets the value without notifying listeners, then paints the whole component. The result
    // therefore includes any background or track, not just the knob.
    juce::Image paintAt (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        return render (faderWidth, faderHeight, [this] (juce::Graphics& g) { slider.paintEntireComponent (g, false); });
    }

    /** The knob drawn directly for a thumb position along the travel. */
    juce::Image drawAtTravel (float pos)
    {
        // Converts a travel fraction to the pixel position the look-and-feel receives. pos 0 gives
        // 9, pos 1 gives 280 and pos 0.5 gives 9 + 135.5 = 144.5.
        const float sliderPos = (float) thumbRadius + pos * (float) (faderHeight - 2 * thumbRadius);
        return render (faderWidth, faderHeight, [&] (juce::Graphics& g)
        {
            // Calls drawLinearSlider directly with the travel's bounds and end positions. This
            // skips the slider's own value-to-position mapping, so fractional positions such as
            // 0.025 can be tested.
            lookAndFeel.drawLinearSlider (g, 0, thumbRadius, faderWidth, faderHeight - 2 * thumbRadius, sliderPos,
                                          (float) thumbRadius, (float) (faderHeight - thumbRadius),
                                          juce::Slider::LinearVertical, slider);
        });
    }
};
} // namespace

// For a 78 x 289 fader: min (7, 39, 144) + 2 = 9.
TEST (FaderKnob, ThumbRadiusIsTheFrameworksForA78By289Fader)
{
    Fader fader;
    EXPECT_EQ (fader.lookAndFeel.getSliderThumbRadius (fader.slider), thumbRadius);
}

// One value case: the slider value, the knob's expected top row and the expected opacity of each
// shade.
struct KnobAtValue
{
    double value;
    int y;
    float topOpacity;
    float bottomOpacity;
};

class FaderKnobAtValue : public ::testing::TestWithParam<KnobAtValue>
{
};

// Compares the whole painted slider against the knob alone, so a stray track or background pixel
// fails the test as well.
TEST_P (FaderKnobAtValue, SitsAtItsPlaceWithItsShades)
{
    Fader fader;
    const auto& c = GetParam();
    EXPECT_SAME_PIXELS (fader.paintAt (c.value), expectedKnob (c.y, c.topOpacity, c.bottomOpacity));
}

// Value 1 is the top of the travel (pos 0), value 0 the bottom (pos 1);
// 209 * 0.5 + 10 = 114.5 is truncated, not rounded.
INSTANTIATE_TEST_SUITE_P (Values, FaderKnobAtValue,
                          ::testing::Values (KnobAtValue { 1.0, 10, 0.0f, 1.0f },
                                             KnobAtValue { 0.5, 114, 1.0f, 1.0f },
                                             KnobAtValue { 0.0, 219, 1.0f, 0.0f }));

// One travel case: the fraction along the travel and the two shade opacities. The test computes
// the row itself.
struct KnobAtTravel
{
    float pos;
    float topOpacity;
    float bottomOpacity;
};

class FaderShades : public ::testing::TestWithParam<KnobAtTravel>
{
};

TEST_P (FaderShades, FadeOverTheLastTenthAtEachEnd)
{
    Fader fader;
    const auto& c = GetParam();
    // Same row mapping as the value cases. pos 0.05 gives (int) 20.45 = 20, and pos 0.95 gives
    // (int) 208.55 = 208.
    const int y = (int) (209.0f * c.pos + 10.0f);
    EXPECT_SAME_PIXELS (fader.drawAtTravel (c.pos), expectedKnob (y, c.topOpacity, c.bottomOpacity));
}

// The expected opacities are the square of how far into the end tenth the knob is. 0.05 is halfway
// into the top tenth, so 0.5 * 0.5 = 0.25. At 0.1 and 0.9 the knob has left the tenths, so both
// shades are full.
INSTANTIATE_TEST_SUITE_P (Travel, FaderShades,
                          ::testing::Values (KnobAtTravel { 0.05f, 0.25f, 1.0f },
                                             KnobAtTravel { 0.5f, 1.0f, 1.0f },
                                             KnobAtTravel { 0.95f, 1.0f, 0.25f },
                                             KnobAtTravel { 0.1f, 1.0f, 1.0f },
                                             KnobAtTravel { 0.9f, 1.0f, 1.0f }));

// 0.025 is a quarter of the top tenth, so 0.25 * 0.25 = 0.0625. The row is (int) 15.225 = 15.
TEST (FaderShades, AQuarterOfTheWayIntoTheTopTenthDrawsTheTopShadeAtASixteenth)
{
    Fader fader;
    const auto drawn = fader.drawAtTravel (0.025f);
    const int y = (int) (209.0f * 0.025f + 10.0f);
    EXPECT_SAME_PIXELS (drawn, expectedKnob (y, 0.0625f, 1.0f));

    // A second witness that the shade is faint rather than absent or full:
    // at its darkest pixel the result lies strictly between the two.
    const auto shade = topShade();
    // Starts at (0, 0). The strict comparison keeps the first pixel of the highest alpha, scanning
    // row by row.
    juce::Point<int> darkest;

    for (int row = 0; row < shade.getHeight(); ++row)
        for (int x = 0; x < shade.getWidth(); ++x)
            if (shade.getPixelAt (x, row).getAlpha() > shade.getPixelAt (darkest.x, darkest.y).getAlpha())
                darkest = { x, row };

    // Requires a clearly visible darkest pixel. A sixteenth of an alpha above 100 still changes
    // the blend, so neither inequality below could pass by accident.
    ASSERT_GT (shade.getPixelAt (darkest.x, darkest.y).getAlpha(), 100);
    // The shade is drawn with its top-left at (0, y), so its pixel moves down by y rows.
    const auto at = darkest.translated (0, y);
    EXPECT_NE (drawn.getPixelAt (at.x, at.y), expectedKnob (y, 0.0f, 1.0f).getPixelAt (at.x, at.y));
    EXPECT_NE (drawn.getPixelAt (at.x, at.y), expectedKnob (y, 1.0f, 1.0f).getPixelAt (at.x, at.y));
}

// At value 0.5 the knob's top is row 114. Rows 0, 5 and 113 lie above the knob and rows 169 and
// 288 lie below it, and every column in those rows must be fully transparent.
TEST (FaderKnob, DrawsNoTrackOutsideTheKnob)
{
    Fader fader;
    const auto image = fader.paintAt (0.5);

    for (int y : { 0, 5, 113, 114 + 55, 288 })
        for (int x = 0; x < faderWidth; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
}

// With a background colour set on the slider, the whole component is filled first. The knob is
// then drawn at row 114 with both shades fully opaque, as the 0.5 value case expects.
TEST (FaderKnob, FillsBehindTheKnobOnlyWithAColourSetOnTheSliderItself)
{
    Fader fader;
    fader.slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff204080));
    const auto image = fader.paintAt (0.5);

    const auto expected = render (faderWidth, faderHeight, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff204080));
        g.drawImageAt (cap(), 0, 114);
        g.drawImageAt (topShade(), 0, 114);
        g.drawImageAt (bottomShade(), 0, 114);
    });

    EXPECT_SAME_PIXELS (image, expected);
}

// For any style other than LinearVertical, the custom look-and-feel must match a reference that
// draws only LookAndFeel_V2's thumb.
TEST (FaderKnob, OtherLinearStylesGetTheFrameworksThumbAndNoTrack)
{
    // What the other styles should look like: the framework's thumb alone.
    struct FrameworkThumbOnly : juce::LookAndFeel_V3
    {
        void drawLinearSlider (juce::Graphics& g, int x, int y, int w, int h, float pos, float minPos, float maxPos,
                               const juce::Slider::SliderStyle style, juce::Slider& s) override
        {
            juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, w, h, pos, minPos, maxPos, style, s);
        }
    };

    // One single-value horizontal style and one two-value vertical style.
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::TwoValueVertical })
    {
        // Both look-and-feels are declared before paintWith creates its slider, so they outlive
        // it.
        CustomLookAndFeel custom;
        FrameworkThumbOnly reference;

        // Builds a 200 x 60 slider, paints it and detaches the look-and-feel before returning.
        // This is the same procedure for both look-and-feels, so only the drawing code differs.
        auto paintWith = [style] (juce::LookAndFeel& lookAndFeel)
        {
            juce::Slider slider (style, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&lookAndFeel);
            slider.setBounds (0, 0, 200, 60);

            // Two-value sliders take a min/max pair. The others take a single value.
            if (slider.isTwoValue())
                slider.setMinAndMaxValues (0.2, 0.7);
            else
                slider.setValue (0.3);

            auto image = render (200, 60, [&] (juce::Graphics& g) { slider.paintEntireComponent (g, false); });
            slider.setLookAndFeel (nullptr);
            return image;
        };

        EXPECT_SAME_PIXELS (paintWith (custom), paintWith (reference));
    }
}

//==============================================================================
struct ToggleCase
{
    // Printed name of the case, also used as the instance name. make builds a fresh look-and-feel,
    // strip is the two-frame art, and width and frameHeight are the size of one frame.
    const char* name;
    std::function<std::unique_ptr<juce::LookAndFeel>()> make;
    const char* strip;
    int stripSize;
    int width;
    int frameHeight;
};

// Makes gtest print the case by its name instead of its raw bytes.
void PrintTo (const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleFrame : public ::testing::TestWithParam<ToggleCase>
{
protected:
    // A width or height of 0 means the size of one frame. prepare runs after size and toggle state
    // are set and before rendering, so it can override either.
    juce::Image paint (bool on, const std::function<void (juce::ToggleButton&)>& prepare = {},
                       int width = 0, int height = 0)
    {
        const auto& c = GetParam();
        auto lookAndFeel = c.make();
        juce::ToggleButton button;
        button.setLookAndFeel (lookAndFeel.get());
        button.setSize (width > 0 ? width : c.width, height > 0 ? height : c.frameHeight);
        button.setToggleState (on, juce::dontSendNotification);

        if (prepare)
            prepare (button);

        auto image = render (button.getWidth(), button.getHeight(),
                             [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
        button.setLookAndFeel (nullptr);
        return image;
    }

    // Also checks the art itself: one frame wide and two frames high. The off frame starts at row
    // 0 and the on frame starts at row frameHeight.
    juce::Image frame (bool on)
    {
        const auto& c = GetParam();
        const auto strip = art (c.strip, c.stripSize);
        EXPECT_EQ (strip.getWidth(), c.width);
        EXPECT_EQ (strip.getHeight() / 2, c.frameHeight);

        // The strips are opaque: drawn 1:1 on a clear image, the frame's
        // pixels come out unchanged.
        return strip.getClippedImage ({ 0, on ? c.frameHeight : 0, c.width, c.frameHeight })
                   .convertedToFormat (juce::Image::ARGB);
    }
};

TEST_P (ToggleFrame, OffShowsTheUpperFrame)
{
    EXPECT_SAME_PIXELS (paint (false), frame (false));
}

TEST_P (ToggleFrame, OnShowsTheLowerFrame)
{
    EXPECT_SAME_PIXELS (paint (true), frame (true));
}

// The disabled state goes through a painted button. Highlighted and down are passed straight to
// drawToggleButton, so all four combinations are covered without simulating the mouse.
TEST_P (ToggleFrame, LooksTheSameDisabledHoveredAndPressed)
{
    for (bool on : { false, true })
    {
        EXPECT_SAME_PIXELS (paint (on, [] (juce::ToggleButton& b) { b.setEnabled (false); }), frame (on));

        for (bool highlighted : { false, true })
            for (bool down : { false, true })
            {
                const auto& c = GetParam();
                auto lookAndFeel = c.make();
                juce::ToggleButton button;
                button.setSize (c.width, c.frameHeight);
                button.setToggleState (on, juce::dontSendNotification);
                const auto image = render (c.width, c.frameHeight, [&] (juce::Graphics& g)
                {
                    lookAndFeel->drawToggleButton (g, button, highlighted, down);
                });
                EXPECT_SAME_PIXELS (image, frame (on));
            }
    }
}

// The button is 30 px wider and 20 px taller than the frame. The frame must fill the top-left
// corner and every other pixel must stay transparent.
TEST_P (ToggleFrame, SitsAtTheTopLeftOfALargerButton)
{
    const auto& c = GetParam();
    const auto image = paint (true, {}, c.width + 30, c.frameHeight + 20);

    EXPECT_SAME_PIXELS (image.getClippedImage ({ 0, 0, c.width, c.frameHeight }).createCopy(), frame (true));

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (x >= c.width || y >= c.frameHeight)
            {
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
            }
        }
}

// Returns a factory that makes a new T on each call, so every paint gets its own look-and-feel.
template <typename T>
std::function<std::unique_ptr<juce::LookAndFeel>()> maker()
{
    return [] { return std::make_unique<T>(); };
}

// Five toggle classes. EnableBtn frames are 44 x 44, LimitBtn frames are 86 x 32, and the rest are
// 86 x 44.
INSTANTIATE_TEST_SUITE_P (
    Classes, ToggleFrame,
    ::testing::Values (
        ToggleCase { "EnableBtn", maker<CustomLookAndFeel_EnableBtn>(), EmbeddedImages::enableToggleStrip,
                     EmbeddedImages::enableToggleStripSize, 44, 44 },
        ToggleCase { "SideChain", maker<CustomLookAndFeel_SideChain>(), EmbeddedImages::sideChainToggleStrip,
                     EmbeddedImages::sideChainToggleStripSize, 86, 44 },
        ToggleCase { "HPEnable", maker<CustomLookAndFeel_HPEnable>(), EmbeddedImages::hpEnableToggleStrip,
                     EmbeddedImages::hpEnableToggleStripSize, 86, 44 },
        ToggleCase { "LimitBtn", maker<CustomLookAndFeel_LimitBtn>(), EmbeddedImages::limitToggleStrip,
                     EmbeddedImages::limitToggleStripSize, 86, 32 },
        ToggleCase { "MSInputBtn", maker<CustomLookAndFeel_MSInputBtn>(), EmbeddedImages::msInputToggleStrip,
                     EmbeddedImages::msInputToggleStripSize, 86, 44 }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
namespace
{
// Opaque ARGB values that the badge pixels are compared against exactly.
constexpr juce::uint32 red = 0xffff0000;
constexpr juce::uint32 white = 0xffffffff;

// A 24 x 24 image button showing the logo in its normal, over and down states at full opacity with
// no overlay colour. prepare runs after sizing and before painting.
juce::Image paintBadge (const std::function<void (juce::ImageButton&)>& prepare = {})
{
    CustomLookAndFeel_NoticationBtn lookAndFeel;
    juce::ImageButton button;
    const auto logo = art (EmbeddedImages::logoImage, EmbeddedImages::logoImageSize);
    button.setImages (false, false, false, logo, 1.0f, {}, logo, 1.0f, {}, logo, 1.0f, {});
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (24, 24);

    if (prepare)
        prepare (button);

    auto image = render (24, 24, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
    button.setLookAndFeel (nullptr);
    return image;
}

// Half-open bounds: rx and ry are inside, while rx + rw and ry + rh are outside.
bool inRect (int x, int y, int rx, int ry, int rw, int rh)
{
    return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}
} // namespace

// The bar covers columns 10 to 13 and rows 4 to 13, and the dot covers columns 10 to 13 and rows
// 17 to 20. Pixel centres closer than 11 to the centre (12, 12) must be red, and those farther
// than 12.8 must be transparent. The band in between is not checked.
TEST (Badge, IsARedDiscWithAWhiteExclamationMark)
{
    const auto badge = paintBadge();

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const auto argb = badge.getPixelAt (x, y).getARGB();
            const bool bar = inRect (x, y, 10, 4, 4, 10);
            const bool dot = inRect (x, y, 10, 17, 4, 4);
            // Measured from the pixel's centre. For the corner (0, 0), hypot (-11.5, -11.5) is
            // about 16.3, so that pixel must be transparent.
            const double distance = std::hypot (x + 0.5 - 12.0, y + 0.5 - 12.0);

            if (bar || dot)
            {
                EXPECT_EQ (argb, white) << "mark at " << x << ", " << y;
            }
            else if (distance < 11.0)
            {
                EXPECT_EQ (argb, red) << "disc at " << x << ", " << y;
            }
            else if (distance > 12.8)
            {
                EXPECT_EQ (badge.getPixelAt (x, y).getAlpha(), 0) << "outside at " << x << ", " << y;
            }
        }

    // The gap between bar and dot is red: rows 14 to 16.
    EXPECT_EQ (badge.getPixelAt (12, 15).getARGB(), red);
}

// Hover, down and toggled states must all match the idle badge.
TEST (Badge, LooksTheSameInEveryButtonStateAndSize)
{
    const auto idle = paintBadge();

    EXPECT_SAME_PIXELS (paintBadge ([] (juce::ImageButton& b) { b.setState (juce::Button::buttonOver); }), idle);
    EXPECT_SAME_PIXELS (paintBadge ([] (juce::ImageButton& b) { b.setState (juce::Button::buttonDown); }), idle);
    EXPECT_SAME_PIXELS (paintBadge ([] (juce::ImageButton& b) { b.setToggleState (true, juce::dontSendNotification); }), idle);

    CustomLookAndFeel_NoticationBtn lookAndFeel;
    juce::ImageButton button;
    auto logo = art (EmbeddedImages::logoImage, EmbeddedImages::logoImageSize);
    const auto direct = render (24, 24, [&] (juce::Graphics& g)
    {
        g.setOpacity (0.3f);
        // The call passes a position, size, blue overlay, image opacity of 0.2 and context opacity
        // of 0.3. For the result to equal the idle badge, none of these may change what is drawn.
        lookAndFeel.drawImageButton (g, &logo, 5, 7, 100, 30, juce::Colours::blue, 0.2f, button);
    });
    EXPECT_SAME_PIXELS (direct, idle);
}

// No images are set on the button, so the rendered image must be entirely transparent.
TEST (Badge, AButtonWithoutAnImageShowsNothing)
{
    CustomLookAndFeel_NoticationBtn lookAndFeel;
    juce::ImageButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (24, 24);
    const auto image = render (24, 24, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
    button.setLookAndFeel (nullptr);

    EXPECT_SAME_PIXELS (image, blankImage (24, 24));
}
