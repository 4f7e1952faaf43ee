/*
 * Wraps a child label that may not exist, so that a button can forward label calls without
 * checking first: each call tests the pointer, which only the constructor sets.
 */
#include "widgets/OptionalLabel.h"

OptionalLabel::OptionalLabel(juce::Component& owner, const juce::String& name, bool withLabel)
{
    if (! withLabel)
        return;
    label = std::make_unique<WidgetLabel>(name + "Label", juce::String());
    // The owner component only shows the label; the unique_ptr owns it, and deleting the label
    // takes it out of its parent.
    owner.addAndMakeVisible(*label);
}

void OptionalLabel::setColour(int colourId, juce::Colour colour)
{
    if (label != nullptr)
        label->setColour(colourId, colour);
}

void OptionalLabel::setJustificationType(const juce::Justification& justification)
{
    if (label != nullptr)
        label->setJustificationType(justification);
}

void OptionalLabel::setFont(const juce::Font& font)
{
    if (label != nullptr)
        label->setFont(font);
}

void OptionalLabel::setText(const juce::String& text)
{
    if (label != nullptr)
        label->setText(text, juce::dontSendNotification);
}

juce::Justification OptionalLabel::getJustificationType() const
{
    return label != nullptr ? label->getJustificationType() : juce::Justification(juce::Justification::centred);
}

juce::Font OptionalLabel::getFont() const
{
    // The default font has a real height, so a caller that measures it gets a usable number even
    // without a label.
    return label != nullptr ? label->getFont() : juce::Font();
}

juce::String OptionalLabel::getText() const
{
    return label != nullptr ? label->getText() : juce::String();
}
