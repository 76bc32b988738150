// The About box and the new-version notice: every text in each language,
// byte for byte, and the real dialogs driven while their modal loops run.

#include "LocalHttpServer.h"

#include "AboutBox.h"
#include "UpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using sorvane::DialogButton;
using sorvane::DialogLanguage;
using sorvane::DialogTexts;

// The literals hold UTF-8 bytes. Wrapping them in CharPointer_UTF8 makes JUCE decode them as UTF-8
// before building the String.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Texts are compared as UTF-8 std::string, so a mismatch is shown byte for byte.
std::string bytesOf (const juce::String& text)
{
    return text.toStdString();
}

// Each button's text paired with its result, in order. This matches the pairs the driver records
// from a live dialog, so the two can be compared directly.
std::vector<std::pair<std::string, int>> buttonsOf (const DialogTexts& texts)
{
    std::vector<std::pair<std::string, int>> buttons;

    for (const auto& b : texts.buttons)
        buttons.emplace_back (bytesOf (b.text), b.result);

    return buttons;
}

//==============================================================================
const char* nameOf (DialogLanguage language)
{
    // english breaks out of the switch to the shared return. So every enumerator is handled, and
    // any other value also prints as English.
    switch (language)
    {
        case DialogLanguage::japanese: return "Japanese";
        case DialogLanguage::chinese:  return "Chinese";
        case DialogLanguage::english:  break;
    }

    return "English";
}

struct LanguageCase
{
    const char* displayLanguage;
    DialogLanguage expected;
};

void PrintTo (const LanguageCase& c, std::ostream* os)
{
    *os << "\"" << c.displayLanguage << "\" -> " << nameOf (c.expected);
}

class AboutBoxLanguage : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P (AboutBoxLanguage, IsChosenByCaseSensitivePrefix)
{
    EXPECT_EQ (sorvane::dialogLanguageFor (GetParam().displayLanguage), GetParam().expected)
        << "display language \"" << GetParam().displayLanguage << "\"";
}

// Only a lowercase ja or zh at the start selects a translation, so "jaxx" counts as Japanese.
// "JA-JP", "Ja-JP", "j", "en-ja" and the empty string all fall back to English.
INSTANTIATE_TEST_SUITE_P (AboutBoxDisplayLanguages,
                          AboutBoxLanguage,
                          ::testing::Values (LanguageCase { "ja-JP", DialogLanguage::japanese },
                                             LanguageCase { "ja", DialogLanguage::japanese },
                                             LanguageCase { "jaxx", DialogLanguage::japanese },
                                             LanguageCase { "zh-CN", DialogLanguage::chinese },
                                             LanguageCase { "zh-TW", DialogLanguage::chinese },
                                             LanguageCase { "zh-HK", DialogLanguage::chinese },
                                             LanguageCase { "zh", DialogLanguage::chinese },
                                             LanguageCase { "en-US", DialogLanguage::english },
                                             LanguageCase { "en", DialogLanguage::english },
                                             LanguageCase { "ko-KR", DialogLanguage::english },
                                             LanguageCase { "de-DE", DialogLanguage::english },
                                             LanguageCase { "JA-JP", DialogLanguage::english },
                                             LanguageCase { "ZH-CN", DialogLanguage::english },
                                             LanguageCase { "Ja-JP", DialogLanguage::english },
                                             LanguageCase { "j", DialogLanguage::english },
                                             LanguageCase { "en-ja", DialogLanguage::english },
                                             LanguageCase { "", DialogLanguage::english }),
                          [] (const ::testing::TestParamInfo<LanguageCase>& p)
                          {
                              // A test name cannot be empty, so "" becomes "empty". Any character
                              // other than a letter or digit becomes an underscore, for example
                              // "en-US" becomes en_US.
                              std::string name = *p.param.displayLanguage != 0 ? p.param.displayLanguage : "empty";

                              for (auto& c : name)
                                  if (! std::isalnum (static_cast<unsigned char> (c)))
                                      c = '_';

                              return name;
                          });

//==============================================================================
struct ExpectedTexts
{
    DialogLanguage language;
    const char* noticeTitle;
    const char* noticeMessage;
    const char* yes;
    const char* no;
    const char* aboutTitle;
    const char* aboutMessage;
};

void PrintTo (const ExpectedTexts& e, std::ostream* os)
{
    *os << nameOf (e.language);
}

