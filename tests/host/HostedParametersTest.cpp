// The 52 parameters and the state chunk as a DAW sees them through the built bundles.
#include <gtest/gtest.h>

#include <map>

#include "HostKit.h"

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
        if (GetParam() == Format::VST3)   // LV2 carries no step count to the host
        {
            EXPECT_EQ(param->getNumSteps(), row.range + 1) << row.name;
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
        // One lit button per exclusive group: the panel switches the others off without
        // telling the host, so a project never holds two.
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

INSTANTIATE_TEST_SUITE_P(Formats, HostedParameters, ::testing::Values(Format::VST3, Format::LV2), formatLabel);
