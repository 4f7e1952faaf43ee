// Every widget of the kit can be built, sized and painted headless.
#include <gtest/gtest.h>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/WidgetAboutBox.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetBlinkLed.h"
#include "widgets/WidgetDrawableButton.h"
#include "widgets/WidgetImageComponent.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetMidiChSelector.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSceneLed.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSimpleImageButton.h"
#include "widgets/WidgetSlideSwitch.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetSplashScreen.h"
#include "widgets/WidgetStepLed.h"
#include "widgets/WidgetTextButton.h"
#include "widgets/WidgetXpadControl.h"

// Builds one of each listed widget with no image supplied, then gives each the same small size and
// renders it off screen through paneltest::render. The widgets are held as juce::Component
// pointers, so one loop can treat them alike whatever their constructors take. Only the width of
// the returned image is checked: the test shows that building, laying out and painting run to
// completion, not that the pixels are right.
TEST(WidgetKit, EveryWidgetPaintsWithoutImages)
{
    // Owning base pointers keep the widgets alive side by side until the test ends, when they are
    // destroyed through Component's virtual destructor.
    std::vector<std::unique_ptr<juce::Component>> widgets;
    widgets.push_back(std::make_unique<WidgetBlinkButton>("b", true));
    widgets.push_back(std::make_unique<WidgetSimpleImageButton>("s", true));
    widgets.push_back(std::make_unique<WidgetSeesawButton>("n"));
    widgets.push_back(std::make_unique<WidgetBlinkDigits>("d"));
    widgets.push_back(std::make_unique<WidgetLevelMeter>("m", true));
    widgets.push_back(std::make_unique<WidgetSceneLedOpacity>("o"));
    widgets.push_back(std::make_unique<WidgetStepLed>("l"));
    widgets.push_back(std::make_unique<WidgetImageSelector>("c"));
    widgets.push_back(std::make_unique<WidgetImageComponent>("i"));
    widgets.push_back(std::make_unique<WidgetLabel>("t", "text"));
    widgets.push_back(std::make_unique<WidgetSlideSwitchKnob>("k", true));
    widgets.push_back(std::make_unique<WidgetReleaseLever>("r"));
    widgets.push_back(std::make_unique<WidgetXpadControl>("x"));
    widgets.push_back(std::make_unique<WidgetRotary>("rot"));
    widgets.push_back(std::make_unique<WidgetAboutBox>("a"));
    widgets.push_back(std::make_unique<WidgetMidiChSelector>("ch"));
    widgets.push_back(std::make_unique<WidgetBlinkLed>("bl"));
    widgets.push_back(std::make_unique<WidgetDrawableButton>("db", juce::DrawableButton::ImageFitted));
    widgets.push_back(std::make_unique<WidgetSceneLed>("sl"));
    widgets.push_back(std::make_unique<WidgetSlideSwitch>("ss", false));
    // The one entry whose constructor takes no name argument.
    widgets.push_back(std::make_unique<WidgetSplashScreen>());
    widgets.push_back(std::make_unique<WidgetTextButton>("tb"));

    for (auto& w : widgets)
    {
        // A new Component has zero size, so the bounds must come before the render. The size
        // change also runs the widget's resized() synchronously.
        w->setBounds(0, 0, 40, 30);
        const juce::Image image = paneltest::render(*w);
        // EXPECT rather than ASSERT lets the loop go on to the remaining widgets after a failure,
        // and the name tells which one failed.
        EXPECT_EQ(image.getWidth(), 40) << w->getName();
    }
}
