#pragma once
// Helpers of the skin tests: a panel holding the editor's 82 named children as the widget
// classes the editor builds them as, the expected images decoded from the built-in sets,
// and pixel comparison of rendered widgets.
#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/panel/PanelTestSupport.h"
#include "skins/SkinApply.h"
#include "skins/SkinLayout.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetDrawableButton.h"
#include "widgets/WidgetImageComponent.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSimpleImageButton.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetStepLed.h"
#include "widgets/WidgetXpadControl.h"

namespace skintest
{
inline const int kSkins[] = { 1, 2, 3 };

// The settings panel as far as the skins see it: a picture that shows text lines.
class SettingsPicture : public juce::ImageComponent, public SkinTextDisplay
{
public:
    explicit SettingsPicture(const juce::String& name) : juce::ImageComponent(name) {}
    void setDisplayString(const juce::String& text) override { shownText = text; }
    juce::String shownText;
};

inline bool isNamed(const char* name, std::initializer_list<const char*> names)
{
    for (auto* n : names)
        if (juce::String(name) == n)
            return true;
    return false;
}

// One child built as the editor builds the child of that name.
inline std::unique_ptr<juce::Component> makeChild(const char* name)
{
    const juce::String n(name);
    if (isNamed(name, { "BankButton", "TapButton", "LOAD", "Settings" }))
        return std::make_unique<WidgetSimpleImageButton>(n, false);
    if (n == "NudgeButton")
        return std::make_unique<WidgetSeesawButton>(n);
    if (isNamed(name, { "RollButton", "KickButton", "SnareButton", "ClapButton", "HihatButton" }))
        return std::make_unique<WidgetBlinkButton>(n, true);
    if (n.endsWith("Button") || (n.endsWith("Led") && n.startsWith("Bank")))
        return std::make_unique<WidgetBlinkButton>(n, false);
    if (n == "ReleaseLed")
        return std::make_unique<WidgetStepLed>(n);
    if (n == "SceneLed")
        return std::make_unique<WidgetSceneLedOpacity>(n);
    if (isNamed(name, { "SceneLabelLine", "SceneRotaryShadow", "NudgePercent" }))
        return std::make_unique<WidgetImageComponent>(n);
    if (n.endsWith("LevelMeter"))
        return std::make_unique<WidgetLevelMeter>(n, true);
    if (n == "7SegLed")
        return std::make_unique<WidgetBlinkDigits>(n);
    if (n.endsWith("Rotary"))
    {
        auto knob = std::make_unique<WidgetRotary>(n);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        return knob;
    }
    if (n.endsWith("Switch"))
        return std::make_unique<WidgetSlideSwitchKnob>(n, true);
    if (n == "XpadControl")
        return std::make_unique<WidgetXpadControl>(n);
    if (n == "ReleaseLever")
        return std::make_unique<WidgetReleaseLever>(n);
    if (n == "LINK OFF")
        return std::make_unique<WidgetDrawableButton>(n, juce::DrawableButton::ImageRaw);
    if (n == "CONNECT")
        return std::make_unique<WidgetImageSelector>(n);
    if (n == "SettingsWindow")
        return std::make_unique<SettingsPicture>(n);
    return std::make_unique<WidgetLabel>(n, juce::String());
}

// A panel with every named child in the editor's order (the settings panel hidden), and
// the members the skin frame writes.
class Panel : public juce::Component
{
public:
    Panel()
    {
        setVisible(true); // as an editor on screen: getComponentAt looks into visible components only
        for (const auto& e : gcSkinLayout)
        {
            children.push_back(makeChild(e.name));
            if (juce::String(e.name) == "SettingsWindow")
                addChildComponent(*children.back());
            else
                addAndMakeVisible(*children.back());
        }
    }

    void paint(juce::Graphics& g) override { g.drawImageAt(backgroundImage, 0, 0); }

    void apply(int skin, const juce::File& resources = {})
    {
        SkinEnvironment env = SkinEnvironment::forThisBinary();
        if (resources != juce::File())
            env.resourcesFolder = resources;
        applySkin(getSkinRecord(skin), { *this, backgroundImage, linkOffBackgroundImage, currentSkin }, env);
    }

    template <typename Widget>
    Widget& get(const char* name)
    {
        for (auto* c : getChildren())
            if (c->getName() == name)
                if (auto* w = dynamic_cast<Widget*>(c))
                    return *w;
        throw std::runtime_error(std::string("no child ") + name + " of that class");
    }

    juce::Image backgroundImage, linkOffBackgroundImage;
    std::atomic<int> currentSkin { 1 };

private:
    std::vector<std::unique_ptr<juce::Component>> children;
};

// The image "VST_<digits>.png" of a skin's built-in set, decoded; "" is the empty image.
inline juce::Image expected(int skin, const juce::String& digits)
{
    if (digits.isEmpty())
        return {};
    const auto* e = findSkinImage(skin, "VST_" + digits + ".png");
    if (e == nullptr)
    {
        ADD_FAILURE() << "no image " << digits;
        return {};
    }
    return juce::ImageFileFormat::loadFrom(e->data, (size_t) e->size);
}

// What a list of images drawn at their spots with their opacities looks like on a
// transparent w x h ground.
struct Layer
{
    juce::Image image;
    int x = 0, y = 0;
    float opacity = 1.0f;
};

inline juce::Image compose(int w, int h, std::initializer_list<Layer> layers)
{
    juce::Image out(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true);
    juce::Graphics g(out);
    for (const auto& l : layers)
        if (l.image.isValid())
        {
            juce::Graphics::ScopedSaveState s(g);
            g.setOpacity(l.opacity);
            g.drawImageAt(l.image, l.x, l.y);
        }
    return out;
}

// Number of pixels of the area (in both images) whose colours differ by more than tolerance.
inline int countDifferences(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 2)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!paneltest::near(a.getPixelAt(x, y), b.getPixelAt(x, y), tolerance))
                ++n;
    return n;
}

inline int countDifferences(const juce::Image& a, const juce::Image& b, int tolerance = 2)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;
    return countDifferences(a, b, a.getBounds(), tolerance);
}

// A Resources folder of its own for one test, removed afterwards.
class TempResources
{
public:
    TempResources()
        : dir(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("tvq-skin-resources", "", false))
    {
        dir.createDirectory();
    }
    ~TempResources() { dir.deleteRecursively(); }

    void putPng(const juce::String& name, int w, int h, juce::Colour c) const
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(paneltest::solidImage(w, h, c), out);
        dir.getChildFile(name).replaceWithData(out.getData(), out.getDataSize());
    }

    juce::File dir;
};
} // namespace skintest
