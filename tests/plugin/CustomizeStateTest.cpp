// The customize file through the processor: the host state saves the file in force and a
// restore into a new instance reads it again, sampler slots included.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "plugin/CustomizeTestSupport.h"

using namespace fixtures;
using shelltest::restoreState;
using shelltest::saveState;

TEST(CustomizeThroughTheState, ASavedCustomizeFileComesBackInANewInstanceWithItsSamples)
{
    TempFolder temp;
    temp.write("Set/Sampler11.wav", pcmWav(16, 1, 48000, 300, [](uint32_t i, uint16_t) { return (int32_t) i; }));
    const std::string echo = element("SceneFx", value("Lock", 1) + element("Echo", value("CenterFeedbackCb", 0)
        + value("Sub1EchoTime1Cb", 7) + value("Sub1EchoTime2Cb", 1) + value("Sub1EchoTime3Cb", 1)
        + value("Sub1EchoTime4Cb", 1) + value("Sub2FilterTypeCb", 2)));
    const juce::File qcf = temp.writeText("Set.QCF", qcfFile(echo, "", true));

    auto a = std::make_unique<Tvq7700pluginAudioProcessor>();
    ParameterManager& ma = a->getParameterManager();
    ASSERT_EQ(ma.customize().ReadCutomizeFile(qcf), 1000);
    ma.setAllCustomizeData();
    EXPECT_EQ(a->getCustomizeData(45), 7);
    EXPECT_TRUE(ma.getEachSlotEnableState(0, 0));
    qcf.replaceWithText("changed after loading");
    const auto chunk = saveState(*a);

    auto b = std::make_unique<Tvq7700pluginAudioProcessor>();
    EXPECT_EQ(b->getCustomizeData(45), 2);
    restoreState(*b, chunk);
    ParameterManager& mb = b->getParameterManager();
    EXPECT_EQ(b->getCustomizeData(45), 7) << "the text in force was saved, not the file as it is now";
    EXPECT_EQ(mb.GetCustomizeDataLoadedFlag(), 1);
    EXPECT_TRUE(mb.getEachSlotEnableState(0, 0));
    EXPECT_EQ(mb.GetSamplerInfoEnd(0, 0), 300);
    PluginDSP& dsp = b->getEngine();
    EXPECT_EQ(dsp.samplerSlot[1][1][1] - dsp.samplerSlot[1][1][0], 600) << "300 stereo frames in bank 1, pad 1";
    EXPECT_EQ(dsp.samplerSlot[1][1][0][2 * 299], 299.0f / 32768.0f);
    EXPECT_EQ(mb.customize().getQcfPath(), qcf.getFullPathName());
}
