// The 52 parameters as a host sees them: names, fixed IDs, defaults, steps and texts.
#include <gtest/gtest.h>

#include <set>

#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;

namespace
{
const char* const kHostNames[52] = {
    "OutputVolume", "QuantizeButton", "AutoButton", "TapButton", "NudgePlusButton", "NudgeMinusButton",
    "InputButton", "XpadButton", "IsoLowVolume", "IsoMidVolume", "IsoHiVolume", "IsolatorButton",
    "CutAddButton", "TransRollButton", "GateDriveButton", "BankShiftButton", "RollButton", "KickButton",
    "SnareButton", "ClapButton", "HihatButton", "OverDubButton", "HoldButton", "XpadLevelVolume",
    "PitchVolume", "XpadPosition", "XpadTouch", "SceneVolume", "Sub1Volume", "Sub2Volume", "BpfEchoButton",
    "EchoButton", "NoiseButton", "SpiralUpButton", "ReverbUpButton", "HpfEchoButton", "LpfEchoButton",
    "CrushEchoButton", "SpiralDownButton", "ReverbDownButton", "VinylBrakeSwitch", "EchoSwitch",
    "BackSpinSwitch", "ReleaseLever", "DefaultSwitch", "UserSwitch", "BankLed1Button", "BankLed2Button",
    "BankLed3Button", "BankLed4Button", "DeleteButton", "MuteButton",
};
} // namespace

TEST(HostParameters, FiftyTwoRowsInTableOrderUnderTheirNamesAndFixedIds)
{
    Tvq7700pluginAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 52);
    std::set<juce::String> ids;
    std::set<juce::uint32> vst3Ids;
    for (int i = 0; i < 52; ++i)
    {
        auto* hp = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(hp, nullptr);
        EXPECT_EQ(hp->getParameterIndex(), i);
        EXPECT_EQ(hp->getName(100), kHostNames[i]);
        // Projects store the ID: it is the row's name, never its position.
        EXPECT_EQ(hp->getParameterID(), kHostNames[i]);
        ids.insert(hp->getParameterID());
        // VST3 takes a 31-bit hash of the ID: no two rows may collide.
        vst3Ids.insert((juce::uint32) hp->getParameterID().hashCode() & 0x7fffffffu);
        EXPECT_TRUE(hp->isAutomatable());
    }
    EXPECT_EQ(ids.size(), 52u);
    EXPECT_EQ(vst3Ids.size(), 52u);
}

TEST(HostParameters, DefaultsStepsAndKindFollowTheTable)
{
    Tvq7700pluginAudioProcessor p;
    // A knob keeps its 256 steps but is a continuous control to the host; the rest are
    // short lists of states.
    struct Case { int row; float defaultValue; int steps; bool boolean; bool discrete; };
    const Case cases[] = {
        { 0, 0.0f, 256, false, false },        // OutputVolume
        { 1, 1.0f, 2, true, true },            // Quantize on
        { 2, 1.0f, 2, true, true },            // AUTO on
        { 8, 128.0f / 255.0f, 256, false, false }, // Isolate bands at their centre rest
        { 9, 128.0f / 255.0f, 256, false, false },
        { 10, 128.0f / 255.0f, 256, false, false },
        { 25, 0.0f, 6, false, true },          // XpadPosition 0..5
        { 27, 0.0f, 256, false, false },
        { 28, 128.0f / 255.0f, 256, false, false },
        { 41, 1.0f, 2, true, true },           // EchoSwitch
        { 43, 0.0f, 4, false, true },          // ReleaseLever 0..3
        { 44, 1.0f, 2, true, true },           // DefaultSwitch
        { 51, 0.0f, 2, true, true },
    };
    for (const auto& c : cases)
    {
        auto* hp = p.getHostParameter(c.row);
        EXPECT_FLOAT_EQ(hp->getDefaultValue(), c.defaultValue) << c.row;
        EXPECT_EQ(hp->getNumSteps(), c.steps) << c.row;
        EXPECT_EQ(hp->isBoolean(), c.boolean) << c.row;
        EXPECT_EQ(hp->isDiscrete(), c.discrete) << c.row;
        // A fresh instance stands at its defaults.
        EXPECT_FLOAT_EQ(hp->getValue(), c.defaultValue) << c.row;
    }
}