// The expected texts byte for byte, including the trailing blank that ends the English and
// Japanese notice messages and the Chinese message's lack of one.
const ExpectedTexts expectedTexts[] = {
    { DialogLanguage::english,
      "New Sorvane is released",
      "Do you want to get the new version ? ",
      "Yes, open the webpage",
      "No, check later",
      "About Sorvane",
      "Version:2.5.3\n"
      "\n"
      "Sound design : Itsuki Narumoto\n"
      "UI Design : Mayu Sorahata\n"
      "Development : KALMO-AUDIO\n"
      "Distribute : Quenlar Corp.\n"
      "\n"
      "\xc2\xa9 2023 KALMO-AUDIO. All rights reserved." },
    { DialogLanguage::japanese,
      "新しいバージョンのSorvaneがリリースされています",
      "Webサイトから新しいバージョンを入手しますか？ ",
      "はい",
      "いいえ",
      "Sorvaneについて",
      "Version:2.5.3\n"
      "\n"
      "サウンドデザイン : 鳴本 樹\n"
      "UIデザイン : 空畑 真由\n"
      "開発 : KALMO-AUDIO（カルモオーディオ）\n"
      "販売 : 株式会社クエンラー\n"
      "\n"
      "\xc2\xa9 2023 KALMO-AUDIO. All rights reserved." },
    { DialogLanguage::chinese,
      "新Sorvane发布",
      "你想获得新版本吗？",
      "是的",
      "没有",
      "关于Sorvane",
      "Version:2.5.3\n"
      "\n"
      "声音设计 : Itsuki Narumoto\n"
      "UI设计 : Mayu Sorahata\n"
      "发展 : KALMO-AUDIO\n"
      "销售 : Quenlar Corp.\n"
      "\n"
      "\xc2\xa9 2023 KALMO-AUDIO. All rights reserved." },
};

class AboutBoxTexts : public ::testing::TestWithParam<ExpectedTexts>
{
};

