// The 52 parameters and the state chunk as a DAW sees them through the built bundles.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "tests/host/HostKit.h"

using hostkit::Format;

namespace
{
struct Row { const char* name; int range; float defaultValue; bool button; };

// Rows 0..51: name, steps - 1, default on the host scale, two-state.
const Row kRows[52] = {
    { "OutputVolume", 255, 0.0f, false }, { "QuantizeButton", 1, 1.0f, true }, { "AutoButton", 1, 1.0f, true },
    { "TapButton", 1, 0.0f, true }, { "NudgePlusButton", 1, 0.0f, true }, { "NudgeMinusButton", 1, 0.0f, true },
    { "InputButton", 1, 1.0f, true }, { "XpadButton", 1, 1.0f, true },
    { "IsoLowVolume", 255, 128.0f / 255.0f, false }, { "IsoMidVolume", 255, 128.0f / 255.0f, false },
    { "IsoHiVolume", 255, 128.0f / 255.0f, false }, { "IsolatorButton", 1, 0.0f, true },
    { "CutAddButton", 1, 0.0f, true }, { "TransRollButton", 1, 0.0f, true }, { "GateDriveButton", 1, 0.0f, true },
    { "BankShiftButton", 1, 0.0f, true }, { "RollButton", 1, 0.0f, true }, { "KickButton", 1, 0.0f, true },
    { "SnareButton", 1, 0.0f, true }, { "ClapButton", 1, 0.0f, true }, { "HihatButton", 1, 0.0f, true },
    { "OverDubButton", 1, 0.0f, true }, { "HoldButton", 1, 0.0f, true },
    { "XpadLevelVolume", 255, 128.0f / 255.0f, false }, { "PitchVolume", 255, 128.0f / 255.0f, false },
    { "XpadPosition", 5, 0.0f, false }, { "XpadTouch", 1, 0.0f, true }, { "SceneVolume", 255, 0.0f, false },
    { "Sub1Volume", 255, 128.0f / 255.0f, false }, { "Sub2Volume", 255, 0.0f, false },
    { "BpfEchoButton", 1, 0.0f, true }, { "EchoButton", 1, 0.0f, true }, { "NoiseButton", 1, 0.0f, true },
    { "SpiralUpButton", 1, 0.0f, true }, { "ReverbUpButton", 1, 0.0f, true }, { "HpfEchoButton", 1, 0.0f, true },
    { "LpfEchoButton", 1, 0.0f, true }, { "CrushEchoButton", 1, 0.0f, true }, { "SpiralDownButton", 1, 0.0f, true },
    { "ReverbDownButton", 1, 0.0f, true }, { "VinylBrakeSwitch", 1, 0.0f, true }, { "EchoSwitch", 1, 1.0f, true },
    { "BackSpinSwitch", 1, 0.0f, true }, { "ReleaseLever", 3, 0.0f, false }, { "DefaultSwitch", 1, 1.0f, true },
    { "UserSwitch", 1, 0.0f, true }, { "BankLed1Button", 1, 0.0f, true }, { "BankLed2Button", 1, 0.0f, true },
    { "BankLed3Button", 1, 0.0f, true }, { "BankLed4Button", 1, 0.0f, true }, { "DeleteButton", 1, 0.0f, true },
    { "MuteButton", 1, 0.0f, true },
};

// Rows a stopped host cannot set, and rows a project does not bring back.
bool gatedOrNotRestored(int row)
{
    switch (row)
    {
        case 3: case 4: case 5: case 17: case 18: case 19: case 20: case 21: case 22: case 25: case 26:
        case 32: case 43: case 50: case 51:
            return true;
        default:
            return false;
    }
}

class HostedParameters : public ::testing::TestWithParam<Format>
{
protected:
    hostkit::Loaded load()
    {
        juce::String error;
        auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), 48000.0, 256, error);
        EXPECT_NE(loaded.instance, nullptr) << error;
        return loaded;
    }
    static void runBlock(juce::AudioPluginInstance& p)
    {
        std::vector<float> l(256), r(256);
        hostkit::process(p, l, r, { 256 });
        hostkit::pumpMessages(20);
    }
};