TEST(HostParameters, AContinuousKnobValueLandsOnAStepAndIsSavedAsThatStep)
{
    // Hosts move a continuous knob anywhere between 0 and 1: the row keeps whole steps,
    // so what it reads back and what a project stores is always one of the 256 steps.
    struct Case { float sent; int step; };
    const Case cases[] = {
        { 0.0f, 0 }, { 0.001f, 0 }, { 0.3f, 76 }, { 0.5f, 127 }, { 128.0f / 255.0f, 128 },
        { 0.77777f, 198 }, { 0.999f, 254 }, { 1.0f, 255 },
    };
    for (const auto& c : cases)
    {
        ShellFixture sent, stepped;
        sent.processor->getHostParameter(tvqrow::IsoMidVolume)->setValue(c.sent);
        stepped.processor->getHostParameter(tvqrow::IsoMidVolume)->setValue((float) c.step / 255.0f);
        EXPECT_EQ(sent.manager().getParameterRaw(tvqrow::IsoMidVolume), c.step) << c.sent;
        EXPECT_FLOAT_EQ(sent.processor->getHostParameter(tvqrow::IsoMidVolume)->getValue(), (float) c.step / 255.0f)
            << c.sent;
        EXPECT_EQ(saveState(*sent.processor), saveState(*stepped.processor)) << c.sent;
    }
}

TEST(HostParameters, HostResetToDefaultsKeepsAFreshInstanceAsItIs)
{
    ShellFixture f;
    const auto fresh = saveState(*f.processor);
    for (auto* param : f.processor->getParameters())
        param->setValue(param->getDefaultValue());
    EXPECT_EQ(saveState(*f.processor), fresh);
    // The Isolate bands stay at their centre rest rather than being cut.
    for (int row : { 8, 9, 10 })
        EXPECT_EQ(f.manager().getParameterRaw(row), 128);
}

TEST(HostParameters, TextsOfAnyValueTheHostAsksAbout)
{
    Tvq7700pluginAudioProcessor p;
    struct Case { int row; float value; int raw; const char* text; };
    const Case cases[] = {
        { 8, 0.5f, 127, "49%" },              // 0.5 truncates to step 127, shown as 49%
        { 8, 128.0f / 255.0f, 128, "50%" },
        { 8, 1.0f, 255, "100%" },
        { 8, 0.0f, 0, "0%" },
        { 43, 2.0f / 3.0f, 2, "66%" },        // the lever at 2
        { 25, 0.6f, 3, "60%" },
        { 1, 1.0f, 1, "ON" },
        { 1, 0.0f, 0, "OFF" },
        { 26, 1.0f, 1, "ON" },
    };
    for (const auto& c : cases)
    {
        auto* hp = p.getHostParameter(c.row);
        // The text of a value the parameter is not set to.
        EXPECT_EQ(hp->getText(c.value, 100), c.text) << c.row;
    }

    // Stored through the host's road, the same values read back as the same steps.
    ShellFixture f;
    f.setTransport(true);
    for (const auto& c : cases)
    {
        f.automate(c.row, c.value);
        EXPECT_EQ(f.manager().getParameterRaw(c.row), c.raw) << c.row;
        EXPECT_EQ(f.processor->getHostParameter(c.row)->getCurrentValueAsText(), c.text) << c.row;
    }
}

TEST(HostParameters, EveryStepSurvivesTheHostsRoundTripsOfValueAndText)
{
    ShellFixture f;
    f.setTransport(true);
    for (int row = 0; row < 52; ++row)
    {
        auto* hp = f.processor->getHostParameter(row);
        const int range = gParaTable[row].maxValue;
        for (int raw = 0; raw <= range; ++raw)
        {
            const float v = (float) raw / (float) range;
            // A host that reads a value and writes it back does not move the step.
            f.automate(row, v);
            ASSERT_EQ(f.manager().getParameterRaw(row), raw) << row;
            f.automate(row, hp->getValue());
            ASSERT_EQ(f.manager().getParameterRaw(row), raw) << row;
            // A value typed as the shown text lands on a step with the same text.
            const auto text = hp->getText(v, 100);
            EXPECT_EQ(hp->getText(hp->getValueForText(text), 100), text) << row << " " << text;
        }
        f.automate(row, hp->getDefaultValue());   // OverDub left on would lock Hold
    }
}

TEST(HostParameters, OutOfRangeAndNonFiniteHostValuesNeverLeaveTheRowsRange)
{
    ShellFixture f;
    f.setTransport(true);
    struct Case { int row; float value; int raw; };
    const Case cases[] = {
        { 8, 2.0f, 255 },        // LV2 passes values unclamped
        { 8, -3.0f, 0 },
        { 8, 1.0e30f, 255 },     // would overflow the integer conversion
        { 43, 7.0f, 3 },
        { 25, 1.5f, 5 },
        { 1, -1.0f, 0 },
        { 27, std::numeric_limits<float>::infinity(), 255 },
        { 28, -std::numeric_limits<float>::infinity(), 0 },
    };
    for (const auto& c : cases)
    {
        f.automate(c.row, c.value);
        EXPECT_EQ(f.manager().getParameterRaw(c.row), c.raw) << c.row << " " << c.value;
        EXPECT_GE(f.processor->getHostParameter(c.row)->getValue(), 0.0f);
        EXPECT_LE(f.processor->getHostParameter(c.row)->getValue(), 1.0f);
    }
    // NaN changes nothing.
    f.automate(0, 0.5f);
    f.automate(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.manager().getParameterRaw(0), 127);
}
