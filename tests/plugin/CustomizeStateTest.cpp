// The customize file through the processor: the host state saves the file in force and a
// restore into a new instance reads it again, sampler slots included.
#include <gtest/gtest.h>

#include "tests/plugin/ShellTestSupport.h"
#include "tests/plugin/CustomizeTestSupport.h"

using namespace fixtures;
using shelltest::restoreState;
using shelltest::saveState;

// Loads a file into one instance, saves that instance's state and restores it into a second, which
// must end up with the same values, samples and path.
TEST(CustomizeThroughTheState, ASavedCustomizeFileComesBackInANewInstanceWithItsSamples)
{
    TempFolder temp;
    // The folder name has to match the customize file's, "Set" for "Set.QCF", and the digits in
    // the name are bank and slot counted from 1.
    temp.write("Set/Sampler11.wav", pcmWav(16, 1, 48000, 300, [](uint32_t i, uint16_t) { return (int32_t) i; }));
    const std::string echo = element("SceneFx", value("Lock", 1) + element("Echo", value("CenterFeedbackCb", 0)
        + value("Sub1EchoTime1Cb", 7) + value("Sub1EchoTime2Cb", 1) + value("Sub1EchoTime3Cb", 1)
        + value("Sub1EchoTime4Cb", 1) + value("Sub2FilterTypeCb", 2)));
    const juce::File qcf = temp.writeText("Set.QCF", qcfFile(echo, "", true));

    auto a = std::make_unique<Tvq7700pluginAudioProcessor>();
    ParameterManager& ma = a->getParameterManager();
    ASSERT_EQ(ma.customize().ReadCutomizeFile(qcf), 1000);
    ma.setAllCustomizeData();
    // 7 is the Sub1EchoTime1Cb value, and no other element in the document holds a 7.
    EXPECT_EQ(a->getCustomizeData(45), 7);
    EXPECT_TRUE(ma.getEachSlotEnableState(0, 0));
    // Overwritten before the state is saved, so the second instance can only get the 7 from the
    // state. The WAV stays on disk.
    qcf.replaceWithText("changed after loading");
    const auto chunk = saveState(*a);

    auto b = std::make_unique<Tvq7700pluginAudioProcessor>();
    // A fresh instance reads 2 here, which shows that the 7 checked below comes from the restore.
    EXPECT_EQ(b->getCustomizeData(45), 2);
    restoreState(*b, chunk);
    ParameterManager& mb = b->getParameterManager();
    EXPECT_EQ(b->getCustomizeData(45), 7) << "the text in force was saved, not the file as it is now";
    EXPECT_EQ(mb.GetCustomizeDataLoadedFlag(), 1);
    EXPECT_TRUE(mb.getEachSlotEnableState(0, 0));
    EXPECT_EQ(mb.GetSamplerInfoEnd(0, 0), 300);
    PluginDSP& dsp = b->getEngine();
    // The engine's arrays count banks and pads from 1, while the manager calls above count from 0.
    // The mono file fills both channels, so 300 frames take 600 floats.
    EXPECT_EQ(dsp.samplerSlot[1][1][1] - dsp.samplerSlot[1][1][0], 600) << "300 stereo frames in bank 1, pad 1";
    // Index 598 is the left sample of the last frame, whose 16-bit value 299 is scaled by 32768.
    EXPECT_EQ(dsp.samplerSlot[1][1][0][2 * 299], 299.0f / 32768.0f);
    EXPECT_EQ(mb.customize().getQcfPath(), qcf.getFullPathName());
}

namespace
{
// An instance with a sample in bank 1 (slot 1) and a panel that records what it is told.
struct BankLedRig
{
    TempFolder temp;
    juce::File qcf;
    // Declared before m, which is bound to an object inside it; members are initialised in
    // declaration order.
    std::unique_ptr<Tvq7700pluginAudioProcessor> p = std::make_unique<Tvq7700pluginAudioProcessor>();
    ParameterManager& m = p->getParameterManager();
    shelltest::RecordingPanel panel;

    BankLedRig()
    {
        temp.write("Set/Sampler11.wav", pcmWav(16, 1, 48000, 300, [](uint32_t i, uint16_t) { return (int32_t) i; }));
        qcf = temp.writeText("Set.QCF", qcfFile("", "", true));
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(m.customize().ReadCutomizeFile(qcf), 1000);
        // Added after the first load, so the panel's record holds nothing from it.
        m.addListener(&panel);
    }
    ~BankLedRig() { m.removeListener(&panel); }

    // The state with bank 1 lit or with no bank lit.
    std::vector<uint8_t> stateWithBank1(bool lit)
    {
        m.setParameter(tvqrow::BankLed1Button, lit ? 1.0f : 0.0f, false);
        return saveState(*p);
    }
    int bank1() const { return m.getParameterRaw(tvqrow::BankLed1Button); }
    bool panelToldBank1Off() const
    {
        for (const auto& c : panel.callsFor("value", tvqrow::BankLed1Button))
            if (c.b == 0)
                return true;
        return false;
    }
};
} // namespace

TEST(BankLedsOnLoad, ARestoreLightsTheBanksItsStateHoldsAndNoOther)
{
    BankLedRig rig;
    const auto lit = rig.stateWithBank1(true);
    const auto unlit = rig.stateWithBank1(false);
    struct Step { const std::vector<uint8_t>* state; int bank1; };
    // Covers switching on, switching off, and restoring the lit state twice in a row, which would
    // fail if a restore toggled the bank instead of setting it.
    for (const Step& s : { Step { &lit, 1 }, Step { &unlit, 0 }, Step { &lit, 1 }, Step { &lit, 1 } })
    {
        restoreState(*rig.p, *s.state);
        EXPECT_EQ(rig.bank1(), s.bank1);
        EXPECT_EQ(rig.p->getParameterManager().JudgeBankSw(), s.bank1);
    }
}

TEST(BankLedsOnLoad, LoadingSamplesSwitchesALitBankOffAndTellsThePanel)
{
    BankLedRig rig;
    // Called only to light the bank; the returned state is not needed.
    rig.stateWithBank1(true);
    ASSERT_EQ(rig.bank1(), 1);
    // Drops what was recorded while lighting the bank, so an "off" found at the end comes from the
    // reload.
    rig.panel.clear();
    // The sample is gone: after the load the X-PAD is back on its own sounds, not on a silent bank.
    rig.temp.dir.getChildFile("Set/Sampler11.wav").deleteFile();
    ASSERT_EQ(rig.m.customize().ReadCutomizeFile(rig.qcf), 1000);
    EXPECT_FALSE(rig.m.getBankEnableState(0));
    EXPECT_EQ(rig.bank1(), 0);
    EXPECT_TRUE(rig.panelToldBank1Off());
}
