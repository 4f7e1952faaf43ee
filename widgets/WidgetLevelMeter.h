#pragma once
// A segment level meter drawn from two pictures of the whole meter (unlit and lit), with a
// peak mark held for a while and a bar that falls one segment per decay tick.
#include <JuceHeader.h>

class WidgetLevelMeter : public juce::Component, public juce::MultiTimer
{
public:
    enum TimerId
    {
        PeakHoldTimer = 0,
        DecayTimer = 1
    };

    WidgetLevelMeter(const juce::String& name, bool horizontal);
    ~WidgetLevelMeter() override;

    // Fewer than 2 segments make a meter without levels: it shows the off picture and
    // ignores every level.
    void setImages(const juce::Image& offImage, const juce::Image& onImage, const juce::Rectangle<int>& segmentArea,
                   int numSegments);

    // A level below 0 or at or above the number of segments is dropped.
    void setCurrentLevel(int level);
    int getCurrentLevel() const { return currentLevel; }
    int getPeakLevel() const { return peakLevel; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;
    void timerCallback(int timerId) override;

    const int peakHoldTime = 2000;
    const int decayInterval = 180;

private:
    // Copies segments [a, b) of the picture to the same place.
    void drawSegments(juce::Graphics& g, const juce::Image& picture, int a, int b) const;

    const bool horizontal;
    juce::Image offPicture, onPicture;
    juce::Rectangle<int> area;
    int numSegments = 0;
    float segmentPitch = 0.0f;
    int origin = 0;
    int currentLevel = 0;
    int peakLevel = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetLevelMeter)
};