TEST_P (AboutBoxTexts, NoticeIsWordedExactly)
{
    const auto& e = GetParam();
    const auto notice = sorvane::newVersionNoticeTexts (e.language);

    EXPECT_EQ (bytesOf (notice.title), e.noticeTitle);
    EXPECT_EQ (bytesOf (notice.message), e.noticeMessage);
    // The notice uses a warning icon and has two buttons in this order: yes, which returns 1, and
    // no, which returns 2.
    EXPECT_EQ (notice.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_THAT (buttonsOf (notice), ::testing::ElementsAre (std::pair<std::string, int> { e.yes, 1 },
                                                             std::pair<std::string, int> { e.no, 2 }));
}

TEST_P (AboutBoxTexts, AboutBoxIsWordedExactly)
{
    const auto& e = GetParam();
    const auto about = sorvane::aboutBoxTexts (e.language);

    EXPECT_EQ (bytesOf (about.title), e.aboutTitle);
    EXPECT_EQ (bytesOf (about.message), e.aboutMessage);
    EXPECT_EQ (about.icon, juce::MessageBoxIconType::NoIcon);
    // The About box has a single OK button, padded with two spaces on each side, that returns 1.
    EXPECT_THAT (buttonsOf (about), ::testing::ElementsAre (std::pair<std::string, int> { "  OK  ", 1 }));
}

TEST_P (AboutBoxTexts, AboutMessageIsEightLinesWithTwoEmptyOnesAndNoTrailingLineFeed)
{
    const auto message = bytesOf (sorvane::aboutBoxTexts (GetParam().language).message);

    std::vector<std::string> lines;
    size_t start = 0;

    // Splits at every line feed. The push_back after the loop keeps the text after the last line
    // feed, so 8 lines means exactly 7 line feeds.
    for (size_t end; (end = message.find ('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back (message.substr (start, end - start));

    lines.push_back (message.substr (start));

    ASSERT_EQ (lines.size(), 8u);

    // Only the second and seventh lines may be empty, and both must be.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i].empty(), i == 1 || i == 6) << "line " << i + 1 << ": \"" << lines[i] << "\"";

    EXPECT_EQ (lines[0], "Version:2.5.3");
    // No carriage returns anywhere, and the message must not end in a line feed, which would add a
    // ninth, empty line.
    EXPECT_EQ (message.find ('\r'), std::string::npos);
    EXPECT_NE (message.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P (AboutBoxLanguages,
                          AboutBoxTexts,
                          ::testing::ValuesIn (expectedTexts),
                          [] (const ::testing::TestParamInfo<ExpectedTexts>& p) { return std::string (nameOf (p.param.language)); });

// The full-width and blank details that are easiest to get wrong by eye.
TEST (AboutBoxTextDetails, QuestionMarksParenthesesAndBlanks)
{
    const auto ja = sorvane::newVersionNoticeTexts (DialogLanguage::japanese).message;
    const auto zh = sorvane::newVersionNoticeTexts (DialogLanguage::chinese).message;
    const auto en = sorvane::newVersionNoticeTexts (DialogLanguage::english).message;

    // These checks compare Unicode code points of the juce::String rather than bytes, so a
    // full-width mark and its ASCII look-alike differ.
    EXPECT_EQ (ja.getLastCharacter(), ' ');
    EXPECT_EQ (ja[ja.length() - 2], (juce::juce_wchar) 0xff1f);
    EXPECT_EQ (zh.getLastCharacter(), (juce::juce_wchar) 0xff1f);
    EXPECT_TRUE (en.endsWith ("? "));

    // fromLines splits the message at its line feeds; index 4 is the fifth line, the development
    // credit.
    const auto development = juce::StringArray::fromLines (sorvane::aboutBoxTexts (DialogLanguage::japanese).message)[4];
    EXPECT_TRUE (development.startsWith (utf8 ("開発 : KALMO-AUDIO") + juce::String::charToString (0xff08)));
    EXPECT_EQ (development.getLastCharacter(), (juce::juce_wchar) 0xff09);
}

//==============================================================================
/** What a test saw of one dialog while it was the modal window. */
struct ShownDialog
{
    std::string title;
    std::string message;
    juce::MessageBoxIconType icon;
    std::vector<std::pair<std::string, int>> buttons;
    // The number of AlertWindows among the top-level windows at the moment this dialog was first
    // seen.
    int alertWindowsOpen = 0;
    // Set if any button answers Return or Escape; expectShows requires that none does.
    bool buttonsHaveShortcuts = false;
};

/** Plays the user while showAboutBox runs its modal loops: on each timer
    tick it looks for a new modal AlertWindow, records what it shows, then
    answers it with the next scripted action. A dialog beyond the script is
    dismissed, so a wrong sequence fails instead of hanging. */
class DialogDriver : private juce::Timer
{
public:
    using Action = std::function<void (juce::AlertWindow&)>;

    // The timer fires only while the message loop runs, which means inside the modal loops of
    // showAboutBox. log is held by reference and must outlive the driver.
    DialogDriver (std::vector<Action> script, std::vector<std::string>& eventLog)
        : actions (std::move (script)), log (eventLog)
    {
        startTimer (10);
    }

    ~DialogDriver() override { stopTimer(); }

    static Action press (int buttonIndex)
    {
        // Clicks the button at that index, counting the window's TextButton children in child
        // order, as a user would.
        return [buttonIndex] (juce::AlertWindow& w) { buttonsOf (w)[(size_t) buttonIndex]->triggerClick(); };
    }

    static Action closeWithoutButton()
    {
        // Ends the modal loop with result 0, which no button carries, as when the window is closed
        // without pressing a button.
        return [] (juce::AlertWindow& w) { w.exitModalState (0); };
    }

    std::vector<ShownDialog> shown;

private:
    // Collects TextButton children in child order and skips every other kind of child.
    static std::vector<juce::TextButton*> buttonsOf (juce::AlertWindow& w)
    {
        std::vector<juce::TextButton*> buttons;

        for (auto* child : w.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (b);

        return buttons;
    }

    static int countAlertWindows()
    {
        int count = 0;

        // Walks every top-level window and counts those that are AlertWindows.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                ++count;

        return count;
    }

    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        // SafePointer: a new window may reuse the address of the deleted one.
        if (window == nullptr || window == lastHandled.getComponent())
            return;

        // Remembered so that later ticks skip this window for as long as it stays modal.
        lastHandled = window;

        ShownDialog d;
        d.title = window->getName().toStdString();
        // The window keeps its message only in its accessible description,
        // "<title>. <message>".
        d.message = window->getDescription().fromFirstOccurrenceOf (window->getName() + ". ", false, false).toStdString();
        d.icon = window->getAlertType();
        d.alertWindowsOpen = countAlertWindows();

        for (auto* b : buttonsOf (*window))
        {
            d.buttons.emplace_back (b->getButtonText().toStdString(), b->getCommandID());
            // Stays true once any button has been registered for Return or Escape.
            d.buttonsHaveShortcuts = d.buttonsHaveShortcuts
                                     || b->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey))
                                     || b->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        }

        shown.push_back (d);
        log.push_back ("shown: " + d.title);

        // Scripted answers are used in order. Once they run out, the dialog is closed with 0, so
        // an unexpected extra dialog ends instead of waiting forever.
        if (next < actions.size())
            actions[next++](*window);
        else
            window->exitModalState (0);
    }

    std::vector<Action> actions;
    // The index of the next scripted action.
    size_t next = 0;
    std::vector<std::string>& log;
    // The window that was answered last.
    juce::Component::SafePointer<juce::Component> lastHandled;
};

/** JUCE installs its X error handler only in stand-alone applications; in a
    plug-in the host has one. This test binary is neither, so without a
    handler Xlib's default one ends the process on the first harmless error
    (a bare Xvfb has no window manager, so atoms such as WM_STATE that JUCE
    asks about do not exist). Install a handler that ignores errors, as a
    host would. */
void ignoreXErrorsLikeAHost()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // The initialiser of the static runs only once per process. If the library or the symbol
    // cannot be found, nothing is installed and the test goes on.
    static const bool installed = []
    {
        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto* set = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });

        return true;
    }();

    (void) installed;
}

class AboutBoxDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ignoreXErrorsLikeAHost();
        // Sends every page opening to the log instead of a browser, so tests can see when a page
        // opens relative to the dialogs.
        sorvane::setWebPageOpenerForTests ([this] (const juce::URL& page)
                                           { log.push_back ("opened: " + page.toString (true).toStdString()); });
    }

    // Resets the opener to an empty function.
    void TearDown() override { sorvane::setWebPageOpenerForTests ({}); }

    // The driver is created first, so its timer is already running when the first modal loop
    // starts. showAboutBox returns only after every dialog has closed, and then "returned" is
    // logged.
    std::vector<ShownDialog> run (bool newVersionAvailable, const char* displayLanguage, std::vector<DialogDriver::Action> script)
    {
        DialogDriver driver (std::move (script), log);
        sorvane::showAboutBox (newVersionAvailable, displayLanguage);
        log.push_back ("returned");
        return driver.shown;
    }

    static void expectShows (const ShownDialog& shown, const DialogTexts& texts)
    {
        EXPECT_EQ (shown.title, bytesOf (texts.title));
        EXPECT_EQ (shown.message, bytesOf (texts.message));
        EXPECT_EQ (shown.icon, texts.icon);
        EXPECT_EQ (shown.buttons, buttonsOf (texts));
        EXPECT_FALSE (shown.buttonsHaveShortcuts);
        // The notice is gone before the About box exists.
        EXPECT_EQ (shown.alertWindowsOpen, 1);
    }

    std::vector<std::string> log;
    // The page of the real build, not of whatever test server is in force.
    const sorvane::test::ScopedUpdateServer buildSettings { "" };
    // Members are initialised in order of declaration, so this line reads the address while
    // buildSettings is in force.
    const std::string webPage = sorvane::getMakerWebPageAddress().toStdString();
};

