#pragma once
// A slide switch with one picture per position.
#include <JuceHeader.h>

#include <vector>

#include "widgets/IndexControl.h"

class WidgetSlideSwitch : public IndexControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void slideSwitchChanged(WidgetSlideSwitch* slideSwitch) = 0;
        virtual void slideSwitchDragStarted(WidgetSlideSwitch*) {}
        virtual void slideSwitchDragEnded(WidgetSlideSwitch*) {}
    };

    WidgetSlideSwitch(const juce::String& name, bool horizontal);

    // One normal and one over picture per position.
    void setImages(const juce::Image* normal, const juce::Image* over, int count);

    void addListener(Listener* listener) { addIndexListener(listeners, listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    void sendDragStart();
    void sendDragEnd();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void handleAsyncUpdate() override;

private:
    void mouseDownDragCommon(const juce::MouseEvent& e);

    const bool horizontal;
    std::vector<juce::Image> normalImages, overImages;
    int count = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSlideSwitch)
};
