// A state restore on the host's thread while the message thread reports values to the
// host: no report made before the restore reaches the host after it, so none undoes it
// (a host takes a report as a change for its next block).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/ThreadMeeting.h"
#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// The host's side: every value and gesture it hears, in the order heard, with whether the
// message thread told it.
class RecordingThreadsHost : public juce::AudioProcessorListener
{
public:
    struct Heard { bool value; int index; float v; bool onMessageThread; bool afterRestore; float rowThen; };
    const std::atomic<bool>* restoreDone = nullptr;   // the test's: the restore has returned

    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float v) override
    {
        const bool after = restoreDone != nullptr && restoreDone->load();
        add({ true, index, v, juce::MessageManager::getInstance()->isThisTheMessageThread(), after,
              p->getParameters()[index]->getValue() });
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add({ false, index, 0.0f, juce::MessageManager::getInstance()->isThisTheMessageThread(), false, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Heard> all()
    {
        const std::lock_guard<std::mutex> l(lock);
        return heard;
    }
    void forget()
    {
        const std::lock_guard<std::mutex> l(lock);
        heard.clear();
    }

private:
    void add(const Heard& h)
    {
        const std::lock_guard<std::mutex> l(lock);
        heard.push_back(h);
    }
    std::mutex lock;
    std::vector<Heard> heard;
};

// The processor's side of the manager, passed through, but for the first report of
// `heldRow`: that one is held after its value was read and before the processor tells the
// host (a report in flight on the message thread), until the restoring thread has finished
// or is seen waiting.
class HoldingLayer : public PluginLayer
{
public:
    explicit HoldingLayer(Tvq7700pluginAudioProcessor& p) : processor(p) {}
    int heldRow = -1;
    std::atomic<long> restorer { 0 };
    std::atomic<bool> holding { false }, restoreDone { false };
    bool restoreWaited = false;

    bool getPlayState() const override { return processor.getPlayState(); }
    void setParameterNotifyingHost(int row, float value) override { processor.setParameterNotifyingHost(row, value); }
    void beginParameterChangeGesture(int row) override { processor.beginParameterChangeGesture(row); }
    void endParameterChangeGesture(int row) override { processor.endParameterChangeGesture(row); }
    void sendValueToHost(int row, float value) override
    {
        if (row == heldRow && ! holding.exchange(true))
        {
            threadtest::waitUntil([this] { return restorer.load() != 0; });
            restoreWaited = threadtest::waitUntilAsleepOrDone(restorer.load(), [this] { return restoreDone.load(); });
        }
        processor.sendValueToHost(row, value);
    }

private:
    Tvq7700pluginAudioProcessor& processor;
};

// A project with the Output volume at 200, and an instance standing at 40 that reports it.
struct RestoreFixture : ShellFixture
{
    const float saved = 200.0f / 255.0f;
    const float before = 40.0f / 255.0f;
    std::vector<uint8_t> project;
    RecordingThreadsHost host;
    HoldingLayer layer { *processor };

    RestoreFixture()
    {
        processor->getHostParameter(OutputVolume)->setValue(saved);
        runBlock();
        project = saveState(*processor);
        processor->getHostParameter(OutputVolume)->setValue(before);
        runBlock();
        manager().dispatchPendingNotifications();
        host.restoreDone = &layer.restoreDone;
        processor->addListener(&host);
        manager().setPluginLayer(&layer);
    }
    ~RestoreFixture()
    {
        manager().setPluginLayer(nullptr);   // the processor goes next
        processor->removeListener(&host);
    }

    // A report of the row made on another thread (a rule's, the unit's): queued for the
    // message thread, with a gesture around it.
    void queueReport(int row)
    {
        std::thread([&] { manager().reportRuleChange(row); }).join();
    }
    void restoreOnHostThread()
    {
        processor->setStateInformation(project.data(), (int) project.size());
    }
};
} // namespace

TEST(RestoreReports, AReportInFlightAsTheHostRestoresEndsBeforeTheRestoreAndDoesNotUndoIt)
{
    RestoreFixture f;
    f.queueReport(OutputVolume);
    f.layer.heldRow = OutputVolume;
    // The host's thread restores the project once the message thread holds the report.
    std::thread hostThread([&] {
        f.layer.restorer.store(threadtest::currentThreadId());
        ASSERT_TRUE(threadtest::waitUntil([&] { return f.layer.holding.load(); }));
        f.restoreOnHostThread();
        f.layer.restoreDone.store(true);
    });
    f.manager().dispatchPendingNotifications();   // delivers the report, held on its way
    hostThread.join();
    ASSERT_TRUE(f.layer.holding.load()) << "the report was never delivered";
    EXPECT_TRUE(f.layer.restoreWaited) << "the restore ran while a report was in flight";
    for (int i = 0; i < 3; ++i)
    {
        f.runBlock();
        f.manager().dispatchPendingNotifications();
    }

    // Nothing read before the restore reached the host after it (a host takes it into its
    // next block), and what the host heard last of the row is the project's value, as the
    // plug-in holds it.
    float last = -1.0f;
    for (const auto& h : f.host.all())
        if (h.value && h.index == OutputVolume)
        {
            EXPECT_FALSE(h.afterRestore && h.v != h.rowThen) << "the host heard " << h.v * 255.0f
                << " after the restore, which had set " << h.rowThen * 255.0f;
            last = h.v;
        }
    EXPECT_FLOAT_EQ(f.processor->getHostParameter(OutputVolume)->getValue(), f.saved);
    EXPECT_FLOAT_EQ(last, f.saved) << "a report read before the restore reached the host after it";
}

TEST(RestoreReports, AReportQueuedBeforeARestoreNeverReachesTheHostAfterIt)
{
    struct Case { const char* label; bool messageThreadRestores; };
    for (const auto& c : { Case { "restored on the host's thread", false }, Case { "restored on the message thread", true } })
    {
        SCOPED_TRACE(c.label);
        RestoreFixture f;
        f.queueReport(OutputVolume);
        f.queueReport(IsoLowVolume);
        if (c.messageThreadRestores)
            f.restoreOnHostThread();
        else
            std::thread([&] { f.restoreOnHostThread(); }).join();
        // The host's thread tells the host every restored value itself; only what the
        // message thread tells it from here on counts.
        f.host.forget();
        for (int i = 0; i < 3; ++i)
        {
            f.runBlock();
            f.manager().dispatchPendingNotifications();
        }
        for (const auto& h : f.host.all())
            EXPECT_FALSE(h.onMessageThread && (h.index == OutputVolume || h.index == IsoLowVolume))
                << (h.value ? "value " : "gesture ") << h.index << " reported after the restore";
        EXPECT_FLOAT_EQ(f.processor->getHostParameter(OutputVolume)->getValue(), f.saved);
    }
}
