#pragma once
// PressIndexControl<Widget>: the press handling and listener plumbing of the index controls
// whose listeners hear "changed", "drag started" and "drag ended" (the slide switches and
// the release lever). A press tells drag started at once and then, while enabled, writes
// the index under the mouse; a drag writes it again; a release runs the widget's released()
// (the lever springs back there) and tells drag ended. The index value itself and its
// delayed "changed" are IndexControl's.
//
// A widget `class W : public PressIndexControl<W>` supplies, for this base only:
//   - its listener interface `Listener` and `juce::ListenerList<Listener> listeners`;
//   - `static constexpr PressCallbacks<W, Listener> pressCallbacks`, the three Listener
//     members to call: { changed, drag started, drag ended };
//   - `int indexFromMouse(const juce::MouseEvent&) const`, the index under the mouse;
//   - optionally `void released()`, run on a release before drag ended is told;
//   - `friend class PressIndexControl<W>;` when any of these is not public.
#include <JuceHeader.h>

#include "widgets/IndexControl.h"

// The Listener members a press control calls, each taking the widget.
template <typename Widget, typename Listener>
struct PressCallbacks
{
    using Callback = void (Listener::*)(Widget*);
    Callback changed, dragStarted, dragEnded;
};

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

    void sendDragStart() { tell(Widget::pressCallbacks.dragStarted); }
    void sendDragEnd() { tell(Widget::pressCallbacks.dragEnded); }
    void handleAsyncUpdate() override { tell(Widget::pressCallbacks.changed); }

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
