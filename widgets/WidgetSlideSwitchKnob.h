/*
 * Declares a switch that needs a single knob picture, plus one for hovering, however many
 * positions it has. Pressing is handled by the base template, which is parameterised on this
 * class; the class adds the geometry, the painting and its own listener type.
 */
#pragma once
// An N-position slide switch drawn as one knob image that slides along it.
#include <JuceHeader.h>

#include "widgets/PressIndexControl.h"

class WidgetSlideSwitchKnob : public PressIndexControl<WidgetSlideSwitchKnob>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void slideSwitchChanged(WidgetSlideSwitchKnob* slideSwitch) = 0;
        virtual void slideSwitchDragStarted(WidgetSlideSwitchKnob*) {}
        virtual void slideSwitchDragEnded(WidgetSlideSwitchKnob*) {}
    };

    WidgetSlideSwitchKnob(const juce::String& name, bool horizontal);

    // positions below 2 become 2; margin is taken off the clickable length.
    void setImages(juce::Image knob, juce::Image knobOver, int positions, int margin);

    void paint(juce::Graphics& g) override;

private:
    // The callback table, indexFromMouse and the listener list are private, so the base template
    // needs friendship to use them.
    friend class PressIndexControl<WidgetSlideSwitchKnob>;
    static constexpr PressCallbacks<WidgetSlideSwitchKnob, Listener> pressCallbacks {
        &Listener::slideSwitchChanged, &Listener::slideSwitchDragStarted, &Listener::slideSwitchDragEnded };
    int indexFromMouse(const juce::MouseEvent& e) const;

    const bool horizontal;
    juce::Image knobImage, knobOverImage;
    // Starts at the same minimum setImages enforces, so the step division in paint is valid even
    // before any images are set.
    int positions = 2;
    int margin = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSlideSwitchKnob)
};
