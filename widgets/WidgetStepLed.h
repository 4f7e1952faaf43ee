#pragma once
// The light column beside the Release FX lever: one image per step.
#include <JuceHeader.h>

#include <vector>

class WidgetStepLed : public juce::Component
{
public:
    explicit WidgetStepLed(const juce::String& name);

    void setImages(const juce::Image* images, int count);

    // An index at or above the count is dropped; one without an image shows image 0.
    void setCurrentIndex(int index);
    int getCurrentIndex() const { return currentIndex; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

private:
    std::vector<juce::Image> images;
    int currentIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetStepLed)
};