TEST_F (AboutBoxDialogs, WithoutNewVersionOnlyTheAboutBoxIsShown)
{
    // "en-US" selects English; pressing button 0 dismisses the About box.
    const auto shown = run (false, "en-US", { DialogDriver::press (0) });

    ASSERT_EQ (shown.size(), 1u);
    expectShows (shown[0], sorvane::aboutBoxTexts (DialogLanguage::english));
    // No page opened, because no notice was shown.
    EXPECT_THAT (log, ::testing::ElementsAre ("shown: About Sorvane", "returned"));
}

struct NoticeAnswer
{
    const char* name;
    // A factory, so that each test gets a fresh action to put into its script.
    std::function<DialogDriver::Action()> answer;
    bool opensPage;
};

void PrintTo (const NoticeAnswer& a, std::ostream* os)
{
    *os << a.name;
}

class AboutBoxNotice : public AboutBoxDialogs, public ::testing::WithParamInterface<NoticeAnswer>
{
};

TEST_P (AboutBoxNotice, NoticeComesFirstAndOnlyYesOpensThePage)
{
    // The first action answers the notice and the second dismisses the About box; "en-GB" selects
    // English.
    const auto shown = run (true, "en-GB", { GetParam().answer(), DialogDriver::press (0) });

    ASSERT_EQ (shown.size(), 2u);
    expectShows (shown[0], sorvane::newVersionNoticeTexts (DialogLanguage::english));
    expectShows (shown[1], sorvane::aboutBoxTexts (DialogLanguage::english));

    // In every case the About box still follows the notice. Only a yes puts the opened page
    // between the two.
    if (GetParam().opensPage)
        EXPECT_THAT (log, ::testing::ElementsAre ("shown: New Sorvane is released",
                                                  "opened: " + webPage,
                                                  "shown: About Sorvane",
                                                  "returned"));
    else
        EXPECT_THAT (log, ::testing::ElementsAre ("shown: New Sorvane is released", "shown: About Sorvane", "returned"));
}

