// Validating hosts replace the global operator new and fail a plug-in that
// allocates inside a process call. This binary does the same: its counting
// operator new is exported, so the plug-in's own calls land in it, and the C
// allocator is watched as well. The built Sorvane.vst3 runs through the
// framework's VST3 hosting on an audio thread of its own while the message
// thread keeps dispatching, with the host changing parameters and programs
// between blocks, and the window open in some runs.
#include "PluginHost.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace allocations = sorvane::test::allocations;

constexpr double sampleRate = 48000.0;
constexpr int blockSizes[] = { 1, 64, 512 };
constexpr int announced = 512; // the largest of blockSizes, announced as hosts do
constexpr int blocksPerRun = 90;

struct Case
{
    bool doublePrecision, stereo, sideChainBus, windowOpen;
};

std::string nameOf (const Case& c)
{
    return std::string (c.doublePrecision ? "Double" : "Float") + (c.stereo ? "Stereo" : "Mono")
           + (c.sideChainBus ? "SideChainBus" : "NoSideChainBus") + (c.windowOpen ? "WindowOpen" : "NoWindow");
}

/** What the counted process calls saw: how many allocated, and the first. */
struct Findings
{
    int blocksThatAllocated = 0;
    long allocationsSeen = 0;
    std::string first;
};

/** The window's update check must not leave the machine: curl sends every
    request to a proxy on a closed loopback port, where it fails at once. */
void keepTheUpdateCheckLocal()
{
    for (auto* variable : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        setenv (variable, "http://127.0.0.1:1", 1);
    unsetenv ("no_proxy");
    unsetenv ("NO_PROXY");
}

/** Between blocks, as a host's automation and program menu would: a new value
    for one of the 16 parameters each block (the side chain included), and now
    and then another program. */
void changeSettingsBetweenBlocks (juce::AudioPluginInstance& plugin, int block)
{
    const auto& parameters = plugin.getParameters();
    const int index = block % 16;
    const float value = index == 0 ? 1.0f : static_cast<float> ((block * 37) % 101) / 100.0f;
    parameters[index]->setValueNotifyingHost (value);

    if (block % 7 == 3)
        plugin.setCurrentProgram ((block / 7) % plugin.getNumPrograms());
}

/** Set by the audio thread once its uncounted first block is through. Until
    then the message thread must not dispatch: the framework's hosting also
    hands a changed value to the plug-in's controller from a message-thread
    timer, and if that came first the audio thread would find nothing
    changed in the first block and meet its thread-local set-up later, in a
    counted one. */
std::atomic<bool> flushBlockDone { false };

template <typename Sample>
Findings processBlocks (juce::AudioPluginInstance& plugin)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    // Every buffer is made before the first counted call.
    juce::AudioBuffer<Sample> source (channels, announced), work (channels, announced);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < announced; ++i)
            source.setSample (ch, i, static_cast<Sample> (0.8 * std::sin (0.05 * i * (ch + 1))));
    juce::MidiBuffer midi;

    // Two things happen once per audio thread, not per call, and are left
    // out of the count by one empty block carrying a parameter change (the
    // way hosts flush changes): the framework's hosting grows its own lists of
    // channel pointers, and the C library makes the plug-in's thread-local
    // block for this thread when the wrapper first applies a changed value
    // on it.
    auto* wet = plugin.getParameters()[15];
    wet->setValueNotifyingHost (wet->getValue() > 0.5f ? 0.25f : 0.75f);
    juce::AudioBuffer<Sample> empty (channels, 0);
    plugin.processBlock (empty, midi);
    flushBlockDone = true;

    Findings findings;
    for (int block = 0; block < blocksPerRun; ++block)
    {
        changeSettingsBetweenBlocks (plugin, block);

        const int n = blockSizes[block % std::size (blockSizes)];
        for (int ch = 0; ch < channels; ++ch)
            work.copyFrom (ch, 0, source, ch, 0, n);
        juce::AudioBuffer<Sample> view (work.getArrayOfWritePointers(), channels, n);

        allocations::start();
        plugin.processBlock (view, midi);
        const long seen = allocations::stop();

        if (seen == 0)
            continue;

        if (findings.blocksThatAllocated++ == 0)
        {
            std::ostringstream text;
            text << "block " << block << " (" << n << " samples): " << seen << " allocation(s), first sizes";
            for (auto size : allocations::firstSizes())
                text << " " << size;
            findings.first = text.str();
        }
        findings.allocationsSeen += seen;
    }
    return findings;
}

/** Xlib's default handler ends the process on the first error, and a bare
    Xvfb without a window manager lacks atoms the framework sets on new
    windows. Hosts install a handler that carries on; so does this one. */
void carryOnAfterXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

/** Holds the plug-in's window on the desktop for as long as it lives. */
struct OpenWindow
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component holder;

    explicit OpenWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        carryOnAfterXErrors();
        holder.setSize (editor->getWidth(), editor->getHeight());
        holder.addAndMakeVisible (*editor);
        holder.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        holder.setVisible (true);
        // Let the window finish opening (first paints, the update check's
        // refused request) before the audio thread starts.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    ~OpenWindow()
    {
        if (editor == nullptr)
            return;
        holder.removeChildComponent (editor.get());
        editor.reset();
        holder.removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
};

std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (bool doublePrecision : { false, true })
        for (bool stereo : { false, true })
            for (bool sideChainBus : { false, true })
                for (bool windowOpen : { false, true })
                    cases.push_back ({ doublePrecision, stereo, sideChainBus, windowOpen });
    return cases;
}

struct ProcessCalls : ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (ProcessCalls, AllocateNothing)
{
    const auto c = GetParam();
    keepTheUpdateCheckLocal();

    juce::String error;
    auto plugin = sorvane::host::loadPlugin (SORVANE_VST3_PATH, sampleRate, announced, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto main = c.stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    auto layout = plugin->getBusesLayout();
    ASSERT_EQ (layout.inputBuses.size(), 2);
    layout.inputBuses.getReference (0) = main;
    layout.outputBuses.getReference (0) = main;
    layout.inputBuses.getReference (1) = c.sideChainBus ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    ASSERT_TRUE (plugin->setBusesLayout (layout));

    plugin->setProcessingPrecision (c.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                      : juce::AudioProcessor::singlePrecision);
    plugin->setRateAndBufferSizeDetails (sampleRate, announced);
    plugin->prepareToPlay (sampleRate, announced);

    std::optional<OpenWindow> window;
    if (c.windowOpen)
    {
        window.emplace (*plugin);
        ASSERT_NE (window->editor, nullptr);
        ASSERT_TRUE (window->editor->isShowing());
    }

    // The audio thread works while this, the message thread, keeps the
    // window's timer and repaints going.
    Findings findings;
    std::atomic<bool> done { false };
    flushBlockDone = false;
    std::thread audio ([&]
                       {
                           findings = c.doublePrecision ? processBlocks<double> (*plugin) : processBlocks<float> (*plugin);
                           done = true;
                       });
    while (! flushBlockDone)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    audio.join();

    EXPECT_EQ (findings.allocationsSeen, 0) << findings.blocksThatAllocated << " of " << blocksPerRun
                                            << " process calls allocated; " << findings.first;

    window.reset();
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (EveryLayoutAndPrecision, ProcessCalls, ::testing::ValuesIn (everyCase()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return nameOf (info.param); });
