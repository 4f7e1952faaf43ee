#pragma once
// The optional child label of a button: created on request, owned with the button, and
// every setter does nothing (every getter gives a default) when there is none.
#include <JuceHeader.h>

#include <memory>

#include "widgets/WidgetLabel.h"

class OptionalLabel
{
public:
    // Adds a label named name + "Label" to owner when withLabel is true.
    OptionalLabel(juce::Component& owner, const juce::String& name, bool withLabel);

    WidgetLabel* get() const { return label.get(); }

    void setColour(int colourId, juce::Colour colour);
    void setJustificationType(const juce::Justification& justification);
    void setFont(const juce::Font& font);
    void setText(const juce::String& text); // without change notification

    juce::Justification getJustificationType() const;
    juce::Font getFont() const;
    juce::String getText() const;

private:
    std::unique_ptr<WidgetLabel> label;
};
