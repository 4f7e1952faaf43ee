// What the host hears of the rows the panel's rules switch off or change: for every group
// and every cause (the host's automation on the audio thread, the panel, the unit), each
// such row reaches the host as a value change in a gesture of its own, and the host's echo
// of it changes nothing. A host that follows every report agrees with the state chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>

#include "tests/rtwatch/RealtimeWatch.h"
#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
enum class Cause { hostOnAudioThread, panelValue, panelToggle, panelSlide, unit };

const char* causeName(Cause c)
{
    switch (c)
    {
        case Cause::hostOnAudioThread: return "host";
        case Cause::panelValue: return "panel value";
        case Cause::panelToggle: return "panel toggle";
        case Cause::panelSlide: return "panel slide switch";
        case Cause::unit: return "unit";
    }
    return "";
}

struct ReportFixture : ShellFixture
{
    RecordingHost host;
    ReportFixture()
    {
        processor->addListener(&host);
        setTransport(true);
        manager().dispatchPendingNotifications();
        host.events.clear();
    }
    ~ReportFixture() { processor->removeListener(&host); }

    int raw(int row) { return manager().getParameterRaw(row); }
    // Sets rows without the host, then forgets what the host heard of it.
    void prepare(const std::vector<std::pair<int, int>>& rows)
    {
        for (const auto& [row, v] : rows)
            set(row, v);
        manager().dispatchPendingNotifications();
        host.events.clear();
    }
    void set(int row, int v) { manager().setParameter(row, manager().getElement(row)->getParameterFloat(v), false); }
    float hostValueOf(int row, int v) { return manager().getElement(row)->getParameterFloat(v); }

    void cause(Cause c, int row, int v)
    {
        switch (c)
        {
            case Cause::hostOnAudioThread:
            {
                std::thread audio([&] { automate(row, hostValueOf(row, v)); });
                audio.join();
                break;
            }
            case Cause::panelValue: manager().setParameterNotifyForGui(row, v); break;
            case Cause::panelToggle: manager().setToggleButtonNotifyForGui(row); break;
            case Cause::panelSlide: manager().setSlideSwitchNotifyForGui(row, v); break;
            case Cause::unit: manager().postFromUnit(row, v); break;
        }
        manager().dispatchPendingNotifications();
    }

    // The reports of the given row: its values, and whether each came in a gesture.
    struct Report { float value; bool inGesture; };
    std::vector<Report> reportsOf(int row) const
    {
        std::vector<Report> out;
        bool open = false;
        for (const auto& e : host.events)
        {
            if (e.index != row)
                continue;
            if (e.kind == HostEvent::begin)
                open = true;
            else if (e.kind == HostEvent::end)
                open = false;
            else
                out.push_back({ e.value, open });
        }
        return out;
    }
};
} // namespace

TEST(HostReports, EveryRowARuleSwitchesOffReachesTheHostInAGestureWhateverTheCause)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> before;   // set without the host
        int row, value;                            // the change
        std::vector<Cause> causes;
        std::vector<int> switchedOff;              // each reported as 0, in a gesture
    };
    const std::vector<Cause> all = { Cause::hostOnAudioThread, Cause::panelValue, Cause::panelToggle, Cause::unit };
    const std::vector<Cause> slide = { Cause::panelSlide, Cause::unit };
    const Case cases[] = {
        { "Isolate FX", { { IsolatorButton, 1 } }, TransRollButton, 1, all, { IsolatorButton } },
        { "Scene FX", { { BpfEchoButton, 1 } }, EchoButton, 1, all, { BpfEchoButton } },
        { "Scene FX, last of the group", { { SpiralUpButton, 1 } }, ReverbDownButton, 1, all, { SpiralUpButton } },
        { "Delete and Mute", { { DeleteButton, 1 } }, MuteButton, 1, all, { DeleteButton } },
        { "sampler banks", { { BankLed2Button, 1 } }, BankLed4Button, 1, all, { BankLed2Button } },
        { "Tap switches AUTO off", { { AutoButton, 1 } }, TapButton, 1,
          { Cause::hostOnAudioThread, Cause::panelValue, Cause::unit }, { AutoButton } },
        { "OverDub releases Hold, Delete and Mute", { { HoldButton, 1 }, { MuteButton, 1 } }, OverDubButton, 1, all,
          { HoldButton, MuteButton } },
        { "OverDub releases Delete", { { DeleteButton, 1 } }, OverDubButton, 1, all, { DeleteButton } },
        { "Release FX switches", { { EchoSwitch, 1 } }, BackSpinSwitch, 1, slide, { EchoSwitch } },
        { "DEFAULT/USER", { { DefaultSwitch, 1 } }, UserSwitch, 1, slide, { DefaultSwitch } },
    };
    for (const auto& c : cases)
        for (const Cause cause : c.causes)
        {
            SCOPED_TRACE(std::string(c.what) + ", by the " + causeName(cause));
            ReportFixture f;
            f.prepare(c.before);

            f.cause(cause, c.row, c.value);
            EXPECT_EQ(f.raw(c.row), c.value);
            for (int row : c.switchedOff)
            {
                EXPECT_EQ(f.raw(row), 0) << row;
                // (A rule that also posts its switch-off may report the row twice.)
                const auto reports = f.reportsOf(row);
                ASSERT_FALSE(reports.empty()) << row;
                for (const auto& r : reports)
                {
                    EXPECT_EQ(r.value, 0.0f) << row;
                    EXPECT_TRUE(r.inGesture) << row;
                }
                EXPECT_EQ(f.host.count(HostEvent::begin, row), f.host.count(HostEvent::end, row)) << row;
            }
            // The host's own change is not told back to it; the panel's and the unit's are.
            EXPECT_EQ(f.reportsOf(c.row).size(), cause == Cause::hostOnAudioThread ? 0u : 1u);

            // The host echoes what it heard (a VST3 host sends it back as automation): no
            // row changes and nothing more is reported.
            std::vector<int> rows;
            for (int row = 0; row < kNumRows; ++row)
                rows.push_back(f.raw(row));
            const auto heard = f.host.events;
            f.host.events.clear();
            for (const auto& e : heard)
                if (e.kind == HostEvent::changed)
                    f.automate(e.index, e.value);
            f.manager().dispatchPendingNotifications();
            EXPECT_TRUE(f.host.events.empty());
            for (int row = 0; row < kNumRows; ++row)
                EXPECT_EQ(f.raw(row), rows[(size_t) row]) << row;
        }
}