std::string formatLabel(const ::testing::TestParamInfo<Format>& info) { return hostkit::formatName(info.param); }
} // namespace

TEST_P(HostedParameters, FiftyTwoRowsUnderTheirNamesWithTheirDefaultsAndSteps)
{
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    std::map<juce::String, int> seen;
    for (auto* param : p.getParameters())
        seen[param->getName(256)]++;
    int ours = 0;
    for (const auto& row : kRows)
    {
        EXPECT_EQ(seen[row.name], 1) << row.name;
        ours += seen[row.name];
        auto* param = hostkit::findParameter(p, row.name);
        ASSERT_NE(param, nullptr) << row.name;
        EXPECT_NEAR(param->getDefaultValue(), row.defaultValue, 1.0e-6f) << row.name;
        EXPECT_NEAR(param->getValue(), row.defaultValue, 1.0e-6f) << row.name;
        // Knobs reach the host as continuous controls; buttons, switches, the lever and
        // the position as short lists with all their states (LV2: toggles for buttons).
        const bool knob = row.range == 255;
        EXPECT_EQ(param->isDiscrete(), ! knob) << row.name;
        EXPECT_EQ(param->getNumSteps(), knob ? juce::AudioProcessor::getDefaultNumParameterSteps() : row.range + 1)
            << row.name;
        if (GetParam() == Format::LV2)   // VST3 has no two-state flag
        {
            EXPECT_EQ(param->isBoolean(), row.button) << row.name;
        }
    }
    // Besides ours, only the wrapper's own bypass.
    EXPECT_EQ(ours, 52);
    EXPECT_LE((int) p.getParameters().size(), 53);
}

