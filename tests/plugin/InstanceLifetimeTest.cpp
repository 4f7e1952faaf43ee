// Instances destroyed on a thread other than the message thread, as the LV2 and VST3 wrappers
// do, while the message thread runs their timers: no callback may reach a dead object.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "tests/plugin/ShellTestSupport.h"
#include "params/MessageThreadCallbacks.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// A target whose timer callback blocks until it is released.
struct BlockingTarget : MessageThreadCallbacks::Target
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::atomic<bool> release { false };

    void timerCallback(int) override
    {
        ++calls;
        inside = true;
        while (! release.load())
            juce::Thread::sleep(1);
        inside = false;
    }
    void handleAsyncUpdate() override { ++calls; }
};
} // namespace

TEST(MessageThreadCallbacks, DestroyingThemOnAnotherThreadWaitsForACallbackInFlightAndSilencesTheRest)
{
    BlockingTarget target;
    auto callbacks = std::make_unique<MessageThreadCallbacks>(target);
    callbacks->startTimer(7, 1);
    callbacks->startTimer(8, 1);

    std::atomic<bool> destroyed { false }, closing { false };
    std::thread host([&] {
        while (! target.inside.load())
            juce::Thread::sleep(1);
        std::thread closer([&] {
            closing = true;
            callbacks.reset();
            destroyed = true;
        });
        // The closer is on its way: a close that did not wait would be over long before.
        while (! closing.load())
            std::this_thread::yield();
        juce::Thread::sleep(100);
        EXPECT_FALSE(destroyed.load()) << "the callback in flight was not waited for";
        target.release = true;
        closer.join();
        EXPECT_TRUE(destroyed.load());
    });
    // The message thread runs the timer and stays inside it until the host thread releases it.
    EXPECT_TRUE(pumpUntil([&] { return destroyed.load(); }, 20000));
    host.join();

    const int calls = target.calls.load();
    pumpMessages(50);   // the second timer was due too: it finds no target
    EXPECT_EQ(target.calls.load(), calls);
    EXPECT_FALSE(target.inside.load());
}

TEST(MessageThreadCallbacks, StopAllWaitsAndAStartedTimerRunsAgain)
{
    BlockingTarget target;
    target.release = true;
    MessageThreadCallbacks callbacks(target);
    callbacks.startTimer(3, 1);
    ASSERT_TRUE(pumpUntil([&] { return target.calls.load() > 0; }));
    std::thread([&] { callbacks.stopAll(); }).join();
    EXPECT_FALSE(callbacks.isTimerRunning(3));
    const int calls = target.calls.load();
    pumpMessages(30);
    EXPECT_EQ(target.calls.load(), calls);

    callbacks.startTimer(3, 1);
    EXPECT_TRUE(pumpUntil([&] { return target.calls.load() > calls; }));
    callbacks.triggerAsyncUpdate();
    const int before = target.calls.load();
    EXPECT_TRUE(pumpUntil([&] { return target.calls.load() > before; }));
}

// Instances made and destroyed on a host thread while the message thread dispatches their
// timers: the notification drain, the gesture-end timers, the processor's message list and
// the deferred changes all have work when the instance goes. (No host listener: JUCE's own
// listener list is not safe to edit while a gesture reads it.)
TEST(InstanceLifetime, InstancesDestroyedOnTheHostsThreadWhileTheirTimersRun)
{
    std::atomic<bool> done { false };
    std::atomic<int> destroyed { 0 };
    std::thread host([&] {
        std::minstd_rand random(7);
        for (int i = 0; i < 40; ++i)
        {
            auto processor = std::make_unique<Tvq7700pluginAudioProcessor>();
            auto& m = processor->getParameterManager();
            for (int step = 0; step < 20; ++step)
            {
                m.setParameterNotifyingHost(SceneVolume, (float) step / 20.0f);      // gesture ends 20 ms later
                m.setParameterNotifyingHost(XpadDspPosition, (float) (step % 5) / 4.0f);   // a deferred change
                m.setParameterNotifyingHost(IsolatorButton, (float) (step & 1));
                processor->postQueue(0.5f, 0.25f, 0, 0, Tvq7700pluginAudioProcessor::LevelMeterMessage);
            }
            juce::Thread::sleep((int) (random() % 25));
            processor.reset();
            ++destroyed;
        }
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 240000));
    host.join();
    EXPECT_EQ(destroyed.load(), 40);
    pumpMessages(50);   // whatever was left queued for the instances finds nothing
}
