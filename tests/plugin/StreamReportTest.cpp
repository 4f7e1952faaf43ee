// A VST3 host that gives the plug-in its component handler hears what the audio thread
// changes with the block that changed it (JUCE's wrapper turns a report made on the audio
// thread into that block's output parameter changes), then is asked from the message
// thread to take every value again. The panel's and the unit's edits still reach it from
// the message thread, in gestures. The audio thread never waits for a row another thread
// is telling the host of: that row goes out with the next block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Vst3Interfaces.h"
#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// The host's side of the handler: counts the requests to take the values again.
class FakeComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    std::atomic<int> rereads { 0 };
    std::atomic<int> otherRestarts { 0 };
    std::atomic<int> references { 1 };

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID asked, void** obj) override
    {
        if (std::memcmp(asked, Steinberg::Vst::IComponentHandler_iid, sizeof(Steinberg::TUID)) == 0
            || std::memcmp(asked, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        if (flags == Steinberg::Vst::kParamValuesChanged)
            ++rereads;
        else
            ++otherRestarts;
        return Steinberg::kResultOk;
    }
};

// What the wrapper hears: each value with the thread it came on and whether a gesture of
// its row was open.
struct Heard
{
    int row;
    float value;
    std::thread::id thread;
    bool inGesture;
};

class WrapperSide : public juce::AudioProcessorListener
{
public:
    std::function<void(int row, float value)> onValue;   // called inside the report

    std::vector<Heard> of(int row)
    {
        const std::lock_guard<std::mutex> l(lock);
        std::vector<Heard> out;
        for (const auto& h : heard)
            if (h.row == row)
                out.push_back(h);
        return out;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> l(lock);
        heard.clear();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        {
            const std::lock_guard<std::mutex> l(lock);
            heard.push_back({ index, v, std::this_thread::get_id(), (open & (uint64_t { 1 } << index)) != 0 });
        }
        if (onValue)
            onValue(index, v);
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        open |= uint64_t { 1 } << index;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        open &= ~(uint64_t { 1 } << index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    std::mutex lock;
    std::vector<Heard> heard;
    std::atomic<uint64_t> open { 0 };
};

struct StreamFixture : ShellFixture
{
    FakeComponentHandler handler;
    WrapperSide wrapper;
    std::thread::id audioThread;

    explicit StreamFixture(bool withHandler = true)
    {
        if (withHandler)
            processor->setIComponentHandler(&handler);
        processor->addListener(&wrapper);
        playHead.playing = true;
        onAudioThread([&] { runBlock(); });
        manager().dispatchPendingNotifications();
    }
    ~StreamFixture()
    {
        // The processor lets go of the handler and the wrapper before they go.
        processor->setIComponentHandler(nullptr);
        processor->removeListener(&wrapper);
    }

    void set(int row, int v) { manager().setParameter(row, manager().getElement(row)->getParameterFloat(v), false); }
    // Rows set without the host, then what the wrapper heard of it forgotten.
    void prepare(const std::vector<std::pair<int, int>>& rows)
    {
        for (const auto& [row, v] : rows)
            set(row, v);
        manager().dispatchPendingNotifications();
        wrapper.clear();
        handler.rereads = 0;
    }

    // Runs the host's audio thread through `steps` (each a new thread, as hosts may do; it
    // processes a block first, so that it is the block's thread). Fails, instead of hanging,
    // when the audio thread does not come back.
    bool onAudioThread(const std::function<void()>& steps)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread audio([this, steps, done] {
            audioThread = std::this_thread::get_id();
            steps();
            done->set_value();
        });
        const bool back = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (! back)
        {
            audio.detach();   // the test fails; the process is not left to hang on it
            return false;
        }
        audio.join();
        return true;
    }
    // The host's automation on its audio thread, and the block that follows it.
    bool hostSetsOnAudioThread(const std::vector<std::pair<int, float>>& values)
    {
        return onAudioThread([&] {
            runBlock();
            for (const auto& [row, v] : values)
                automate(row, v);
            runBlock();
        });
    }
};
} // namespace

TEST(StreamReports, WhatTheAudioThreadSwitchesOffGoesOutWithItsBlockAndTheHostIsAskedToReadOnce)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> before;
        std::vector<std::pair<int, float>> host;
        std::vector<std::pair<int, float>> heard;   // in the stream, no gesture
    };
    const Case cases[] = {
        { "the lever let go ends the Release FX",
          { { IsolatorButton, 1 }, { BpfEchoButton, 1 }, { ReleaseLever, 1 } },
          { { ReleaseLever, 0.0f } },
          { { IsolatorButton, 0.0f }, { BpfEchoButton, 0.0f } } },
        { "Trans/Roll over Isolator", { { IsolatorButton, 1 } }, { { TransRollButton, 1.0f } }, { { IsolatorButton, 0.0f } } },
        { "Hold refused during OverDub", { { OverDubButton, 1 } }, { { HoldButton, 1.0f } }, { { HoldButton, 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StreamFixture f;
        f.prepare(c.before);
        ASSERT_TRUE(f.hostSetsOnAudioThread(c.host)) << "the audio thread did not come back";
        // Before the message thread ran at all: heard on the audio thread, outside any gesture.
        for (const auto& [row, value] : c.heard)
        {
            const auto heard = f.wrapper.of(row);
            ASSERT_EQ(heard.size(), 1u) << gParaTable[row].name;
            EXPECT_EQ(heard[0].value, value) << gParaTable[row].name;
            EXPECT_EQ(heard[0].thread, f.audioThread) << gParaTable[row].name;
            EXPECT_FALSE(heard[0].inGesture) << gParaTable[row].name;
        }
        EXPECT_EQ(f.handler.rereads.load(), 0) << "asked from the audio thread";

        f.manager().dispatchPendingNotifications();
        for (const auto& [row, value] : c.heard)
            EXPECT_EQ(f.wrapper.of(row).size(), 1u) << gParaTable[row].name << ": told again from the message thread";
        EXPECT_EQ(f.handler.rereads.load(), 1);
        EXPECT_EQ(f.handler.otherRestarts.load(), 0);
        f.manager().dispatchPendingNotifications();
        EXPECT_EQ(f.handler.rereads.load(), 1) << "asked again with nothing new";
    }
}

TEST(StreamReports, ThePanelsEditsStillReachTheHostFromTheMessageThreadInGestures)
{
    StreamFixture f;
    f.prepare({ { IsolatorButton, 1 } });
    // Pressed while the host processes: the press lands at the next block's start, on the
    // audio thread; the host hears it, and the row it switched off, as the user's edits.
    ASSERT_TRUE(f.onAudioThread([&] { f.runBlock(); }));
    f.manager().setToggleButtonNotifyForGui(CutAddButton);
    ASSERT_TRUE(f.onAudioThread([&] { f.runBlock(); }));
    EXPECT_EQ(f.processor->getParameterRaw(CutAddButton), 1);
    EXPECT_EQ(f.processor->getParameterRaw(IsolatorButton), 0);

    f.manager().dispatchPendingNotifications();
    const auto main = std::this_thread::get_id();
    for (const auto& [row, value] : { std::pair<int, float> { CutAddButton, 1.0f }, { IsolatorButton, 0.0f } })
    {
        const auto heard = f.wrapper.of(row);
        ASSERT_EQ(heard.size(), 1u) << gParaTable[row].name;
        EXPECT_EQ(heard[0].value, value) << gParaTable[row].name;
        EXPECT_EQ(heard[0].thread, main) << gParaTable[row].name;
        EXPECT_TRUE(heard[0].inGesture) << gParaTable[row].name;
    }
    EXPECT_EQ(f.handler.rereads.load(), 0);
}

TEST(StreamReports, WithoutAHandlerTheAudioThreadsChangesAreToldFromTheMessageThread)
{
    StreamFixture f(false);
    f.prepare({ { IsolatorButton, 1 }, { BpfEchoButton, 1 }, { ReleaseLever, 1 } });
    ASSERT_TRUE(f.hostSetsOnAudioThread({ { ReleaseLever, 0.0f } }));
    EXPECT_TRUE(f.wrapper.of(IsolatorButton).empty());
    f.manager().dispatchPendingNotifications();
    const auto heard = f.wrapper.of(IsolatorButton);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value, 0.0f);
    EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(heard[0].inGesture);
}

TEST(StreamReports, TheAudioThreadNeverWaitsForARowTheMessageThreadIsTellingTheHostOf)
{
    StreamFixture f;
    f.prepare({});
    // Isolator goes on and the message thread tells the host; while it is inside that report
    // (JUCE holds the parameter's listener lock there), the host's automation on the audio
    // thread switches Isolator off again with Cut/Add. The block must come back at once,
    // and Isolator's off goes out with the block after it.
    bool ran = false, blockCameBack = false;
    size_t heardInside = 0;
    const auto main = std::this_thread::get_id();
    f.wrapper.onValue = [&](int row, float value) {
        if (ran || row != IsolatorButton || value != 1.0f || std::this_thread::get_id() != main)
            return;
        ran = true;
        blockCameBack = f.hostSetsOnAudioThread({ { CutAddButton, 1.0f } });
        heardInside = f.wrapper.of(IsolatorButton).size();
    };
    f.processor->setParameterNotifyingHost(IsolatorButton, 1.0f);
    f.manager().dispatchPendingNotifications();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(blockCameBack) << "the audio thread waited for the message thread's report";
    EXPECT_EQ(f.processor->getParameterRaw(IsolatorButton), 0);
    EXPECT_EQ(heardInside, 1u) << "the block told the host of a row another thread was telling it of";

    ASSERT_TRUE(f.onAudioThread([&] { f.runBlock(); }));
    const auto heard = f.wrapper.of(IsolatorButton);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].value, 0.0f);
    EXPECT_EQ(heard[1].thread, f.audioThread);
}
