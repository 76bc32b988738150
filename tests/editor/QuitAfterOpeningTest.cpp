// A host may quit a moment after opening the window, while the window's
// update check is still starting on its worker thread. The process must end
// cleanly all the same. Each round is a child process of this test binary
// that opens one window and returns at once.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
