// One JUCE GUI initialiser for the whole panel test binary: the gtest thread is the message
// thread, and every component is painted into images without a display.
#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}
