#pragma once
// A 4 x 4 grid for picking a MIDI channel 1..16 (index 0..15); it hides itself after a
// choice or after its hidden time. The index model is that of the index controls.
#include <JuceHeader.h>

#include <array>
#include <memory>

#include "widgets/WidgetLabel.h"

class WidgetMidiChSelector : public juce::ImageComponent,
                             public juce::Timer,
                             public juce::Value::Listener,
                             public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiChannelChanged(WidgetMidiChSelector* selector) = 0;
        virtual void midiChannelDragStarted(WidgetMidiChSelector*) {}
        virtual void midiChannelDragEnded(WidgetMidiChSelector*) {}
    };

    static constexpr int numChannels = 16;

    explicit WidgetMidiChSelector(const juce::String& name);
    ~WidgetMidiChSelector() override;

    void setCursorImages(const juce::Image& selected, const juce::Image& hover, const juce::Image& pressed);

    // Applied to all sixteen channel labels.
    void setColour(int colourId, juce::Colour colour);
    void setJustificationType(const juce::Justification& justification);
    void setFontSize(float height, int styleFlags);

    void setHiddenTime(int ms) { hiddenTime = ms; }

    int getCurrentIndex() const { return (int) indexValue.getValue(); }
    // An index outside 0..15 is dropped. Does not move the selected cursor.
    void setCurrentIndex(int index, bool dontNotify);

    void addListener(Listener* listener);
    void removeListener(Listener* listener) { listeners.remove(listener); }
    void sendDragStart();
    void sendDragEnd();

    // The cell under the mouse and its origin, or -1 outside every cell or while disabled.
    int getIndexFromMouse(const juce::MouseEvent& e, int& cellX, int& cellY) const;

    void setVisible(bool shouldBeVisible) override;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void handleAsyncUpdate() override;
    void valueChanged(juce::Value& value) override;
    void timerCallback() override;

private:
    struct Cell
    {
        int index = -1;
        int x = 0, y = 0;
    };

    void updateHover(const juce::MouseEvent& e);
    void updatePressed(const juce::MouseEvent& e);

    std::array<std::unique_ptr<WidgetLabel>, numChannels> labels;
    juce::Value indexValue;
    int lastIndex = 0;
    juce::Image selectedImage, hoverImage, pressedImage;
    Cell selectedCell { 0, 54, 40 };
    Cell hoverCell, pressedCell;
    int hiddenTime = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetMidiChSelector)
};