INSTANTIATE_TEST_SUITE_P (AboutBoxNoticeAnswers,
                          AboutBoxNotice,
                          ::testing::Values (NoticeAnswer { "Yes", [] { return DialogDriver::press (0); }, true },
                                             NoticeAnswer { "No", [] { return DialogDriver::press (1); }, false },
                                             NoticeAnswer { "ClosedWithoutButton", [] { return DialogDriver::closeWithoutButton(); }, false }),
                          [] (const ::testing::TestParamInfo<NoticeAnswer>& p) { return std::string (p.param.name); });

struct DialogLanguageCase
{
    const char* name;
    const char* displayLanguage;
    DialogLanguage language;
};

void PrintTo (const DialogLanguageCase& c, std::ostream* os)
{
    *os << c.name << " (\"" << c.displayLanguage << "\")";
}

class AboutBoxDialogLanguage : public AboutBoxDialogs, public ::testing::WithParamInterface<DialogLanguageCase>
{
};

TEST_P (AboutBoxDialogLanguage, BothDialogsShowTheTextsOfTheDisplayLanguage)
{
    const auto& c = GetParam();
    // Yes on the notice, then OK on the About box, so the page is opened in every language.
    const auto shown = run (true, c.displayLanguage, { DialogDriver::press (0), DialogDriver::press (0) });

    ASSERT_EQ (shown.size(), 2u);
    expectShows (shown[0], sorvane::newVersionNoticeTexts (c.language));
    expectShows (shown[1], sorvane::aboutBoxTexts (c.language));
    EXPECT_THAT (log, ::testing::Contains ("opened: " + webPage));
}

// The upper-case case shows that the real dialogs follow the same case-sensitive choice as
// dialogLanguageFor.
INSTANTIATE_TEST_SUITE_P (AboutBoxLanguages,
                          AboutBoxDialogLanguage,
                          ::testing::Values (DialogLanguageCase { "Japanese", "ja-JP", DialogLanguage::japanese },
                                             DialogLanguageCase { "ChineseTaiwan", "zh-TW", DialogLanguage::chinese },
                                             DialogLanguageCase { "UpperCaseJapaneseIsEnglish", "JA-JP", DialogLanguage::english }),
                          [] (const ::testing::TestParamInfo<DialogLanguageCase>& p) { return std::string (p.param.name); });

TEST_F (AboutBoxDialogs, EveryClickWithTheFlagSetOffersTheNoticeAgain)
{
    // Runs the same flow twice with a fresh log. Answering no the first time does not stop the
    // notice from appearing on the second run.
    for (int click = 0; click < 2; ++click)
    {
        log.clear();
        const auto shown = run (true, "en", { DialogDriver::press (1), DialogDriver::press (0) });
        ASSERT_EQ (shown.size(), 2u);
        EXPECT_EQ (shown[0].title, "New Sorvane is released");
    }
}

TEST_F (AboutBoxDialogs, YesOpensTheHomePageOfTheUpdateServer)
{
    {
        // The local address is in force only inside this block. webPage was taken when the fixture
        // was built, so it still holds the build's page.
        const sorvane::test::ScopedUpdateServer local ("http://127.0.0.1:4711");
        run (true, "en", { DialogDriver::press (0), DialogDriver::press (0) });
    }

    // The opened address is the root of the update server, with a trailing slash.
    EXPECT_THAT (log, ::testing::Contains ("opened: http://127.0.0.1:4711/"));
    // The build's own web page is likewise the root of its configured update server.
    EXPECT_EQ (webPage, SORVANE_UPDATE_SCHEME "://" SORVANE_UPDATE_HOST "/");
}
} // namespace
