// The window's own drawing (background, meter, readouts) and one golden
// image of the whole window at a known state.
//
// The golden image lives in tests/editor/golden/. When the art or the drawing
// changes on purpose, regenerate it (and docs/window.png) with
//     SORVANE_REGENERATE_GOLDEN=1 xvfb-run -a build/tests/editor_tests --gtest_filter='WindowGolden.*'

#include "EditorTestSupport.h"
#include "assets/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sorvane::test;

namespace
{
juce::Image background() { return art (EmbeddedImages::backgroundImage, EmbeddedImages::backgroundImageSize); }
juce::Image meterStrip() { return art (EmbeddedImages::meterStripImage, EmbeddedImages::meterStripImageSize); }

struct Readout
{
    int x, y;
    bool asInteger;
    int maxChars;
};

// On-screen order, Input ... Wet, then the peak hold.
const Readout readouts[] = {
    { 12, 376, false, 5 }, { 131, 376, true, 3 },  { 221, 376, true, 3 },  { 293, 376, true, 4 },
    { 388, 376, false, 5 }, { 483, 376, false, 5 }, { 576, 376, false, 5 }, { 670, 376, false, 5 },
    { 764, 376, false, 5 }, { 868, 376, false, 5 }, { 985, 376, true, 3 },  { 636, 7, false, 4 },
};

juce::Image paintOnly (SorvaneAudioProcessorEditor& editor)
{
    return render (1045, 410, [&] (juce::Graphics& g) { editor.SorvaneAudioProcessorEditor::paint (g); });
}

/** Background, the left litWidth pixels of the meter strip, and readouts. */
juce::Image expectedFace (int litWidth, const std::vector<double>& values)
{
    return render (1045, 410, [&] (juce::Graphics& g)
    {
        g.drawImageAt (background(), 0, 0);

        if (litWidth > 0)
            g.drawImageAt (meterStrip().getClippedImage ({ 0, 0, litWidth, 26 }), 489, 36);

        for (size_t i = 0; i < values.size(); ++i)
            SorvaneAudioProcessorEditor::drawNumericReadout (g, readouts[i].x, readouts[i].y, readouts[i].asInteger,
                                                             readouts[i].maxChars, values[i]);
    });
}

std::vector<double> zeros() { return std::vector<double> (12, 0.0); }
} // namespace

struct MeterCase
{
    double gainReduction;
    int segments;
    int litWidth;
};

class MeterPaint : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P (MeterPaint, DrawsWholeSegmentsFromTheLeftOfTheStrip)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    editor.updateMeter (GetParam().gainReduction);
    ASSERT_EQ (editor.meterSegments, GetParam().segments);

    auto values = zeros();
    values[11] = editor.peakHoldDb;
    EXPECT_SAME_PIXELS (paintOnly (editor), expectedFace (GetParam().litWidth, values));
}

INSTANTIATE_TEST_SUITE_P (Segments, MeterPaint,
                          ::testing::Values (MeterCase { 0.0, 0, 0 },     // nothing of the strip
                                             MeterCase { 3.0, 1, 27 },    // x 489 to 515
                                             MeterCase { 12.0, 4, 108 },
                                             MeterCase { 24.0, 8, 216 })); // x 489 to 704

TEST (EditorPaint, ShowsZerosBeforeTheFirstTick)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    EXPECT_SAME_PIXELS (paintOnly (editor), expectedFace (0, zeros()));
}

TEST (EditorPaint, DrawsEachReadoutInItsFieldWithItsFormat)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);

    // Values that show whether a field truncates or keeps a decimal, and
    // that differ from field to field.
    const std::vector<double> values { -3.5, 47.4, 12.9, 1025.0, 6.5, -12.3, 4.5, 26.6, 80.1, 19.9, 99.9, 7.7 };

    auto& e = editor;
    double* fields[] = { &e.inputDisplay, &e.rmsDisplay, &e.wideDisplay, &e.hpDisplay, &e.kneeDisplay,
                         &e.thresholdDisplay, &e.ratioDisplay, &e.attackDisplay, &e.releaseDisplay,
                         &e.outputDisplay, &e.wetDisplay, &e.peakHoldDb };

    for (size_t i = 0; i < values.size(); ++i)
        *fields[i] = values[i];

    EXPECT_SAME_PIXELS (paintOnly (editor), expectedFace (0, values));
}

TEST (EditorPaint, TheValueButtonsLeaveTheDigitsVisible)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    editor.inputDisplay = -20.0;

    // Everything but the faders, switches and logo: the readouts' transparent
    // buttons are painted over the face and must not change a pixel of it.
    for (auto& fader : fadersOnScreen())
        (editor.*(fader.slider))->setVisible (false);

    for (auto& toggle : toggles())
        (editor.*(toggle.button))->setVisible (false);

    editor.logoButton.setVisible (false);

    const auto whole = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_SAME_PIXELS (whole.convertedToFormat (juce::Image::ARGB), paintOnly (editor));
}

