// Hosts open and close the window many times on one processor while audio
// keeps running and automation keeps arriving from other threads. Run this
// suite under AddressSanitizer/LeakSanitizer to check for leaks as well.

#include "CustomLookAndFeel.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace sorvane::test;

namespace
{
/** Feeds the processor a loud stereo signal block by block until stopped. */
struct AudioThread
{
    explicit AudioThread (SorvaneAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (float) (0.9 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;

                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, s);
            }

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    }

    static constexpr int blockSize = 256;
    SorvaneAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** Moves a few parameters the way host automation does, off the message
    thread. */
struct AutomationThread
{
    explicit AutomationThread (SorvaneAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this]
        {
            for (int step = 0; running; ++step)
            {
                processor.thresholdParam->setValueNotifyingHost ((float) (step % 1000) / 1000.0f);
                processor.inputParam->setValueNotifyingHost ((float) ((step * 7) % 1000) / 1000.0f);
                processor.limitParam->setValueNotifyingHost ((step / 50) % 2 == 0 ? 0.0f : 1.0f);
                std::this_thread::yield();
            }
        });
    }

    ~AutomationThread()
    {
        running = false;
        thread.join();
    }

    SorvaneAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace

TEST (EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioAndAutomationRun)
{
    SorvaneAudioProcessor processor;
    AudioThread audio (processor);
    AutomationThread automation (processor);

    for (int round = 0; round < 100; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor.getActiveEditor(), editor.get());

        auto& window = dynamic_cast<SorvaneAudioProcessorEditor&> (*editor);

        // Every other round the window is on screen, so that the timer's
        // repaints are real paints.
        std::unique_ptr<HostWindow> host;

        if (round % 2 == 0)
            host = std::make_unique<HostWindow> (window);

        window.timerCallback();
        pumpPendingMessages();
        window.timerCallback();
        const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
        ASSERT_TRUE (snapshot.isValid());

        // What a format wrapper does when the host closes the window.
        host.reset();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        ASSERT_EQ (processor.getActiveEditor(), nullptr);
    }

    audio.stop();
    EXPECT_GT (audio.blocks.load(), 0);
}

TEST (EditorLifecycle, EveryNewWindowStartsWithTheBadgeHiddenAndTheFlagClear)
{
    SorvaneAudioProcessor processor;

    for (int round = 0; round < 3; ++round)
    {
        EditorProbe editor (processor);
        EXPECT_FALSE (editor.newVersionAvailable->load());
        EXPECT_FALSE (editor.notificationButton.isVisible());

        // What a previous window learnt does not carry over.
        editor.newVersionAvailable->store (true);
    }
}

TEST (EditorLifecycle, DrawsWithSevenLookAndFeelObjects)
{
    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    std::vector<juce::LookAndFeel*> lookAndFeels;

    for (auto* child : editor.getChildren())
        if (&child->getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
            lookAndFeels.push_back (&child->getLookAndFeel());

    // Eleven faders share one; each switch and the badge have their own.
    EXPECT_EQ (lookAndFeels.size(), 11u + 5u + 1u);
    std::sort (lookAndFeels.begin(), lookAndFeels.end());
    EXPECT_EQ (std::unique (lookAndFeels.begin(), lookAndFeels.end()) - lookAndFeels.begin(), 7);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_NoticationBtn*> (&editor.notificationButton.getLookAndFeel()), nullptr);
}
