#pragma once
// A plain four-image button (normal, over, down, disabled) with an optional child label and
// the button's own text drawn over the image when it has one.
#include <JuceHeader.h>

#include <memory>

#include "widgets/WidgetLabel.h"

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
    void setJustificationType(const juce::Justification& justification);
    void setFont(const juce::Font& font);
    void setText(const juce::String& text);

    juce::Justification getJustificationType() const;
    juce::Font getFont() const;
    juce::String getText() const;

    // The image drawn in each case, with the fallbacks of the paint rules.
    juce::Image getNormalImage() const { return normalImage; }
    juce::Image getOverImage() const;
    juce::Image getDownImage() const;
    juce::Image getDisabledImage() const;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    void drawButtonText(juce::Graphics& g);

    juce::Image normalImage, overImage, downImage, disabledImage;
    std::unique_ptr<WidgetLabel> label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSimpleImageButton)
};