TEST(HostReports, TheHostsSlideSwitchRowsAndLoneButtonsSwitchNothingAndReportNothing)
{
    // The host sets each slide-switch row itself; a button of no group, or a group with
    // nothing else lit, switches nothing off.
    struct Case { const char* what; std::vector<std::pair<int, int>> before; int row; };
    const Case cases[] = {
        { "USER beside DEFAULT", { { DefaultSwitch, 1 } }, UserSwitch },
        { "BackSpin beside Echo", { { EchoSwitch, 1 } }, BackSpinSwitch },
        { "Isolator alone", {}, IsolatorButton },
        { "Quantize", { { EchoButton, 1 } }, QuantizeButton },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReportFixture f;
        f.prepare(c.before);
        f.cause(Cause::hostOnAudioThread, c.row, 1 - f.raw(c.row));
        EXPECT_TRUE(f.host.events.empty());
    }
}

TEST(HostReports, TheEndOfAReleaseFxReportsTheEffectsItStops)
{
    // The lever returns through the host's automation; the processor ends the Release FX
    // at the start of the next frame, on the audio thread.
    ReportFixture f;
    f.prepare({ { GateDriveButton, 1 }, { SpiralUpButton, 1 }, { ReleaseLever, 1 } });
    std::thread audio([&] {
        f.automate(ReleaseLever, 0.0f);
        f.runBlock();
    });
    audio.join();
    f.manager().dispatchPendingNotifications();
    for (int row : { GateDriveButton, SpiralUpButton })
    {
        EXPECT_EQ(f.raw(row), 0) << row;
        const auto reports = f.reportsOf(row);
        ASSERT_EQ(reports.size(), 1u) << row;
        EXPECT_EQ(reports[0].value, 0.0f) << row;
    }
}

TEST(HostReports, RefusedHostValuesAreAnsweredWithTheRowsOwnOnce)
{
    struct Case { const char* what; bool playing; std::vector<std::pair<int, int>> before; int row; };
    const Case cases[] = {
        { "Hold during OverDub", true, { { OverDubButton, 1 } }, HoldButton },
        { "Noise while the transport stands", false, {}, NoiseButton },
        { "a pad while the transport stands", false, {}, SnareButton },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReportFixture f;
        f.setTransport(c.playing);
        f.prepare(c.before);
        f.cause(Cause::hostOnAudioThread, c.row, 1);
        EXPECT_EQ(f.raw(c.row), 0);
        const auto reports = f.reportsOf(c.row);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].value, 0.0f);
        EXPECT_FALSE(reports[0].inGesture);
        // The echo (0) is the row's value: not answered again.
        f.host.events.clear();
        f.cause(Cause::hostOnAudioThread, c.row, 0);
        EXPECT_TRUE(f.host.events.empty());
    }
}

