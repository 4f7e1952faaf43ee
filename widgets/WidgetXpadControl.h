#pragma once
// The X-PAD touch strip of five pads: touching a pad starts it, sliding moves to another
// pad, releasing ends it. The editor drives its look through the display flags.
#include <JuceHeader.h>

#include <array>
#include <memory>

#include "widgets/IndexControl.h"
#include "widgets/WidgetLabel.h"

class WidgetXpadControl : public IndexControl
{
public:
    enum ChangeType
    {
        touch = 0,
        release = 1,
        indexChanged = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void xpadControlChanged(WidgetXpadControl* control, int type) = 0;
        virtual void xpadControlDragStarted(WidgetXpadControl*) {}
        virtual void xpadControlDragEnded(WidgetXpadControl*) {}
    };

    static constexpr int numPads = 5;

    explicit WidgetXpadControl(const juce::String& name);
    ~WidgetXpadControl() override;

    // base0 normal, base1 held, base2 over, base3 held and over, part0 pad unlit, part1 pad
    // lit, overlay. Re-creates the five pad labels empty.
    void setImages(const juce::Image& base0, const juce::Image& base1, const juce::Image& base2,
                   const juce::Image& base3, const juce::Image& part0, const juce::Image& part1,
                   const juce::Image& overlay);

    // Pad label setters; a pad outside 0..4 or a missing label is ignored.
    void setText(int pad, const juce::String& text);
    void setFont(int pad, const juce::Font& font);
    void setColour(int pad, int colourId, juce::Colour colour);
    void setJustificationType(int pad, const juce::Justification& justification);
    juce::String getText(int pad) const;
    juce::Font getFont(int pad) const;
    juce::Justification getJustificationType(int pad) const;

    // As the other index controls, but a silent call is ignored while the strip is pressed.
    void setCurrentIndex(int index, bool dontNotify);

    void addListener(Listener* listener) { addIndexListener(listeners, listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    void sendDragStart();
    void sendDragEnd();
    void sendPositionUpdate(int type);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void handleAsyncUpdate() override;

    // Display flags; the editor writes them (and repaints) except where noted.
    bool holdFlag = false;
    bool padOnFlag = false; // also set on touch and cleared on release
    bool releaseFxFlag = false;
    bool releaseFxPhase = false;
    bool overDubFlag = false;
    bool overDubPhase = false;
    bool touchFlag = false; // set on touch, cleared on release

private:
    void mouseDownDragCommon(const juce::MouseEvent& e);
    WidgetLabel* padLabel(int pad) const;

    juce::Image base0Image, base1Image, base2Image, base3Image, part0Image, part1Image, overlayImage;
    std::array<std::unique_ptr<WidgetLabel>, numPads> padLabels;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetXpadControl)
};
