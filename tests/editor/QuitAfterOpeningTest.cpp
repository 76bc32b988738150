// A host may quit a moment after opening the window, while the window's
// update check is still starting on its worker thread. The process must end
// cleanly all the same. Each round is a child process of this test binary
// that opens one window and returns at once.
#include "EditorTestSupport.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <sys/wait.h>

TEST (QuitChild, DISABLED_OpensTheWindowAndQuitsAtOnce)
{
    SorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()).reset();

    // The parent sweeps the moment of quitting across the check's start-up.
    const auto delay = juce::SystemStats::getEnvironmentVariable ("SORVANE_QUIT_AFTER_US", "0").getIntValue();
    std::this_thread::sleep_for (std::chrono::microseconds (delay));
}

TEST (QuitChild, DISABLED_OpensTheWindowAndQuitsWhileTheCheckWaits)
{
    sorvane::test::ScopedUpdateServer server (juce::SystemStats::getEnvironmentVariable ("SORVANE_CHECK_ORIGIN", {}).toStdString());
    SorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()).reset();

    // Long enough for the request to be on the wire; its answer comes later.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
}

namespace
{
/** Runs this binary's disabled child test in a process of its own; returns
    its output when it did not end with status 0. */
std::optional<juce::String> failureOfChild (const juce::String& test, const juce::String& environment)
{
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    juce::TemporaryFile output;

    // The status comes from the shell, which reports a death by signal;
    // the framework's ChildProcess would report that as a clean exit.
    const auto command = environment + " " + self.quoted() + " --gtest_also_run_disabled_tests --gtest_filter=" + test
                         + " > " + output.getFile().getFullPathName().quoted() + " 2>&1";
    const int status = std::system (command.toRawUTF8());
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return std::nullopt;

    return output.getFile().loadFileAsString().getLastCharacters (3000);
}
} // namespace

TEST (HostQuitsWhileTheWindowsCheckWaitsForItsAnswer, EveryProcessEndsCleanly)
{
    // Each child quits while its check waits on the wire: the exit handlers
    // then run with a worker inside the framework's network code, and none may
    // destroy anything that worker still uses (a thread sanitizer sees it).
    sorvane::test::LocalHttpServer server ([] (const sorvane::test::HttpRequest&)
                                           {
                                               std::this_thread::sleep_for (std::chrono::milliseconds (400));
                                               return sorvane::test::HttpReply::withStatus (202);
                                           });
    constexpr int rounds = 4;

    for (int round = 0; round < rounds; ++round)
    {
        const auto failure = failureOfChild ("QuitChild.DISABLED_OpensTheWindowAndQuitsWhileTheCheckWaits",
                                             "SORVANE_CHECK_ORIGIN=" + juce::String (server.url ("")));
        EXPECT_FALSE (failure.has_value()) << "round " << round << ":\n" << failure.value_or ("");
    }

    EXPECT_EQ (server.numRequests(), (size_t) rounds);
}

TEST (HostQuitsRightAfterOpeningTheWindow, EveryProcessEndsCleanly)
{
    // The status comes from the shell, which reports a death by signal;
    // the framework's ChildProcess would report that as a clean exit.
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    constexpr int rounds = 40;
    int failed = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto command = "SORVANE_QUIT_AFTER_US=" + juce::String (round * 100) + " " + self.quoted()
                             + " --gtest_also_run_disabled_tests"
                             + " --gtest_filter=QuitChild.DISABLED_OpensTheWindowAndQuitsAtOnce > /dev/null 2>&1";
        const int status = std::system (command.toRawUTF8());
        if (! (WIFEXITED (status) && WEXITSTATUS (status) == 0))
            ++failed;
    }

    EXPECT_EQ (failed, 0) << "of " << rounds << " processes";
}
