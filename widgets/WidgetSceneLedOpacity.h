#pragma once
// The light around the Scene FX knob: a max image over a min image, its opacity following
// the brightness index, in the upper-row or the lower-row colour.
#include <JuceHeader.h>

class WidgetSceneLedOpacity : public juce::Component
{
public:
    explicit WidgetSceneLedOpacity(const juce::String& name);

    void setImages(const juce::Image& off, const juce::Image& upMax, const juce::Image& downMax,
                   const juce::Image& upMin, const juce::Image& downMin, int levels);

    // An index outside 0..levels - 1 is dropped.
    void setCurrentIndex(int index);
    int getCurrentIndex() const { return brightnessIndex; }

    bool isScene() const { return sceneState != 0; }
    bool isSceneUp() const { return sceneState == 1; }
    bool isSceneDown() const { return sceneState == 2; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

    // 0 no scene effect, 1 upper row, 2 lower row; written by the editor.
    int sceneState = 0;

private:
    juce::Image offImage, upMaxImage, downMaxImage, upMinImage, downMinImage;
    int levels = 0;
    int brightnessIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSceneLedOpacity)
};
