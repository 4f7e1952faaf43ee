#pragma once
// The settings panel: plug-and-play on or off, the body colour that picks the skin, the
// hidden MIDI channel list, three lines of text and OK / CANCEL. It stores and applies
// nothing itself: its owner fills it, listens to its controls and acts on them.
#include <JuceHeader.h>

#include <memory>

#include "skins/SkinApply.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetSimpleImageButton.h"

class WidgetSettingWindow : public juce::ImageComponent,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener,
                            public SkinTextDisplay
{
public:
    explicit WidgetSettingWindow(const juce::String& name);
    ~WidgetSettingWindow() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button*) override {}
    void comboBoxChanged(juce::ComboBox*) override {}

    // Two line feeds split the text into the version, rights-notice and attribution lines.
    void setDisplayString(const juce::String& text) override;
    const juce::String& getDisplayString() const noexcept { return displayText; }

    // The panel's own colour of its three text lines.
    static juce::Colour textLineColour() { return juce::Colour(168, 172, 182); }

    juce::String displayText;
    std::unique_ptr<WidgetLabel> pnpLabel, bodyColourLabel;
    std::unique_ptr<juce::ToggleButton> onButton, offButton;
    std::unique_ptr<juce::ComboBox> midiChannel, bodyColour;
    std::unique_ptr<WidgetSimpleImageButton> okButton, cancelButton;
    std::unique_ptr<juce::ImageComponent> upperSeparator, lowerSeparator;
    std::unique_ptr<WidgetLabel> versionLabel, rightsLabel, attributionLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSettingWindow)
};
