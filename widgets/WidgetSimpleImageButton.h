#pragma once
// A plain four-image button (normal, over, down, disabled) with an optional child label and
// the button's own text drawn over the image when it has one.
#include <JuceHeader.h>

#include "widgets/OptionalLabel.h"

class WidgetSimpleImageButton : public juce::Button
{
public:
    WidgetSimpleImageButton(const juce::String& name, bool withLabel);
    ~WidgetSimpleImageButton() override;

    void setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                   const juce::Image& disabled);

    void setLabelBounds(int x, int y, int w, int h);

    // Child label setters; without a label they do nothing.
    void setColour(int colourId, juce::Colour colour);
    void setJustificationType(const juce::Justification& justification) { label.setJustificationType(justification); }
    void setFont(const juce::Font& font) { label.setFont(font); }
    void setText(const juce::String& newText) { label.setText(newText); }

    juce::Justification getJustificationType() const { return label.getJustificationType(); }
    juce::Font getFont() const { return label.getFont(); }
    juce::String getText() const { return label.getText(); }

    // The image drawn in each case, with the fallbacks of the paint rules.
    juce::Image getNormalImage() const { return normalImage; }
    juce::Image getOverImage() const;
    juce::Image getDownImage() const;
    juce::Image getDisabledImage() const;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    void drawButtonText(juce::Graphics& g);

    juce::Image normalImage, overImage, downImage, disabledImage;
    OptionalLabel label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSimpleImageButton)
};
