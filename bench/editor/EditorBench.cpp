// What the window costs: one full paint with the software renderer, its
// parts, one timer tick, and the CPU the editor uses while it sits open and
// idle (the timer repaints it 20 times a second). Run under Xvfb:
//     xvfb-run -a build/bench/editor_bench

#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <ctime>
#include <memory>

namespace
{
/** The editor with its paints counted. */
struct CountingEditor : SorvaneAudioProcessorEditor
{
    using SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        SorvaneAudioProcessorEditor::paint (g);
    }

    int paints = 0;
};

struct Window
{
    SorvaneAudioProcessor processor;
    CountingEditor editor { processor, "en-US" };

    Window()
    {
        processor.gainReductionDb = 7.6;
        editor.timerCallback();
    }
};

/** As a host does: without a handler, Xlib ends the process on the first X
    error, and a bare Xvfb lacks atoms that JUCE sets on every new window. */
void ignoreXErrorsLikeAHost()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

juce::Image canvas()
{
    return juce::Image (juce::Image::ARGB, 1045, 410, true, juce::SoftwareImageType());
}
} // namespace

// Everything a repaint of the open window draws: background, meter, twelve
// readouts and all thirty children.
static void BM_FullPaint (benchmark::State& state)
{
    Window window;
    auto image = canvas();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        window.editor.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FullPaint)->Unit (benchmark::kMicrosecond);

// The editor's own paint: background, meter and readouts only.
static void BM_WindowFacePaint (benchmark::State& state)
{
    Window window;
    auto image = canvas();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        window.editor.SorvaneAudioProcessorEditor::paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WindowFacePaint)->Unit (benchmark::kMicrosecond);

// Reading sixteen parameters and the gain reduction into the controls.
static void BM_TimerTick (benchmark::State& state)
{
    Window window;

    for (auto _ : state)
        window.editor.timerCallback();
}
BENCHMARK (BM_TimerTick)->Unit (benchmark::kMicrosecond);

// The open, idle window: one iteration is one second of the message loop
// with the editor on the (virtual) desktop. "cpu_percent" is the process CPU
// time over that second, all threads; "paints_per_second" confirms the
// timer's 20 repaints a second reached the screen.
static void BM_IdleWindowCpu (benchmark::State& state)
{
    ignoreXErrorsLikeAHost();
    Window window;

    // A plain top-level window holding the editor, as a host's would.
    juce::Component host;
    host.setSize (1045, 410);
    host.addAndMakeVisible (window.editor);
    host.addToDesktop (0);
    host.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    double cpuSeconds = 0.0, wallSeconds = 0.0;
    int paints = 0;

    for (auto _ : state)
    {
        const auto paintsBefore = window.editor.paints;
        const auto cpuBefore = std::clock();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

        cpuSeconds += (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        wallSeconds += (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        paints += window.editor.paints - paintsBefore;
    }

    state.counters["cpu_percent"] = 100.0 * cpuSeconds / wallSeconds;
    state.counters["paints_per_second"] = paints / wallSeconds;
    host.removeFromDesktop();
}
BENCHMARK (BM_IdleWindowCpu)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
