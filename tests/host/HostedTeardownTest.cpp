// A VST3 instance that its host takes down while the plug-in's own message thread is
// telling the host a value. On Linux that thread is the plug-in's (no panel gives it a
// host run loop), and the host's thread runs the teardown beside it.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/ThreadMeeting.h"
#include "tests/host/HostKit.h"
#include "tests/host/Vst3DirectHost.h"

namespace
{
// The host's side of the edit controller. The first value the plug-in's message thread
// tells it is held there, inside the controller (a report in flight), until the host's
// thread has finished its teardown steps or is seen waiting.
class HoldingHandler : public vst3direct::ControllerHandler
{
public:
    explicit HoldingHandler(long hostThread) : host(hostThread) {}

    std::atomic<bool> held { false }, going { false }, hostDone { false }, hostWaited { false };
    std::atomic<int> valuesAfterTeardown { 0 };
    double value = -1.0;

    void beginEdit(uint32_t) override {}
    void endEdit(uint32_t) override {}
    void performEdit(uint32_t, double v) override
    {
        if (threadtest::currentThreadId() == host)
            return;
        if (hostDone.load())
            ++valuesAfterTeardown;
        if (held.load())
            return;   // only the first is held (one message thread calls)
        value = v;
        held.store(true);
        threadtest::waitUntil([this] { return going.load(); });
        hostWaited.store(threadtest::waitUntilAsleepOrDone(host, [this] { return hostDone.load(); }));
    }

private:
    const long host;
};
} // namespace

TEST(HostedTeardown, AVst3ControllerTakenDownWhileItReportsAValueWaitsForTheReportToEnd)
{
    // JUCE's host and Ardour 7 take an instance down in this order: deactivation (when it
    // is active), the connections undone (JUCE's wrapper takes the message manager's lock
    // there), the handler dropped, the controller terminated. A report that the message
    // thread begins after the connections are undone is still inside the controller while
    // the host terminates it; JUCE 7.0.5's wrapper then removed its listener and its
    // processor under the report, which crashed now and then.
    struct Case { const char* label; bool activate; };
    for (const auto& c : { Case { "activated, then deactivated", true }, Case { "never activated", false } })
    {
        SCOPED_TRACE(c.label);
        vst3direct::Host host;
        std::string error;
        const auto bundle = hostkit::bundlePath(hostkit::Format::VST3).toStdString();
        const bool loaded = c.activate ? host.load(bundle, TVQ_PLUGIN_NAME, 48000.0, 256, {}, error)
                                       : host.loadInactive(bundle, TVQ_PLUGIN_NAME, 48000.0, 256, error);
        ASSERT_TRUE(loaded) << error;
        HoldingHandler handler(threadtest::currentThreadId());
        ASSERT_TRUE(host.addController(handler, error)) << error;
        const auto noise = host.parameterId("NoiseButton");
        ASSERT_NE(noise, 0u);

        host.deactivate();
        host.disconnect();
        // Noise while the transport stands is refused: the plug-in tells the host 0.
        host.setControllerValue(noise, 1.0);
        ASSERT_TRUE(threadtest::waitUntil([&] { return handler.held.load(); })) << "the plug-in never reported";
        EXPECT_EQ(handler.value, 0.0);

        handler.going.store(true);
        host.dropHandler();
        host.terminateController();
        handler.hostDone.store(true);
        EXPECT_TRUE(handler.hostWaited.load()) << "the host dropped its handler and terminated the controller "
                                                  "while a report was inside it";
        // Nothing reaches the host once it has dropped its handler.
        EXPECT_EQ(handler.valuesAfterTeardown.load(), 0);
    }
}
