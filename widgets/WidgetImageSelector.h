#pragma once
// Shows one image of a list (the connection indicator: not connected, connected).
#include <JuceHeader.h>

#include <vector>

class WidgetImageSelector : public juce::Component
{
public:
    explicit WidgetImageSelector(const juce::String& name);

    void setImages(const juce::Image* images, int count);

    // An index outside 0..count - 1 is dropped.
    void setCurrentIndex(int index);
    int getCurrentIndex() const { return currentIndex; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

private:
    std::vector<juce::Image> images;
    int currentIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetImageSelector)
};
