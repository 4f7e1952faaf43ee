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

// The press handling and listener plumbing of the controls whose listeners hear
// "changed", "drag started" and "drag ended" (the slide switches and the release lever).
// A press tells drag started at once and then, while enabled, writes the index under the
// mouse; a drag writes it again; a release runs the widget's released() (the lever springs
// back there) and tells drag ended. The widget supplies, for this base only:
//   Listener, its listener interface, and `juce::ListenerList<Listener> listeners`;
//   changedCallback, dragStartedCallback, dragEndedCallback: the Listener members to call;
//   int indexFromMouse(const juce::MouseEvent&) const; optionally void released().
template <typename Widget>
class PressIndexControl : public IndexControl
{
public:
    // Listener is the widget's own (a default argument, read when the call is compiled).
    template <typename W = Widget>
    void addListener(typename W::Listener* listener)
    {
        addIndexListener(self().listeners, listener);
    }
    template <typename W = Widget>
    void removeListener(typename W::Listener* listener)
    {
        self().listeners.remove(listener);
    }

    void sendDragStart() { tell(Widget::dragStartedCallback); }
    void sendDragEnd() { tell(Widget::dragEndedCallback); }
    void handleAsyncUpdate() override { tell(Widget::changedCallback); }

    void mouseDown(const juce::MouseEvent& e) override
    {
        juce::Component::BailOutChecker checker(this);
        sendDragStart();
        if (! checker.shouldBailOut())
            mouseDownDragCommon(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override { mouseDownDragCommon(e); }
    void mouseUp(const juce::MouseEvent& e) override
    {
        juce::Component::mouseUp(e);
        self().released();
        sendDragEnd();
    }

protected:
    using IndexControl::IndexControl;
    // What a release does before drag ended is told: nothing, unless the widget says.
    void released() {}

private:
    Widget& self() { return static_cast<Widget&>(*this); }

    void mouseDownDragCommon(const juce::MouseEvent& e)
    {
        if (isEnabled())
            setIndexFromMouse(self().indexFromMouse(e));
    }

    template <typename Callback>
    void tell(Callback callback)
    {
        Widget* widget = &self();
        callIndexListeners(*this, widget->listeners, [widget, callback](auto& l) { (l.*callback)(widget); });
    }
};