//==============================================================================
namespace
{
juce::File sourceFile (const char* relativePath)
{
    return juce::File (SORVANE_SOURCE_DIR).getChildFile (relativePath);
}

/** A fingerprint of the fourteen images, to tell "the art changed" from
    "the drawing changed" when the golden image no longer matches. */
juce::String artFingerprint()
{
    const std::pair<const char*, int> images[] = {
        { EmbeddedImages::backgroundImage, EmbeddedImages::backgroundImageSize },
        { EmbeddedImages::logoImage, EmbeddedImages::logoImageSize },
        { EmbeddedImages::blankButtonImage, EmbeddedImages::blankButtonImageSize },
        { EmbeddedImages::meterStripImage, EmbeddedImages::meterStripImageSize },
        { EmbeddedImages::digitStripImage, EmbeddedImages::digitStripImageSize },
        { EmbeddedImages::decimalPointImage, EmbeddedImages::decimalPointImageSize },
        { EmbeddedImages::faderCapImage, EmbeddedImages::faderCapImageSize },
        { EmbeddedImages::faderTopShadeImage, EmbeddedImages::faderTopShadeImageSize },
        { EmbeddedImages::faderBottomShadeImage, EmbeddedImages::faderBottomShadeImageSize },
        { EmbeddedImages::enableToggleStrip, EmbeddedImages::enableToggleStripSize },
        { EmbeddedImages::sideChainToggleStrip, EmbeddedImages::sideChainToggleStripSize },
        { EmbeddedImages::hpEnableToggleStrip, EmbeddedImages::hpEnableToggleStripSize },
        { EmbeddedImages::msInputToggleStrip, EmbeddedImages::msInputToggleStripSize },
        { EmbeddedImages::limitToggleStrip, EmbeddedImages::limitToggleStripSize },
    };

    juce::uint64 hash = 14695981039346656037ull; // FNV-1a

    for (auto& image : images)
        for (int i = 0; i < image.second; ++i)
        {
            hash ^= (juce::uint8) image.first[i];
            hash *= 1099511628211ull;
        }

    return juce::String::toHexString ((juce::int64) hash);
}

/** The window at a fixed state: factory program 0, 7.6 dB of gain
    reduction (3 segments, peak 7.6), one timer tick. */
juce::Image windowAtKnownState()
{
    SorvaneAudioProcessor processor;
    processor.gainReductionDb = 7.6;
    EditorProbe editor (processor);
    editor.timerCallback();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

TEST (WindowGolden, MatchesTheCommittedImagePixelForPixel)
{
    const auto golden = sourceFile ("tests/editor/golden/window.png");
    const auto fingerprintFile = sourceFile ("tests/editor/golden/window.art");
    const auto window = windowAtKnownState();

    if (juce::SystemStats::getEnvironmentVariable ("SORVANE_REGENERATE_GOLDEN", {}) == "1")
    {
        ASSERT_TRUE (writePng (window, golden));
        ASSERT_TRUE (writePng (window, sourceFile ("docs/window.png")));
        ASSERT_TRUE (fingerprintFile.replaceWithText (artFingerprint() + "\n"));
        GTEST_SKIP() << "regenerated " << golden.getFullPathName() << " and docs/window.png";
    }

    ASSERT_TRUE (golden.existsAsFile()) << "no golden image; create it with SORVANE_REGENERATE_GOLDEN=1";
    const auto expected = juce::ImageFileFormat::loadFrom (golden).convertedToFormat (juce::Image::ARGB);
    const auto difference = firstDifference (window, expected);

    if (difference.has_value())
    {
        const bool artChanged = fingerprintFile.loadFileAsString().trim() != artFingerprint();
        const auto actualFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("window-actual.png");
        writePng (window, actualFile);

        FAIL() << *difference << "\n"
               << (artChanged ? "The art has changed since the golden image was made. "
                              : "The art is the same as when the golden image was made: the drawing changed. ")
               << "The window as drawn now: " << actualFile.getFullPathName()
               << "\nIf the change is intended, regenerate with SORVANE_REGENERATE_GOLDEN=1.";
    }
}

TEST (WindowGolden, TheKnownStateIsWhatTheGoldenImageClaims)
{
    // Guards the golden image's meaning: if program 0 or the meter changed,
    // a regenerated golden image would quietly show something else.
    SorvaneAudioProcessor processor;
    processor.gainReductionDb = 7.6;
    EditorProbe editor (processor);
    editor.timerCallback();

    EXPECT_EQ (editor.meterSegments, 3);
    EXPECT_EQ (editor.peakHoldDb, 7.6);
    EXPECT_TRUE (editor.enableButton->getToggleState());
    EXPECT_FALSE (editor.limitButton->getToggleState());
    EXPECT_EQ (editor.inputDisplay, 0.0);
    EXPECT_EQ (editor.thresholdDisplay, -6.0);
    EXPECT_EQ (editor.wetDisplay, 100.0);
}
