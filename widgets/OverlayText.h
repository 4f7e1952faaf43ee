#pragma once
// A multi-line text drawn over a picture (about box, splash screen): its place, width,
// colour and font; without a font of its own it uses the drawing context's current font.
#include <JuceHeader.h>

#include <optional>

struct OverlayText
{
    juce::String text;
    int x = 0, y = 0, maxWidth = 100;
    std::optional<juce::Font> font = juce::Font();
    juce::Colour colour = juce::Colours::white;

    void set(const juce::String& newText, int newX, int newY, int newMaxWidth)
    {
        text = newText;
        x = newX;
        y = newY;
        maxWidth = newMaxWidth;
        font.reset();
    }

    void set(const juce::String& newText, int newX, int newY, int newMaxWidth, float fontHeight, int styleFlags)
    {
        set(newText, newX, newY, newMaxWidth);
        font = juce::Font(fontHeight, styleFlags);
    }

    void draw(juce::Graphics& g) const
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(colour);
        if (font.has_value())
            g.setFont(*font);
        g.drawMultiLineText(text, x, y, maxWidth);
    }
};
