// The display language picks the dialogs' typeface on the framework's
// default look-and-feel. The tests give the editor the language instead of
// reading the machine's, and put the default look-and-feel back afterwards.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace sorvane::test;

namespace
{
juce::LookAndFeel& defaultLookAndFeel() { return juce::LookAndFeel::getDefaultLookAndFeel(); }

/** Name of the typeface the default look-and-feel gives plain text. */
juce::String defaultTypefaceName()
{
    return defaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f))->getName();
}

struct DisplayLanguage : ::testing::Test
{
    SorvaneAudioProcessor processor;
    juce::String frameworkDefault;

    void SetUp() override
    {
        defaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
        frameworkDefault = defaultTypefaceName();
    }

    void TearDown() override { defaultLookAndFeel().setDefaultSansSerifTypefaceName ({}); }
};

struct LanguageCase
{
    const char* language;
    const char* typeface; // empty: the framework's default stays
};

void PrintTo (const LanguageCase& c, std::ostream* os) { *os << '"' << c.language << '"'; }
} // namespace

class TypefaceChoice : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P (TypefaceChoice, FollowsTheFirstTwoLettersCaseSensitively)
{
    EXPECT_EQ (SorvaneAudioProcessorEditor::typefaceForDisplayLanguage (GetParam().language), GetParam().typeface);
}

INSTANTIATE_TEST_SUITE_P (Languages, TypefaceChoice,
                          ::testing::Values (LanguageCase { "zh-CN", "Microsoft YaHei UI" },
                                             LanguageCase { "zh-TW", "Microsoft YaHei UI" },
                                             LanguageCase { "zh", "Microsoft YaHei UI" },
                                             LanguageCase { "ja-JP", "Meiryo UI" },
                                             LanguageCase { "ja", "Meiryo UI" },
                                             LanguageCase { "en-US", "" },
                                             LanguageCase { "ko-KR", "" },
                                             LanguageCase { "en", "" }, // the framework's answer when it cannot tell
                                             LanguageCase { "de-DE", "" },
                                             LanguageCase { "ZH-CN", "" },
                                             LanguageCase { "Ja-JP", "" },
                                             LanguageCase { "j", "" },
                                             LanguageCase { "", "" }));

TEST_F (DisplayLanguage, ChineseAndJapaneseChangeTheDefaultTypefaceAndItStaysAfterTheWindowCloses)
{
    for (const char* language : { "zh-CN", "zh-TW", "ja-JP" })
    {
        SCOPED_TRACE (language);
        defaultLookAndFeel().setDefaultSansSerifTypefaceName ({});

        auto editor = std::make_unique<EditorProbe> (processor, language);
        const auto chosen = defaultTypefaceName();
        EXPECT_NE (chosen, frameworkDefault);

        editor.reset();
        EXPECT_EQ (defaultTypefaceName(), chosen);

        // Another window in a language without a choice changes nothing.
        EditorProbe english (processor, "en-US");
        EXPECT_EQ (defaultTypefaceName(), chosen);
    }
}

TEST_F (DisplayLanguage, OtherLanguagesLeaveTheFrameworksTypeface)
{
    for (const char* language : { "en-US", "ko-KR", "en" })
    {
        SCOPED_TRACE (language);
        EditorProbe editor (processor, language);
        EXPECT_EQ (defaultTypefaceName(), frameworkDefault);
    }
}

TEST_F (DisplayLanguage, TheSameChoiceAgainIsHarmless)
{
    EditorProbe first (processor, "ja-JP");
    const auto chosen = defaultTypefaceName();
    EditorProbe second (processor, "ja-JP");
    EXPECT_EQ (defaultTypefaceName(), chosen);
}

TEST_F (DisplayLanguage, WindowAndAlertsStillDrawWithTypefacesThisMachineLacks)
{
    // Neither Windows typeface exists here; whatever the platform does about
    // it, opening the window and drawing an alert's text must work.
    SorvaneAudioProcessor englishProcessor;
    EditorProbe english (englishProcessor, "en-US");
    englishProcessor.gainReductionDb = 5.0;
    english.timerCallback();
    const auto englishWindow = english.createComponentSnapshot (english.getLocalBounds(), true, 1.0f);

    for (const char* language : { "ja-JP", "zh-CN" })
    {
        SCOPED_TRACE (language);
        defaultLookAndFeel().setDefaultSansSerifTypefaceName ({});

        auto editor = std::make_unique<EditorProbe> (englishProcessor, language);
        HostWindow window (*editor);
        editor->timerCallback();
        pumpPendingMessages();

        // The window draws no text of its own, so it looks the same.
        EXPECT_SAME_PIXELS (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), englishWindow);

        juce::AlertWindow alert ("THRESHOLD", "Range(dB) : -40 to 0", juce::MessageBoxIconType::WarningIcon);
        alert.addTextEditor ("Num", "-6", {});
        alert.addButton ("  OK  ", 1);
        alert.enterModalState (false);
        pumpPendingMessages();
        const auto drawn = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (drawn.isValid());
        alert.exitModalState (0);
        pumpPendingMessages();

        window.removeChildComponent (editor.get());
    }
}