TEST_P(HostedParameters, TextsAreOnOffAndTruncatedPercentages)
{
    if (GetParam() == Format::LV2)
        GTEST_SKIP() << "JUCE's LV2 hosting formats values itself, without asking the plug-in";
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    struct Case { const char* name; float value; const char* text; };
    const Case cases[] = {
        { "IsoLowVolume", 0.5f, "49%" },   // 0.5 lands on step 127
        { "IsoLowVolume", 128.0f / 255.0f, "50%" },
        { "SceneVolume", 1.0f, "100%" },
        { "ReleaseLever", 2.0f / 3.0f, "66%" },
        { "QuantizeButton", 1.0f, "ON" },
        { "QuantizeButton", 0.0f, "OFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostkit::findParameter(p, c.name)->getText(c.value, 64), c.text) << c.name;

    auto* knob = hostkit::findParameter(p, "IsoLowVolume");
    knob->setValue(0.5f);
    runBlock(p);
    EXPECT_EQ(knob->getCurrentValueAsText(), "49%");
}

TEST_P(HostedParameters, AResetToDefaultsKeepsTheIsolateBandsAtTheirRest)
{
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    for (const char* name : { "IsoLowVolume", "IsoMidVolume", "IsoHiVolume", "AutoButton" })
        hostkit::findParameter(p, name)->setValue(0.0f);
    runBlock(p);
    for (const auto& row : kRows)
    {
        auto* param = hostkit::findParameter(p, row.name);
        param->setValue(param->getDefaultValue());
    }
    runBlock(p);
    juce::MemoryBlock state;
    p.getStateInformation(state);

    auto fresh = load();
    ASSERT_NE(fresh.instance, nullptr);
    fresh.instance->setStateInformation(state.getData(), (int) state.getSize());
    runBlock(*fresh.instance);
    for (const char* name : { "IsoLowVolume", "IsoMidVolume", "IsoHiVolume" })
        EXPECT_NEAR(hostkit::findParameter(*fresh.instance, name)->getValue(), 128.0f / 255.0f, 1.0e-6f) << name;
    EXPECT_EQ(hostkit::findParameter(*fresh.instance, "AutoButton")->getValue(), 1.0f);
}

TEST_P(HostedParameters, AProjectSavedAndReloadedKeepsEveryValue)
{
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    std::map<int, float> expected;
    bool groupLit[3] = {};
    for (int row = 0; row < 52; ++row)
    {
        if (gatedOrNotRestored(row))
            continue;
        int raw = (row * 7 + 3) % (kRows[row].range + 1);
        // One lit button per exclusive group: the rules switch the others off, so a
        // project never holds two.
        const int group = (row >= 11 && row <= 14) ? 0 : (row >= 30 && row <= 39) ? 1 : (row >= 46 && row <= 49) ? 2 : -1;
        if (group >= 0 && raw != 0)
        {
            if (groupLit[group])
                raw = 0;
            groupLit[group] = true;
        }
        const float value = (float) raw / (float) kRows[row].range;
        hostkit::findParameter(p, kRows[row].name)->setValue(value);
        expected[row] = value;
    }
    runBlock(p);
    juce::MemoryBlock state;
    p.getStateInformation(state);

    auto reloaded = load();
    ASSERT_NE(reloaded.instance, nullptr);
    reloaded.instance->setStateInformation(state.getData(), (int) state.getSize());
    // LV2 tells the host the restored values from its run(), as many as its output port
    // takes per block.
    for (int i = 0; i < 4; ++i)
        runBlock(*reloaded.instance);
    for (const auto& [row, value] : expected)
        EXPECT_NEAR(hostkit::findParameter(*reloaded.instance, kRows[row].name)->getValue(), value, 1.0e-6f)
            << kRows[row].name;
}

TEST_P(HostedParameters, AfterARestoreTheHostSeesEveryRestoredValueAfterOneBlockAndOneMessageTurn)
{
    // The project's values: one lit button per exclusive group, knobs and lists off their
    // defaults. The instance it is loaded into stands elsewhere on every restored row.
    struct Scenario { const char* label; int seed; };
    const Scenario scenarios[] = { { "spread values", 3 }, { "other values", 11 }, { "defaults", -1 } };
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.label);
        auto source = load();
        auto target = load();
        ASSERT_NE(source.instance, nullptr);
        ASSERT_NE(target.instance, nullptr);
        const auto valuesFor = [](int seed)
        {
            std::map<int, float> values;
            bool groupLit[3] = {};
            for (int row = 0; row < 52; ++row)
            {
                if (gatedOrNotRestored(row))
                    continue;
                int raw = seed < 0 ? -1 : (row * 7 + seed) % (kRows[row].range + 1);
                const int group = (row >= 11 && row <= 14) ? 0 : (row >= 30 && row <= 39) ? 1 : (row >= 46 && row <= 49) ? 2 : -1;
                if (group >= 0 && raw > 0)
                {
                    if (groupLit[group])
                        raw = 0;
                    groupLit[group] = true;
                }
                values[row] = raw < 0 ? kRows[row].defaultValue : (float) raw / (float) kRows[row].range;
            }
            return values;
        };
        const auto expected = valuesFor(scenario.seed);
        for (const auto& [row, value] : expected)
            hostkit::findParameter(*source.instance, kRows[row].name)->setValue(value);
        runBlock(*source.instance);
        juce::MemoryBlock state;
        source.instance->getStateInformation(state);

        // (A bank LED cannot be lit without samples, and an unlit bank is not restored.)
        for (const auto& [row, value] : valuesFor(scenario.seed < 0 ? 5 : scenario.seed + 1))
            if (row < 46 || row > 49)
                hostkit::findParameter(*target.instance, kRows[row].name)->setValue(value);
        runBlock(*target.instance);

        auto& p = *target.instance;
        p.setStateInformation(state.getData(), (int) state.getSize());
        const auto check = [&](const char* when)
        {
            for (const auto& [row, value] : expected)
                EXPECT_NEAR(hostkit::findParameter(p, kRows[row].name)->getValue(), value, 1.0e-6f)
                    << kRows[row].name << " " << when;
            // The state keeps these at 0 by design: a restore reads them as 0.
            for (int row : { 3, 4, 5, 21, 43, 50, 51 })
                EXPECT_EQ(hostkit::findParameter(p, kRows[row].name)->getValue(), 0.0f) << kRows[row].name << " " << when;
        };
        if (GetParam() == Format::VST3)   // VST3 asks the plug-in for its values within the restore
            check("right after the restore");
        std::vector<float> l(256), r(256);
        hostkit::process(p, l, r, { 256 });
        hostkit::dispatchPendingMessages();
        check("after one block and one message turn");
        // Nothing that arrives later takes a value back.
        for (int i = 0; i < 5; ++i)
            runBlock(p);
        hostkit::pumpMessages(100);
        runBlock(p);
        hostkit::dispatchPendingMessages();
        check("later");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedParameters, ::testing::Values(Format::VST3, Format::LV2), formatLabel);

TEST_P(HostedParameters, RowsTheRulesSwitchOffOrRefuseReachTheHostAsTheChunkHoldsThem)
{
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    // Every host-side value against our chunk; the chunk keeps some rows off by design and
    // holds the lit X-PAD sound for 17..20, so those are not compared.
    const auto disagreements = [&]
    {
        juce::MemoryBlock state;
        p.getStateInformation(state);
        const auto chunk = hostkit::chunkOf(GetParam(), state);
        juce::String out;
        for (int row = 0; row < 52; ++row)
        {
            if (row == 3 || row == 4 || row == 5 || (row >= 16 && row <= 21) || row == 43 || row == 50 || row == 51)
                continue;
            const float host = hostkit::findParameter(p, kRows[row].name)->getValue();
            const float held = hostkit::chunkValue(chunk, row);
            if (std::abs(host - held) > 1.0e-6f)
                out << kRows[row].name << ": host " << host << ", chunk " << held << "; ";
        }
        return out;
    };
    using Values = std::vector<std::pair<const char*, float>>;
    struct Step { const char* label; Values set; Values expect = {}; };
    const Step steps[] = {
        { "Isolator on", { { "IsolatorButton", 1.0f } } },
        { "Trans/Roll over Isolator", { { "TransRollButton", 1.0f } }, { { "IsolatorButton", 0.0f } } },
        { "Gate/Comp over Trans/Roll", { { "GateDriveButton", 1.0f } } },
        { "BpfEcho on", { { "BpfEchoButton", 1.0f } } },
        { "Echo over BpfEcho", { { "EchoButton", 1.0f } }, { { "BpfEchoButton", 0.0f } } },
        { "Noise refused while the transport stands", { { "NoiseButton", 1.0f } },
          { { "NoiseButton", 0.0f }, { "EchoButton", 1.0f } } },
        { "SpiralDown over Echo", { { "SpiralDownButton", 1.0f } } },
        { "Hold on", { { "HoldButton", 1.0f } } },
        { "OverDub on releases Hold", { { "OverDubButton", 1.0f } }, { { "HoldButton", 0.0f } } },
        { "Hold refused during OverDub", { { "HoldButton", 1.0f } }, { { "HoldButton", 0.0f } } },
        { "OverDub off", { { "OverDubButton", 0.0f } } },
        { "Tap switches AUTO off", { { "TapButton", 1.0f } }, { { "AutoButton", 0.0f } } },
        { "Tap released", { { "TapButton", 0.0f } } },
        { "USER beside DEFAULT, BackSpin beside Echo (the host sets each row itself)",
          { { "UserSwitch", 1.0f }, { "BackSpinSwitch", 1.0f } } },
        { "two of a group in one block", { { "IsolatorButton", 1.0f }, { "CutAddButton", 1.0f } } },
        { "the Release lever out", { { "ReleaseLever", 1.0f / 3.0f } } },
        { "the lever back: the plug-in stops the running effects", { { "ReleaseLever", 0.0f } },
          { { "IsolatorButton", 0.0f }, { "CutAddButton", 0.0f }, { "SpiralDownButton", 0.0f } } },
    };
    EXPECT_EQ(disagreements(), "") << "fresh instance";
    for (const auto& step : steps)
    {
        for (const auto& [name, value] : step.set)
            hostkit::findParameter(p, name)->setValue(value);
        // The host's change reaches the plug-in with the next block; what the rules did
        // comes back through the message loop (LV2: with the block after it).
        runBlock(p);
        juce::String seen = disagreements();
        for (int i = 0; i < 25 && seen.isNotEmpty(); ++i)
        {
            runBlock(p);
            seen = disagreements();
        }
        EXPECT_EQ(seen, "") << step.label;
        for (const auto& [name, value] : step.expect)
            EXPECT_EQ(hostkit::findParameter(p, name)->getValue(), value) << step.label << ": " << name;
    }
}

namespace
{
// What a host's side of the plug-in hears from it: every value the plug-in tells it, and
// every request to take all values again (a VST3 restartComponent reaches JUCE's host as
// a processor change).
class HostSideCounter : public juce::AudioProcessorListener
{
public:
    std::atomic<int> values { 0 }, rereads { 0 };
    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float v) override
    {
        const std::lock_guard<std::mutex> l(lock);   // the plug-in's message thread may call
        ++values;
        log << p->getParameters()[index]->getName(32) << " " << v << "; ";
    }
    juce::String heardSince(int count)
    {
        const std::lock_guard<std::mutex> l(lock);
        return values.load() == count ? juce::String() : log;
    }
    void forget()
    {
        const std::lock_guard<std::mutex> l(lock);
        log.clear();
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++rereads; }

private:
    std::mutex lock;
    juce::String log;
};
} // namespace

