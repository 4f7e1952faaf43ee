// One writer for the rows the panel's rules govern. The panel (the message thread) and the
// host's automation (a real audio thread processing blocks) change two rows of one group
// from one start line, round after round: every round must end as if the two changes had
// been made one after the other, in either order, and the host must hold what the
// plug-in holds and saves. What the audio thread causes lands at a defined point of the
// stream: with the message thread held back or busy, the rows move block by block the same.
#include <gtest/gtest.h>

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ThreadMeeting.h"
#include "tests/rtwatch/RealtimeWatch.h"
#include "tests/plugin/ShellTestSupport.h"

using namespace tvqrow;

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 150;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kRounds = 150;
#else
constexpr int kRounds = 2000;
#endif
#else
constexpr int kRounds = 2000;
#endif

// Waits until done() holds, giving the processor away at every try: the other side may
// share this processor (a pinned run), and every round waits several times.
template <typename Done>
bool waitYielding(Done&& done)
{
    for (long i = 0; ! done(); ++i)
    {
        if (i >= threadtest::kTries)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A DAW's idea of each host row: what it set itself, then whatever the plug-in told it.
struct FollowingHost : juce::AudioProcessorListener
{
    std::array<std::atomic<float>, kNumHostRows> values {};
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        if (index >= 0 && index < kNumHostRows)
            values[(size_t) index].store(v);
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override {}
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

enum class Panel { toggle, value, slide };

struct Case
{
    const char* what;
    std::vector<int> rows;      // the group: all at 0 before each round
    Panel panel;                // what the panel does to panelRow
    int panelRow;
    int hostRow;                // the host sets it to 1
    bool exclusive;             // at most one of the rows may be on
};

const Case kCases[] = {
    { "Isolate FX", { IsolatorButton, CutAddButton, TransRollButton, GateDriveButton }, Panel::toggle, IsolatorButton,
      CutAddButton, true },
    { "Scene FX",
      { BpfEchoButton, EchoButton, NoiseButton, SpiralUpButton, ReverbUpButton, HpfEchoButton, LpfEchoButton,
        CrushEchoButton, SpiralDownButton, ReverbDownButton },
      Panel::toggle, HpfEchoButton, EchoButton, true },
    { "Release FX types", { VinylBrakeSwitch, EchoSwitch, BackSpinSwitch }, Panel::slide, EchoSwitch, BackSpinSwitch,
      false },
    { "DEFAULT/USER", { DefaultSwitch, UserSwitch }, Panel::slide, UserSwitch, DefaultSwitch, false },
    { "sampler banks", { BankLed1Button, BankLed2Button, BankLed3Button, BankLed4Button }, Panel::toggle,
      BankLed1Button, BankLed3Button, true },
    { "Delete and Mute", { DeleteButton, MuteButton }, Panel::toggle, DeleteButton, MuteButton, true },
    { "Tap and AUTO", { TapButton, AutoButton }, Panel::value, TapButton, AutoButton, false },
    { "OverDub and Hold", { OverDubButton, HoldButton }, Panel::value, OverDubButton, HoldButton, true },
};

void panelAction(ParameterManager& m, const Case& c)
{
    switch (c.panel)
    {
        case Panel::toggle: m.setToggleButtonNotifyForGui(c.panelRow); break;
        case Panel::value: m.setParameterNotifyForGui(c.panelRow, 1); break;
        case Panel::slide: m.setSlideSwitchNotifyForGui(c.panelRow, 1); break;
    }
}

std::vector<int> rawsOf(Tvq7700pluginAudioProcessor& p, const std::vector<int>& rows)
{
    std::vector<int> v;
    for (int row : rows)
        v.push_back(p.getParameterRaw(row));
    return v;
}

std::string show(const Case& c, const std::vector<int>& raws)
{
    std::string s;
    for (size_t i = 0; i < raws.size(); ++i)
        if (raws[i] != 0)
            s += std::string(gParaTable[c.rows[i]].name) + "=" + std::to_string(raws[i]) + " ";
    return s.empty() ? "all off" : s;
}

struct Instance
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> p = std::make_unique<Tvq7700pluginAudioProcessor>();
    shelltest::TransportPlayHead playHead;
    FollowingHost daw;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
    // When set, the blocks and the host's automation run under it (the wrapper's callback
    // lock outside it): what the panel's changes do on the audio thread is watched too.
    rtwatch::AudioThreadWatch* watch = nullptr;

    Instance()
    {
        playHead.playing = true;
        p->setPlayHead(&playHead);
        p->prepareToPlay(48000.0, 64);
        for (int row = 0; row < kNumHostRows; ++row)
            daw.values[(size_t) row].store(p->getHostParameter(row)->getValue());
        p->addListener(&daw);
    }
    ~Instance()
    {
        p->removeListener(&daw);
        p->releaseResources();
        p->setPlayHead(nullptr);
    }
    ParameterManager& manager() { return p->getParameterManager(); }
    void block()
    {
        buffer.clear();
        const juce::ScopedLock sl(p->getCallbackLock());
        std::optional<rtwatch::Armed> armed;
        if (watch != nullptr)
            armed.emplace(*watch);
        p->processBlock(buffer, midi);
    }
    // The host's automation: the DAW holds the value it sends.
    void automate(int row, float v)
    {
        daw.values[(size_t) row].store(v);
        std::optional<rtwatch::Armed> armed;
        if (watch != nullptr)
            armed.emplace(*watch);
        p->getHostParameter(row)->setValue(v);
    }
    void resetRows(const Case& c)
    {
        for (int row : c.rows)
            if (p->getParameterRaw(row) != 0 || daw.values[(size_t) row].load() != 0.0f)
                automate(row, 0.0f);
    }
};

// What the two changes give made one after the other, in each order, on one thread.
std::vector<std::vector<int>> serialOutcomes(const Case& c)
{
    std::vector<std::vector<int>> out;
    for (const bool panelFirst : { true, false })
    {
        Instance i;
        i.block();
        i.resetRows(c);
        i.block();
        if (panelFirst)
            panelAction(i.manager(), c);
        i.manager().dispatchPendingNotifications();
        i.automate(c.hostRow, 1.0f);
        i.block();
        if (! panelFirst)
            panelAction(i.manager(), c);
        i.manager().dispatchPendingNotifications();
        i.block();
        i.manager().dispatchPendingNotifications();
        out.push_back(rawsOf(*i.p, c.rows));
    }
    return out;
}

// The host's view of every row of the case equals the row's value and what the state saves.
::testing::AssertionResult hostAgrees(Instance& i, const Case& c)
{
    juce::MemoryBlock chunk;
    i.p->getStateInformation(chunk);
    for (int row : c.rows)
    {
        const float held = i.p->getHostParameter(row)->getValue();
        const float seen = i.daw.values[(size_t) row].load();
        if (seen != held)
            return ::testing::AssertionFailure() << "the host holds " << seen << " for " << gParaTable[row].name
                                                 << ", the plug-in " << held;
        const bool momentary = row == TapButton || row == OverDubButton || row == DeleteButton || row == MuteButton;
        float saved = 0.0f;
        std::memcpy(&saved, static_cast<const char*>(chunk.getData()) + 12 + 4 * (size_t) row, 4);
        if (! momentary && saved != held)
            return ::testing::AssertionFailure() << "the state saves " << saved << " for " << gParaTable[row].name
                                                 << ", the plug-in holds " << held;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(OneWriter, ThePanelAgainstHostAutomationOnTheAudioThreadEndsEveryRoundAsOneChangeAfterTheOther)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const auto serial = serialOutcomes(c);

        Instance i;
        i.block();   // the transport plays
        auto& m = i.manager();

        std::atomic<int> roundAsked { -1 }, roundReady { -1 }, roundDone { -1 };
        std::atomic<bool> quit { false };
        std::atomic<long> blocks { 0 };
        std::unique_ptr<threadtest::StartLine> line;
        std::atomic<threadtest::StartLine*> lineOfRound { nullptr };
        std::atomic<bool> audioMissedTheLine { false };
        rtwatch::AudioThreadWatch watch;

        std::thread audio([&] {
            i.block();
            i.block();   // the thread's first blocks, unwatched
            i.watch = &watch;
            int handled = -1;
            while (! quit.load())
            {
                const int r = roundAsked.load();
                if (r != handled)
                {
                    handled = r;
                    i.resetRows(c);
                    i.block();
                    blocks.fetch_add(1);
                    roundReady.store(r);
                    if (! lineOfRound.load()->arrive())
                        audioMissedTheLine.store(true);
                    i.automate(c.hostRow, 1.0f);
                    i.block();
                    blocks.fetch_add(1);
                    roundDone.store(r);
                    continue;
                }
                i.block();
                blocks.fetch_add(1);
                std::this_thread::yield();
            }
        });

        int twoOn = 0, notSerial = 0, hostDisagrees = 0;
        std::string firstFault;
        for (int r = 0; r < kRounds; ++r)
        {
            line = std::make_unique<threadtest::StartLine>(2);
            lineOfRound.store(line.get());
            roundAsked.store(r);
            ASSERT_TRUE(waitYielding([&] {
                m.dispatchPendingNotifications();
                return roundReady.load() == r;
            })) << "the audio thread did not take round " << r;
            ASSERT_TRUE(line->arrive()) << "round " << r;
            panelAction(m, c);
            const long after = blocks.load();
            // The panel's change lands at a block start at the latest; then every report
            // reaches the host.
            ASSERT_TRUE(waitYielding([&] {
                m.dispatchPendingNotifications();
                return roundDone.load() == r && blocks.load() >= after + 2 && ! m.hasPendingNotifications();
            })) << "round " << r << " did not settle";
            m.dispatchPendingNotifications();

            const auto raws = rawsOf(*i.p, c.rows);
            int on = 0;
            for (int v : raws)
                on += v != 0 ? 1 : 0;
            const bool isSerial = raws == serial[0] || raws == serial[1];
            const auto agrees = hostAgrees(i, c);
            twoOn += c.exclusive && on > 1 ? 1 : 0;
            notSerial += isSerial ? 0 : 1;
            hostDisagrees += agrees ? 0 : 1;
            if (firstFault.empty() && (! isSerial || ! agrees || (c.exclusive && on > 1)))
                firstFault = "round " + std::to_string(r) + ": " + show(c, raws) + "(one after the other: "
                             + show(c, serial[0]) + "or " + show(c, serial[1]) + ") " + agrees.message();
        }
        quit.store(true);
        audio.join();
        i.watch = nullptr;
        EXPECT_FALSE(audioMissedTheLine.load());
        EXPECT_TRUE(watch.counts().clean()) << watch.report();
        EXPECT_EQ(twoOn, 0) << firstFault;
        EXPECT_EQ(notSerial, 0) << firstFault;
        EXPECT_EQ(hostDisagrees, 0) << firstFault;
    }
}

namespace
{
// A host's audio thread that processes one block each time it is asked to, running the
// block's automation first (as VST3 and LV2 deliver it), and records every row and the
// output after each block.
class SteppedAudioThread
{
public:
    using Automation = std::function<void(int block, Instance&)>;
    struct Record
    {
        std::vector<int> rows;
        std::vector<float> out;
    };

    SteppedAudioThread(Instance& i, Automation a) : instance(i), automation(std::move(a))
    {
        thread = std::thread([this] { run(); });
    }
    ~SteppedAudioThread()
    {
        quit.store(true);
        thread.join();
    }
    // Asks for block k and waits for it, running `whileWaiting` meanwhile.
    bool processBlock(int k, const std::function<void()>& whileWaiting)
    {
        asked.store(k);
        return waitYielding([&] {
            if (whileWaiting)
                whileWaiting();
            return done.load() == k;
        });
    }
    std::vector<Record> records;   // read after the last block

private:
    void run()
    {
        int last = -1;
        while (! quit.load())
        {
            const int k = asked.load();
            if (k == last)
            {
                std::this_thread::yield();
                continue;
            }
            last = k;
            automation(k, instance);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 64; ++s)
                    instance.buffer.setSample(ch, s, (float) (0.3 * std::sin(0.05 * (k * 64 + s) + ch)));
            {
                const juce::ScopedLock sl(instance.p->getCallbackLock());
                instance.p->processBlock(instance.buffer, instance.midi);
            }
            Record r;
            for (int row = 0; row < kNumRows; ++row)
                r.rows.push_back(instance.p->getParameterRaw(row));
            for (int ch = 0; ch < 2; ++ch)
                r.out.insert(r.out.end(), instance.buffer.getReadPointer(ch), instance.buffer.getReadPointer(ch) + 64);
            records.push_back(std::move(r));
            done.store(k);
        }
    }

    Instance& instance;
    Automation automation;
    std::atomic<int> asked { -1 }, done { -1 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

constexpr int kScriptBlocks = 40;

// The host's automation of the script, before each block.
void hostScript(int k, Instance& i)
{
    switch (k)
    {
        case 1: i.automate(BankLed2Button, 1.0f); break;
        case 2: i.automate(BankShiftButton, 1.0f); break;
        case 3: i.automate(SnareButton, 1.0f); break;   // BANK SHIFT held: bank 2 goes off (a posted change)
        case 5: i.automate(SnareButton, 0.0f); break;
        case 6: i.automate(BankShiftButton, 0.0f); break;
        case 8: i.automate(IsolatorButton, 1.0f); i.automate(BpfEchoButton, 1.0f); break;
        case 10: i.automate(ReleaseLever, 1.0f / 3.0f); break;
        case 13: i.automate(ReleaseLever, 0.0f); break;   // the host lets the lever go
        case 14: i.automate(EchoSwitch, 1.0f); i.automate(CutAddButton, 1.0f); break;
        case 16: i.automate(HpfEchoButton, 1.0f); break;
        default: break;
    }
}

// The unit's changes, posted between blocks (the unit's thread does it in a host; here the
// test's, so that each lands in a known block whatever the message thread does).
void unitScript(int k, ParameterManager& m)
{
    switch (k)
    {
        case 20: m.postFromUnit(ReleaseLever, 2); break;
        case 24: m.postFromUnit(ReleaseLever, 0); break;   // the unit lets the lever go: its end posts switch-offs
        case 28: m.postFromUnit(XpadDspPosition, 3); break;   // the engine's position: the host's row follows
        default: break;
    }
}

std::vector<SteppedAudioThread::Record> playScript(bool messageThreadHeldBack, Instance& i)
{
    auto& m = i.manager();
    SteppedAudioThread audio(i, hostScript);
    const std::function<void()> busy = [&m] { m.dispatchPendingNotifications(); };
    for (int k = 0; k < kScriptBlocks; ++k)
    {
        unitScript(k, m);
        if (! messageThreadHeldBack)
            m.dispatchPendingNotifications();
        EXPECT_TRUE(audio.processBlock(k, messageThreadHeldBack ? std::function<void()>() : busy)) << "block " << k;
        // The bank the host's pad switches in BANK SHIFT, and the host's position row that
        // follows the unit's, each posted on the audio thread: in force after their block.
        if (k == 2 || k == 3)
        {
            EXPECT_EQ(i.p->getParameterRaw(BankLed2Button), k == 2 ? 1 : 0) << "block " << k;
        }
        if (k == 29)
        {
            EXPECT_EQ(i.p->getParameterRaw(XpadPosition), 4) << "the host's position row after block " << k;
        }
    }
    return audio.records;
}
} // namespace

TEST(OneWriter, WhatTheAudioThreadCausesLandsAtTheNextBlockWhetherTheMessageThreadIsHeldBackOrBusy)
{
    Instance held, busy;
    const auto a = playScript(true, held);
    const auto b = playScript(false, busy);
    ASSERT_EQ(a.size(), (size_t) kScriptBlocks);
    ASSERT_EQ(b.size(), (size_t) kScriptBlocks);
    for (int k = 0; k < kScriptBlocks; ++k)
    {
        for (int row = 0; row < kNumRows; ++row)
            EXPECT_EQ(a[(size_t) k].rows[(size_t) row], b[(size_t) k].rows[(size_t) row])
                << "block " << k << ", " << gParaTable[row].name;
        EXPECT_TRUE(a[(size_t) k].out == b[(size_t) k].out) << "the output of block " << k;
    }
    // The Release FX that the unit ended switched the effects off in the block after.
    EXPECT_EQ(a[24].rows[ReleaseLever], 0);
    // Once the message thread runs, the host hears every change: it holds what the plug-in
    // holds and saves.
    for (auto* i : { &held, &busy })
    {
        i->manager().dispatchPendingNotifications();
        std::vector<int> all;
        for (int row = 0; row < kNumHostRows; ++row)
            if (row != XpadTouch && row != ReleaseLever && row != NudgePlusButton && row != NudgeMinusButton)
                all.push_back(row);
        const Case everyRow { "every row", all, Panel::toggle, 0, 0, false };
        EXPECT_TRUE(hostAgrees(*i, everyRow));
    }
}
