/*
 * Declares a switch whose press handling comes from a base template parameterised on the class
 * itself. The class supplies the mapping from mouse to index, the listener list and a table naming
 * the listener method for each event, and paints the result.
 */
#pragma once
// A slide switch with one picture per position.
#include <JuceHeader.h>

#include <vector>

#include "widgets/PressIndexControl.h"

class WidgetSlideSwitch : public PressIndexControl<WidgetSlideSwitch>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void slideSwitchChanged(WidgetSlideSwitch* slideSwitch) = 0;
        // The drag callbacks have empty bodies, so a listener has to implement slideSwitchChanged
        // only.
        virtual void slideSwitchDragStarted(WidgetSlideSwitch*) {}
        virtual void slideSwitchDragEnded(WidgetSlideSwitch*) {}
    };

    WidgetSlideSwitch(const juce::String& name, bool horizontal);

    // One normal and one over picture per position.
    void setImages(const juce::Image* normal, const juce::Image* over, int count);

    void paint(juce::Graphics& g) override;

private:
    // Gives the base template access to the private pressCallbacks, indexFromMouse and listeners.
    friend class PressIndexControl<WidgetSlideSwitch>;
    static constexpr PressCallbacks<WidgetSlideSwitch, Listener> pressCallbacks {
        &Listener::slideSwitchChanged, &Listener::slideSwitchDragStarted, &Listener::slideSwitchDragEnded };
    int indexFromMouse(const juce::MouseEvent& e) const;

    const bool horizontal;
    std::vector<juce::Image> normalImages, overImages;
    int count = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSlideSwitch)
};
