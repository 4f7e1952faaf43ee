// One JUCE GUI initialiser for the whole panel test binary: the gtest thread is the message
// thread, and every component is painted into images without a display. The editor's
// timers are driven by hand.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "tests/HeadlessDisplay.h"
#include "editor/EditorTimers.h"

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
    stayOffEveryDisplay();
    ::testing::InitGoogleTest(&argc, argv);
    // The tests step the editor's timers by calling timerCallback; none comes from the
    // clock, however slowly a sanitizer build runs.
    EditorTimers::drivenByHand = true;
    ::testing::AddGlobalTestEnvironment(new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}
