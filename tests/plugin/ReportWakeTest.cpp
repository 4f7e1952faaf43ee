// The wake of the message loop: what another thread queues for the message thread (a
// rule's report to the host, a value for the panel) is delivered at the loop's next turn,
// with no timer of the manager running; blocks that queue while the loop drains lose and
// double nothing; an owner that goes leaves no descriptor behind in the loop or the process.
#include <gtest/gtest.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "params/MessageThreadCallbacks.h"
#include "params/ParameterManager.h"
#include "params/ReportWaker.h"

#include "tests/MessageQueueAccess.h"
#include "tests/ThreadMeeting.h"
#include "tests/plugin/ShellTestSupport.h"
#include "tests/rtwatch/RealtimeWatch.h"

using namespace tvqrow;

namespace
{
// Loop turns enough for a wake that is already written (one turn, or two when the loop
// must first run the message that starts watching it); few enough that a report left to
// a timer fails in seconds.
constexpr long kTurns = 100000;

bool turnLoopUntil(const std::function<bool()>& done, long turns = kTurns)
{
    return threadtest::waitUntil([&] {
        juce::dispatchNextMessageOnSystemQueue(true);
        return done();
    }, turns);
}

// Turns the loop until nothing waits in it any more (bounded).
void turnLoopUntilIdle()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i) {}
}

// The host as the manager reaches it: the processor's calls, recorded with their thread.
struct RecordingLayer : PluginLayer
{
    struct Call { char kind; int row; float value; std::thread::id thread; };   // kind: b, v, e
    ParameterManager* manager = nullptr;
    std::vector<Call> calls;   // message thread only

    bool getPlayState() const override { return true; }
    void setParameterNotifyingHost(int row, float value) override
    {
        manager->setParameter(row, value, false);
        manager->reportToHost(row);
    }
    void beginParameterChangeGesture(int row) override { calls.push_back({ 'b', row, 0.0f, std::this_thread::get_id() }); }
    void endParameterChangeGesture(int row) override { calls.push_back({ 'e', row, 0.0f, std::this_thread::get_id() }); }
    void sendValueToHost(int row, float value) override { calls.push_back({ 'v', row, value, std::this_thread::get_id() }); }

    // The row's report: its gesture begun, its value, its gesture ended, in that order.
    bool heardInAGesture(int row, float value) const
    {
        int step = 0;
        for (const auto& c : calls)
            if (c.row == row && c.kind == "bve"[step] && (c.kind != 'v' || c.value == value) && ++step == 3)
                return true;
        return false;
    }
};

// No timer of the manager runs: only the wake can deliver what another thread queued.
void stopEveryTimer(ParameterManager& m)
{
    for (int id = 0; id <= MessageThreadCallbacks::kMaxTimerId; ++id)
        m.getTimers().stopTimer(id);
}

bool anyTimerRunning(ParameterManager& m)
{
    for (int id = 0; id <= MessageThreadCallbacks::kMaxTimerId; ++id)
        if (m.getTimers().isTimerRunning(id))
            return true;
    return false;
}

// The manager as a processing host has it, with no timer of its own running.
void connectToHost(ParameterManager& m, RecordingLayer& layer)
{
    layer.manager = &m;
    m.setPluginLayer(&layer);
    m.setProcessingPrepared(true);
    stopEveryTimer(m);
}

// Isolator on, then the host's Trans/Roll in an audio block: the rule switches Isolator
// off on the calling thread, which reports it through the queue.
void pressTransRollOverIsolatorInABlock(ParameterManager& m)
{
    m.beginAudioBlock();
    m.setParameterFromHost(IsolatorButton, 1.0f);
    m.setParameterFromHost(TransRollButton, 1.0f);
    m.endAudioBlock();
}

size_t watchedDescriptors() { return juce::LinuxEventLoopInternal::getRegisteredFds().size(); }

size_t openEventFds()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (! error && target.string() == "anon_inode:[eventfd]")
            ++n;
    }
    return n;
}
} // namespace

