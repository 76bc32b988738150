/*
 * Builds the wording of the new-version notice and the About box in English, Japanese or Chinese
 * as plain DialogTexts, then shows them as modal alert windows. showAboutBox picks the language
 * once and runs the notice first, but only when asked. It opens the maker's page only for the
 * notice's openWebPageResult button, then always runs the About box. The page is opened through a
 * replaceable function that tests can swap in place of the browser launch.
 */
#include "AboutBox.h"

#include "UpdateCheck.h"

namespace sorvane
{
namespace
{
// Name and version come from the build, the same texts the host is told.
const char* const productName = JucePlugin_Name;
const char* const productVersion = JucePlugin_VersionString;

// A plain const char* constructor would not read the bytes as UTF-8, so every non-ASCII literal
// here passes through this function.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Credits: one form in Latin letters (English and Chinese) and one in
// Japanese script.
const char* const soundDesignerLatin = "Itsuki Narumoto";
const char* const soundDesignerJapanese = "鳴本 樹";
const char* const uiDesignerLatin = "Mayu Sorahata";
const char* const uiDesignerJapanese = "空畑 真由";
const char* const makerKatakana = "カルモオーディオ";
const char* const distributorJapanese = "株式会社クエンラー";
const char* const rightsLine = "© 2023 KALMO-AUDIO. All rights reserved.";

// Produces eight lines joined by newlines: the version, a blank, the four credit lines, a blank
// and the rights line. The version is appended with no space after the colon, so a version of
// 1.2.0 gives "Version:1.2.0".
juce::String aboutMessage (const juce::String& soundDesignLine,
                           const juce::String& uiDesignLine,
                           const juce::String& developmentLine,
                           const juce::String& distributionLine)
{
    juce::StringArray lines { juce::String ("Version:") + productVersion,
                              juce::String(),
                              soundDesignLine,
                              uiDesignLine,
                              developmentLine,
                              distributionLine,
                              juce::String(),
                              utf8 (rightsLine) };
    return lines.joinIntoString ("\n");
}

// Set and used on the message thread only.
WebPageOpener& webPageOpener()
{
    // A function-local static, built on the first call and empty until a test sets it.
    static WebPageOpener opener;
    return opener;
}

void openWebPage (const juce::URL& page)
{
    // This takes a copy of the function. A replacement set while it runs cannot change which
    // opener this call uses.
    const auto opener = webPageOpener();

    // A page that cannot be opened is not worth a message: the About box
    // follows either way.
    if (opener)
        opener (page);
    else
        page.launchInDefaultBrowser();
}

// The unique_ptr deletes the window when the modal loop returns. The value returned is the result
// number of the button that closed it.
int runDialog (const DialogTexts& texts)
{
    std::unique_ptr<juce::AlertWindow> window (new juce::AlertWindow (texts.title, texts.message, texts.icon, nullptr));

    for (const auto& button : texts.buttons)
        window->addButton (button.text, button.result);

    return window->runModalLoop();
}
} // namespace

// Checks "ja" before "zh". For example, "zh-Hans" becomes Chinese, while "JA-jp" or "en-GB" fall
// to English.
DialogLanguage dialogLanguageFor (const juce::String& displayLanguage)
{
    if (displayLanguage.startsWith ("ja"))
        return DialogLanguage::japanese;

    if (displayLanguage.startsWith ("zh"))
        return DialogLanguage::chinese;

    return DialogLanguage::english;
}

// In every language the first button returns openWebPageResult and the second returns 2, which the
// caller treats as doing nothing.
DialogTexts newVersionNoticeTexts (DialogLanguage language)
{
    DialogTexts texts;
    texts.icon = juce::MessageBoxIconType::WarningIcon;

    switch (language)
    {
        case DialogLanguage::japanese:
            texts.title = utf8 ("新しいバージョンの") + productName + utf8 ("がリリースされています");
            texts.message = utf8 ("Webサイトから新しいバージョンを入手しますか？ ");
            texts.buttons = { { utf8 ("はい"), openWebPageResult }, { utf8 ("いいえ"), 2 } };
            break;

        case DialogLanguage::chinese:
            texts.title = utf8 ("新") + productName + utf8 ("发布");
            texts.message = utf8 ("你想获得新版本吗？");
            texts.buttons = { { utf8 ("是的"), openWebPageResult }, { utf8 ("没有"), 2 } };
            break;

        case DialogLanguage::english:
        default:
            texts.title = juce::String ("New ") + productName + " is released";
            texts.message = "Do you want to get the new version ? ";
            texts.buttons = { { "Yes, open the webpage", openWebPageResult }, { "No, check later", 2 } };
            break;
    }

    return texts;
}

// The single OK button's result is ignored by the caller. Only the Japanese text uses the
// Japanese-script names. Chinese and English use the Latin forms.
DialogTexts aboutBoxTexts (DialogLanguage language)
{
    DialogTexts texts;
    texts.icon = juce::MessageBoxIconType::NoIcon;
    texts.buttons = { { "  OK  ", 1 } };

    switch (language)
    {
        case DialogLanguage::japanese:
            texts.title = juce::String (productName) + utf8 ("について");
            texts.message = aboutMessage (utf8 ("サウンドデザイン : ") + utf8 (soundDesignerJapanese),
                                          utf8 ("UIデザイン : ") + utf8 (uiDesignerJapanese),
                                          utf8 ("開発 : KALMO-AUDIO（") + utf8 (makerKatakana) + utf8 ("）"),
                                          utf8 ("販売 : ") + utf8 (distributorJapanese));
            break;

        case DialogLanguage::chinese:
            texts.title = utf8 ("关于") + productName;
            texts.message = aboutMessage (utf8 ("声音设计 : ") + soundDesignerLatin,
                                          utf8 ("UI设计 : ") + uiDesignerLatin,
                                          utf8 ("发展 : KALMO-AUDIO"),
                                          utf8 ("销售 : Quenlar Corp."));
            break;

        case DialogLanguage::english:
        default:
            texts.title = juce::String ("About ") + productName;
            texts.message = aboutMessage (juce::String ("Sound design : ") + soundDesignerLatin,
                                          juce::String ("UI Design : ") + uiDesignerLatin,
                                          "Development : KALMO-AUDIO",
                                          "Distribute : Quenlar Corp.");
            break;
    }

    return texts;
}

// The language is worked out once, so the notice and the About box always share it.
void showAboutBox (bool newVersionAvailable, const juce::String& displayLanguage)
{
    const auto language = dialogLanguageFor (displayLanguage);

    // The notice is closed and gone before the About box appears, so at most
    // one of the two is ever on screen.
    if (newVersionAvailable)
        if (runDialog (newVersionNoticeTexts (language)) == openWebPageResult)
            openWebPage (juce::URL (getMakerWebPageAddress()));

    runDialog (aboutBoxTexts (language));
}

// Moving an empty function in here makes openWebPage fall back to launchInDefaultBrowser.
void setWebPageOpenerForTests (WebPageOpener opener)
{
    webPageOpener() = std::move (opener);
}
} // namespace sorvane
