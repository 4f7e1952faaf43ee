#pragma once
// Helpers for panel tests: solid-colour images, headless rendering of a component, mouse
// events built by hand, and a message pump for the asynchronous notifications.
#include <JuceHeader.h>

#include <functional>

#include "tests/MessageQueueAccess.h"

namespace paneltest
{
// A w x h image filled with one colour (transparent areas via a zero-alpha colour).
inline juce::Image solidImage(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// A distinct opaque colour per image number, so that a rendered pixel names its image.
inline juce::Colour colourFor(int number)
{
    return juce::Colour::fromHSV((float) (number % 12) / 12.0f, 1.0f, 0.4f + 0.05f * (float) (number / 12), 1.0f);
}

// Paints the component and its children into an ARGB image over a transparent ground.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

// True when the two colours differ by at most tolerance in every channel.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
        && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// A left-button mouse event at (x, y) in the component.
inline juce::MouseEvent mouseAt(juce::Component& component, int x, int y)
{
    const auto pos = juce::Point<float>((float) x, (float) y);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, juce::Time(), pos, juce::Time(), 1, false);
}

// Counts the repaints of a component while it lives (the component is made visible, since
// a hidden component never repaints). Paint the component only after it is gone.
class RepaintCounter
{
public:
    explicit RepaintCounter(juce::Component& c) : component(c)
    {
        component.setVisible(true);
        component.setCachedComponentImage(new Probe(count));
        count = 0; // attaching the probe repaints once
    }
    ~RepaintCounter() { component.setCachedComponentImage(nullptr); }

    int count = 0;

private:
    struct Probe : juce::CachedComponentImage
    {
        explicit Probe(int& c) : counter(c) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override { ++counter; return false; }
        bool invalidate(const juce::Rectangle<int>&) override { ++counter; return false; }
        void releaseResources() override {}
        int& counter;
    };

    juce::Component& component;
};

// Delivers every message that is waiting, including those posted while delivering.
inline void pumpUntilIdle()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}
} // namespace paneltest