TEST(HostRoad, AReportFromTheAudioThreadWakesTheMessageLoopWithNoTimerRunning)
{
    RecordingLayer layer;
    ParameterManager manager;
    connectToHost(manager, layer);

    std::thread audio([&] { pressTransRollOverIsolatorInABlock(manager); });
    audio.join();
    ASSERT_EQ(manager.getParameterRaw(IsolatorButton), 0);
    EXPECT_TRUE(layer.calls.empty()) << "the report is the message thread's to deliver";

    EXPECT_TRUE(turnLoopUntil([&] { return layer.heardInAGesture(IsolatorButton, 0.0f); }))
        << "the report waits for a timer: the loop was not woken";
    EXPECT_FALSE(anyTimerRunning(manager));
    for (const auto& c : layer.calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
}

namespace
{
// A panel that keeps the values of display 0 as they arrive (message thread), and their
// count for the audio thread.
struct DisplayPanel : shelltest::RecordingPanel
{
    std::vector<int> values;
    std::atomic<int> count { 0 };
    void setDisplayValueRequest(ParameterManager*, int display, int value) override
    {
        if (display != 0)
            return;
        values.push_back(value);
        count.store((int) values.size(), std::memory_order_release);
    }
};
} // namespace

// The block that switches a row off queues its report and wakes the loop without an
// allocation or a lock (a wake that posted a message would do both).
TEST(HostRoad, ABlockThatQueuesAReportAndWakesTheLoopNeitherAllocatesNorLocks)
{
    RecordingLayer layer;
    ParameterManager manager;
    connectToHost(manager, layer);
    std::thread([&] { pressTransRollOverIsolatorInABlock(manager); }).join();   // first use
    ASSERT_TRUE(turnLoopUntil([&] { return layer.heardInAGesture(IsolatorButton, 0.0f); }));
    layer.calls.clear();

    rtwatch::AudioThreadWatch watch;
    std::thread([&] {
        rtwatch::Armed armed(watch);
        manager.beginAudioBlock();
        manager.setParameterFromHost(IsolatorButton, 1.0f);   // Trans/Roll goes off
        manager.endAudioBlock();
    }).join();
    ASSERT_EQ(manager.getParameterRaw(TransRollButton), 0);
    EXPECT_TRUE(watch.counts().clean()) << watch.report();
    EXPECT_TRUE(turnLoopUntil([&] { return layer.heardInAGesture(TransRollButton, 0.0f); }))
        << "the report waits for a timer: the loop was not woken";
}

// An audio thread queues numbered values for the panel while the message thread turns its
// loop: every value arrives once, in order, with no timer running. A block goes on only
// while the panel is at most `maxBehind` values behind: in bulk, so the queue never
// overflows (an overflow would re-send the panel instead); in lockstep, so each block
// queues while the drain that delivered the value before it is still running, where a
// wake the drain swallowed would leave the value waiting for good.
TEST(HostRoad, BlocksThatRaceTheWokenDrainLoseAndDoubleNothing)
{
    struct Case { const char* name; int blocks, perBlock, maxBehind; };
    for (const Case c : { Case { "bulk", 4000, 3, 300 }, Case { "lockstep", 3000, 1, 0 } })
    {
        SCOPED_TRACE(c.name);
        const int values = c.blocks * c.perBlock;
        ParameterManager manager;
        DisplayPanel panel;
        manager.addListener(&panel);
        stopEveryTimer(manager);

        std::atomic<bool> audioGaveUp { false };
        threadtest::StartLine start(2);
        std::thread audio([&] {
            start.arrive();
            for (int block = 0; block < c.blocks && ! audioGaveUp.load(); ++block)
            {
                if (! threadtest::waitUntil([&] { return block * c.perBlock - panel.count.load() <= c.maxBehind; }))
                    audioGaveUp.store(true);
                for (int k = 0; k < c.perBlock; ++k)
                    manager.setDisplayValueRequestToGui(0, block * c.perBlock + k);
            }
        });
        ASSERT_TRUE(start.arrive());
        const bool allHeard = turnLoopUntil([&] { return panel.count.load() >= values || audioGaveUp.load(); },
                                            threadtest::kTries)
                              && ! audioGaveUp.load();
        audioGaveUp.store(true);
        audio.join();
        turnLoopUntilIdle();
        manager.removeListener(&panel);

        ASSERT_TRUE(allHeard) << panel.values.size() << " of " << values << " values arrived: a wake was lost";
        ASSERT_EQ(panel.values.size(), (size_t) values) << "values doubled";
        for (int i = 0; i < values; ++i)
            ASSERT_EQ(panel.values[(size_t) i], i) << "lost, doubled or out of order at value " << i;
        EXPECT_EQ(manager.getDroppedNotificationCount(), 0);
        EXPECT_FALSE(anyTimerRunning(manager));
    }
}

// A host makes and destroys the plug-in on a thread of its own: the wake is watched from
// the loop's next turn, and a report made before that turn still arrives.
TEST(HostRoad, AManagerMadeAndDestroyedOnAnotherThreadIsWokenAndLeavesNoDescriptor)
{
    turnLoopUntilIdle();   // earlier tests' managers are no longer watched
    const size_t watchedBefore = watchedDescriptors(), eventFdsBefore = openEventFds();
    RecordingLayer layer;
    std::unique_ptr<ParameterManager> manager;
    std::thread host([&] {
        manager = std::make_unique<ParameterManager>();
        connectToHost(*manager, layer);
        pressTransRollOverIsolatorInABlock(*manager);
    });
    host.join();

    EXPECT_TRUE(turnLoopUntil([&] { return layer.heardInAGesture(IsolatorButton, 0.0f); }))
        << "the report waits for a timer: the loop was not woken";
    EXPECT_EQ(watchedDescriptors(), watchedBefore + 1);
    EXPECT_EQ(openEventFds(), eventFdsBefore + 1);

    std::thread([&] { manager.reset(); }).join();
    EXPECT_TRUE(turnLoopUntil([&] { return watchedDescriptors() == watchedBefore && openEventFds() == eventFdsBefore; }))
        << "the loop still watches, or the process still holds, the wake of a manager that is gone: "
        << watchedDescriptors() - watchedBefore << " watched, " << openEventFds() - eventFdsBefore << " open";
}

namespace
{
struct CountingTarget : ReportWaker::Target
{
    int calls = 0;
    void wokenUp() override { ++calls; }
};
} // namespace

// Wakes before the loop turns are one call; the descriptor is read, so an idle loop calls
// nothing more; a wake after the call calls again; a closed waker calls nothing.
TEST(ReportWaker, WakesBeforeATurnCallOnceTheNextWakeCallsAgainAndClosedCallsNothing)
{
    turnLoopUntilIdle();
    CountingTarget target;
    ReportWaker waker(target);
    for (int i = 0; i < 1000; ++i)
        waker.wake();
    ASSERT_TRUE(turnLoopUntil([&] { return target.calls > 0; }));
    turnLoopUntilIdle();
    EXPECT_EQ(target.calls, 1);

    waker.wake();
    ASSERT_TRUE(turnLoopUntil([&] { return target.calls > 1; })) << "a wake after the first call was lost";
    turnLoopUntilIdle();
    EXPECT_EQ(target.calls, 2);

    waker.close();
    waker.wake();
    turnLoopUntilIdle();
    EXPECT_EQ(target.calls, 2);
}
