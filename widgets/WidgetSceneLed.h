#pragma once
// A scene light with one image per step for the upper and the lower row of effects.
#include <JuceHeader.h>

#include <vector>

class WidgetSceneLed : public juce::Component
{
public:
    explicit WidgetSceneLed(const juce::String& name);

    void setImages(const juce::Image& off, const juce::Image* up, const juce::Image* down, int count);

    // An index outside 0..count - 1, or the index already shown, is dropped.
    void setCurrentIndex(int index);
    int getCurrentIndex() const { return currentIndex; }

    bool isScene() const { return sceneState != 0; }
    bool isSceneUp() const { return sceneState == 1; }
    bool isSceneDown() const { return sceneState == 2; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

    // 0 none, 1 up, 2 down; written directly by the owner.
    int sceneState = 0;

private:
    juce::Image offImage;
    std::vector<juce::Image> upImages, downImages;
    int count = 0;
    int currentIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSceneLed)
};