TEST_P(HostedParameters, AfterPressesTheRulesAnswerAnIdleSecondTellsAndAsksTheHostNothing)
{
    auto loaded = load();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    for (int i = 0; i < 5; ++i)
        runBlock(p);
    HostSideCounter heard;
    p.addListener(&heard);
    // The transport stands (no play head): Noise is refused, then HPF Echo and LPF Echo
    // each switch the one before off. Each press as a generic editor makes it: the host sets
    // the value and tells its own listeners.
    const auto press = [&](const char* name) {
        auto* param = hostkit::findParameter(p, name);
        param->setValueNotifyingHost(1.0f);
        runBlock(p);
        runBlock(p);
    };
    press("NoiseButton");
    press("HpfEchoButton");
    press("LpfEchoButton");
    // The plug-in's answers (Noise refused, HPF Echo switched off) come back to it from the
    // host as values the rows already hold. Until the host shows the answers and has heard
    // nothing for five blocks (bounded: a host and plug-in that keep answering each other
    // never get there).
    const auto shows = [&](const char* name, float v) { return hostkit::findParameter(p, name)->getValue() == v; };
    int quiet = 0, blocks = 0;
    for (int last = heard.values.load(); quiet < 5 && blocks < 250; ++blocks)
    {
        runBlock(p);
        const int now = heard.values.load();
        const bool answered = shows("NoiseButton", 0.0f) && shows("HpfEchoButton", 0.0f) && shows("LpfEchoButton", 1.0f);
        quiet = (answered && now == last) ? quiet + 1 : 0;
        last = now;
    }
    ASSERT_EQ(quiet, 5) << "the host never showed the answers, or never stopped hearing values: "
                        << heard.heardSince(-1);
    // A second with nothing touched: nothing at all.
    const int afterPresses = heard.values.load();
    heard.forget();
    for (int i = 0; i < 50; ++i)
        runBlock(p);
    EXPECT_EQ(heard.heardSince(afterPresses), "") << "told while nothing was touched";
    EXPECT_EQ(heard.rereads.load(), 0) << "the host was asked to read every value again";
    p.removeListener(&heard);
}
