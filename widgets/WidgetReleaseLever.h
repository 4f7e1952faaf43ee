#pragma once
// The spring-loaded Release FX lever: pulled down it picks positions 0..N-1, let go it
// springs back to 0.
#include <JuceHeader.h>

#include <vector>

#include "widgets/IndexControl.h"

class WidgetReleaseLever : public IndexControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void releaseLeverChanged(WidgetReleaseLever* lever) = 0;
        virtual void releaseLeverDragStarted(WidgetReleaseLever*) {}
        virtual void releaseLeverDragEnded(WidgetReleaseLever*) {}
    };

    explicit WidgetReleaseLever(const juce::String& name);

    // One normal and one over image per position, index 0 the rest position.
    void setImages(const juce::Image* normal, const juce::Image* over, int positions);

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

    int positions = 0;
    std::vector<juce::Image> normalImages, overImages;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetReleaseLever)
};
