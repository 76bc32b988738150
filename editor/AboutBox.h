#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace sorvane
{
enum class DialogLanguage
{
    english,
    japanese,
    chinese
};

/** Picks the dialog language from a display-language text such as "ja-JP":
    "ja" first, then "zh", both case-sensitive; anything else is English. */
DialogLanguage dialogLanguageFor (const juce::String& displayLanguage);

struct DialogButton
{
    juce::String text;
    int result = 0;
};

/** Everything a dialog shows, so that the wording can be checked without a
    window. Buttons are in the order they are added. */
struct DialogTexts
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    std::vector<DialogButton> buttons;
};

/** Result of the notice's button that opens the maker's web page. */
constexpr int openWebPageResult = 1;

DialogTexts newVersionNoticeTexts (DialogLanguage);
DialogTexts aboutBoxTexts (DialogLanguage);

/** The click on the logo or the update badge: when newVersionAvailable is
    set, first the modal new-version notice (whose Yes opens
    getMakerWebPageAddress() in the default browser), then always the modal
    About box. Message thread only; returns once the About box is closed.
    The editor passes its flag's current value and
    juce::SystemStats::getDisplayLanguage(). */
void showAboutBox (bool newVersionAvailable, const juce::String& displayLanguage);

//==============================================================================
using WebPageOpener = std::function<void (const juce::URL&)>;

/** Test seam, for the test suite only: the plug-in never calls it.

    Replaces the launch of the default browser by the notice's Yes button, so
    tests can record the page instead of opening it. An empty function
    restores the browser launch. */
void setWebPageOpenerForTests (WebPageOpener opener);
} // namespace sorvane
