// The panel's drawing cost: the whole panel once, one blink tick with the widgets that
// blink at rest, and the message thread's load with the panel open and nothing moving.
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include <sys/resource.h>

#include <memory>

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
struct OpenPanel
{
    OpenPanel()
    {
        editor.reset(static_cast<Tvq7700pluginAudioProcessorEditor*>(processor.createEditor()));
        editor->setVisible(true);
        processor.getParameterManager().dispatchPendingNotifications();
        editor->handleAsyncUpdate();
        while (juce::dispatchNextMessageOnSystemQueue(true)) {}
        editor->handleAsyncUpdate();
    }
    Tvq7700pluginAudioProcessor processor;
    std::unique_ptr<Tvq7700pluginAudioProcessorEditor> editor;
};

double threadCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec
         + ((double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_usec) * 1.0e-6;
}
} // namespace

static void BM_PanelPaintWhole(benchmark::State& state)
{
    OpenPanel panel;
    juce::Image image(juce::Image::ARGB, panel.editor->getWidth(), panel.editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        panel.editor->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PanelPaintWhole)->Unit(benchmark::kMillisecond);

// One 250 ms tick with an Isolate mode button and the tempo display blinking (the panel at
// rest with AUTO on): the tick itself and the repaint of the widgets it changed.
static void BM_BlinkTickRepaint(benchmark::State& state)
{
    OpenPanel panel;
    auto& e = *panel.editor;
    const auto& registry = e.getBlinkInterfaces();
    registry[4]->setBlinkState(BlinkControlInterface::blinkDark);
    registry[31]->setBlinkState(BlinkControlInterface::blinkDark);
    juce::Rectangle<int> dirty;
    for (const char* name : { "IsolatorButton", "7SegLed" })
        dirty = dirty.isEmpty() ? e.getChild(name)->getBounds() : dirty.getUnion(e.getChild(name)->getBounds());
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    for (auto _ : state)
    {
        e.timerCallback(0);
        for (const char* name : { "IsolatorButton", "7SegLed" })
        {
            juce::Graphics g(image);
            const auto area = e.getChild(name)->getBounds();
            g.reduceClipRegion(area);
            e.paintEntireComponent(g, true);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlinkTickRepaint)->Unit(benchmark::kMicrosecond);

// The message thread over two seconds with the panel open and nothing moving: its CPU
// time as a share of one core ("cpu_percent"). Without a window the repaints cost
// nothing here; the blink tick's repaint above, four times a second, adds that part.
static void BM_PanelIdleMessageThread(benchmark::State& state)
{
    OpenPanel panel;
    for (auto _ : state)
    {
        const double cpu0 = threadCpuSeconds();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        bool done = false;
        juce::Timer::callAfterDelay(2000, [&done] { done = true; });
        while (! done)
            juce::dispatchNextMessageOnSystemQueue(false);   // waits for the next message
        const double wall = (juce::Time::getMillisecondCounterHiRes() - t0) * 1.0e-3;
        state.counters["cpu_percent"] = 100.0 * (threadCpuSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_PanelIdleMessageThread)->Iterations(1)->Unit(benchmark::kMillisecond);