TEST(HostReports, AHostChangeThatSwitchesRowsOffAllocatesNothingAndTakesNoLockOnTheAudioThread)
{
    ReportFixture f;
    f.prepare({ { IsolatorButton, 1 }, { BpfEchoButton, 1 }, { HoldButton, 1 }, { AutoButton, 1 } });
    // In this order, each watched on its own.
    struct Step { const char* what; int row; float value; };
    const Step steps[] = {
        { "Trans/Roll over Isolator", TransRollButton, 1.0f },
        { "Echo over BPF Echo", EchoButton, 1.0f },
        { "OverDub over Hold", OverDubButton, 1.0f },
        { "Tap over AUTO (a tap measured)", TapButton, 1.0f },
        { "Hold refused during OverDub", HoldButton, 1.0f },
        { "Tap let go", TapButton, 0.0f },
        { "AUTO (the tap restarted)", AutoButton, 1.0f },
    };
    constexpr size_t kSteps = std::size(steps);
    rtwatch::AudioThreadWatch watches[kSteps];
    std::thread audio([&] {
        // The host's audio thread: it has processed before (unwatched), then each change's
        // automation and the block after it run the rules under that change's watch.
        f.runBlock();
        for (size_t i = 0; i < kSteps; ++i)
        {
            const rtwatch::Armed armed(watches[i]);
            f.automate(steps[i].row, steps[i].value);
            f.runBlock();
        }
    });
    audio.join();
    for (size_t i = 0; i < kSteps; ++i)
    {
        EXPECT_EQ(watches[i].counts().allocations, 0) << steps[i].what << "\n" << watches[i].report();
        EXPECT_EQ(watches[i].counts().locks, 0) << steps[i].what << "\n" << watches[i].report();
    }
    f.manager().dispatchPendingNotifications();
    for (int row : { IsolatorButton, BpfEchoButton, AutoButton })
        EXPECT_EQ(f.reportsOf(row).size(), 1u) << row;
    EXPECT_EQ(f.reportsOf(HoldButton).size(), 2u);   // switched off by OverDub, then refused
}

TEST(HostReports, AHostThatFollowsEveryReportAgreesWithTheStateChunkAfterEveryStep)
{
    // Host-side values as a DAW keeps them: what it set, then what it was told.
    struct FollowingHost : juce::AudioProcessorListener
    {
        std::map<int, float> values;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override { values[index] = v; }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override {}
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    ReportFixture f;
    f.setTransport(false);
    FollowingHost daw;
    for (int row = 0; row < kNumHostRows; ++row)
        daw.values[row] = f.processor->getHostParameter(row)->getValue();
    f.processor->addListener(&daw);

    struct Step { const char* what; Cause cause; int row, value; };
    const Step steps[] = {
        { "host: Isolator", Cause::hostOnAudioThread, IsolatorButton, 1 },
        { "host: Trans/Roll over Isolator", Cause::hostOnAudioThread, TransRollButton, 1 },
        { "panel: Gate/Comp over Trans/Roll", Cause::panelToggle, GateDriveButton, 1 },
        { "panel value: Isolator over Gate/Comp", Cause::panelValue, IsolatorButton, 1 },
        { "host: Echo", Cause::hostOnAudioThread, EchoButton, 1 },
        { "host: Noise refused while stopped", Cause::hostOnAudioThread, NoiseButton, 1 },
        { "panel: BpfEcho over Echo", Cause::panelToggle, BpfEchoButton, 1 },
        { "host: Hold", Cause::hostOnAudioThread, HoldButton, 1 },
        { "panel: OverDub releases Hold", Cause::panelValue, OverDubButton, 1 },
        { "host: Hold refused during OverDub", Cause::hostOnAudioThread, HoldButton, 1 },
        { "host: OverDub off", Cause::hostOnAudioThread, OverDubButton, 0 },
        { "host: Hold", Cause::hostOnAudioThread, HoldButton, 1 },
        { "host: OverDub releases Hold", Cause::hostOnAudioThread, OverDubButton, 1 },
        { "panel: OverDub off", Cause::panelValue, OverDubButton, 0 },
        { "panel: Tap switches AUTO off", Cause::panelValue, TapButton, 1 },
        { "panel: Tap released", Cause::panelValue, TapButton, 0 },
        { "host: AUTO", Cause::hostOnAudioThread, AutoButton, 1 },
        { "host: Tap switches AUTO off", Cause::hostOnAudioThread, TapButton, 1 },
        { "host: Tap released", Cause::hostOnAudioThread, TapButton, 0 },
        { "panel: USER", Cause::panelToggle, UserSwitch, 1 },
        { "unit: BackSpin", Cause::unit, BackSpinSwitch, 1 },
        { "host: bank 1", Cause::hostOnAudioThread, BankLed1Button, 1 },
        { "panel value: bank 3 over bank 1", Cause::panelValue, BankLed3Button, 1 },
        { "unit: Mute over nothing", Cause::unit, MuteButton, 1 },
        { "host: Delete over Mute", Cause::hostOnAudioThread, DeleteButton, 1 },
    };
    for (const auto& step : steps)
    {
        if (step.cause == Cause::hostOnAudioThread)
            daw.values[step.row] = f.hostValueOf(step.row, step.value);
        f.cause(step.cause, step.row, step.value);
        const auto chunk = saveState(*f.processor);
        for (int row = 0; row < kNumHostRows; ++row)
        {
            // The chunk keeps these rows off by design (and holds the lit X-PAD sound for
            // 17..20): the host is compared with the row itself there.
            const bool savedOff = row == TapButton || row == NudgePlusButton || row == NudgeMinusButton
                                  || row == OverDubButton || row == ReleaseLever || row == DeleteButton
                                  || row == MuteButton || (row >= KickButton && row <= HihatButton);
            float held = f.manager().getParameter(row);
            if (! savedOff)
                std::memcpy(&held, chunk.data() + 12 + 4 * (size_t) row, 4);
            EXPECT_EQ(daw.values[row], held) << step.what << ": " << gParaTable[row].name;
        }
    }
    f.processor->removeListener(&daw);
}
