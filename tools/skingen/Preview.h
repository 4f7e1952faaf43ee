#pragma once
#include "tools/skingen/Art.h"

namespace art
{
// The finished (decoded) image of one set by its digits.
using ImageLookup = std::function<juce::Image(const char* id)>;

// Writes panel-<skin>.png (the panel in representative states), settings-<skin>.png
// (the same with the settings panel open) and images-<skin>.png (every image of the set).
void writePreviews(const juce::File& dir, const char* skinName, const Palette& p, const ImageLookup& image,
                   const ImageLookup& blackImage);
} // namespace art
