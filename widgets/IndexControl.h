#pragma once
// The value model shared by the controls that pick a small integer index with the mouse:
// the mouse writes the index value; the value reports the change on a later message-loop
// turn; the control takes it over and tells its listeners through its AsyncUpdater on a
// further turn. Drag start and end are told at once by the concrete controls.
#include <JuceHeader.h>

class IndexControl : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::Value::Listener,
                     public juce::AsyncUpdater
{
public:
    ~IndexControl() override;

    // The index value: the newest mouse index, even before the listeners have heard of it.
    int getCurrentIndex() const { return (int) indexValue.getValue(); }

    // Ignored when index equals the index last taken over; otherwise notifies the listeners
    // later unless dontNotify is true.
    void setCurrentIndex(int index, bool dontNotify);

    void valueChanged(juce::Value& value) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void enablementChanged() override;

protected:
    explicit IndexControl(const juce::String& name);

    // The mouse's way in: writes the index value only.
    void setIndexFromMouse(int index) { indexValue = index; }

    juce::Value indexValue;
    int lastIndex = 0;
    bool hoverFlag = false;

    JUCE_DECLARE_NON_COPYABLE(IndexControl)
};

// Calls fn on every listener, stopping when a listener deletes the control.
template <typename ListenerType, typename Fn>
void callIndexListeners(juce::Component& control, juce::ListenerList<ListenerType>& listeners, Fn&& fn)
{
    juce::Component::BailOutChecker checker(&control);
    listeners.callChecked(checker, fn);
}

// Adds a non-null listener once.
template <typename ListenerType>
void addIndexListener(juce::ListenerList<ListenerType>& listeners, ListenerType* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}
