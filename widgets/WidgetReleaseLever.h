#pragma once
// The spring-loaded Release FX lever: pulled down it picks positions 0..N-1, let go it
// springs back to 0.
#include <JuceHeader.h>

#include <vector>

#include "widgets/PressIndexControl.h"

class WidgetReleaseLever : public PressIndexControl<WidgetReleaseLever>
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

    void paint(juce::Graphics& g) override;

private:
    friend class PressIndexControl<WidgetReleaseLever>;
    static constexpr PressCallbacks<WidgetReleaseLever, Listener> pressCallbacks {
        &Listener::releaseLeverChanged, &Listener::releaseLeverDragStarted, &Listener::releaseLeverDragEnded };
    int indexFromMouse(const juce::MouseEvent& e) const;
    void released();

    int positions = 0;
    std::vector<juce::Image> normalImages, overImages;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetReleaseLever)
};
