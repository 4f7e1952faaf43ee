#pragma once
// Helpers shared by the widgets that draw from lists of skin images.
#include <JuceHeader.h>

#include <vector>

namespace widgetimages
{
// Copies count images from a caller's array; a null array or a negative count gives none.
inline std::vector<juce::Image> copyList(const juce::Image* images, int count)
{
    if (images == nullptr || count <= 0)
        return {};
    return std::vector<juce::Image>(images, images + count);
}

// The image at index, or an empty image when the index lies outside the list.
inline juce::Image at(const std::vector<juce::Image>& images, int index)
{
    if (index < 0 || index >= (int) images.size())
        return {};
    return images[(size_t) index];
}

// Draws an image at (x, y) at its own size; an empty image draws nothing.
inline void draw(juce::Graphics& g, const juce::Image& image, int x, int y, float opacity = 1.0f)
{
    if (! image.isValid())
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(opacity);
    g.drawImageAt(image, x, y);
}

// True when the pixel (x, y) of the image exists and is not fully transparent.
inline bool opaqueAt(const juce::Image& image, int x, int y)
{
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return false;
    return image.getPixelAt(x, y).getAlpha() != 0;
}
} // namespace widgetimages
