#pragma once
// The built-in images and text colours of the three skins, and the image loader that
// lets a file in the Resources folder beside the binary replace a built-in image.
#include <JuceHeader.h>

#include <functional>

#include "skins/SkinImageSets.h"

class CustomLookAndFeel;

// The three text colours of each set, created when the plug-in's code is loaded.
namespace ResourceBlack
{
extern const juce::Colour textColourBright, textColourHarf, textColourDark;
}
namespace ResourceWhite
{
extern const juce::Colour textColourBright, textColourHarf, textColourDark;
}
namespace ResourceMetallic
{
extern const juce::Colour textColourBright, textColourHarf, textColourDark;
}

// The three text colours of one set.
struct SkinColourSet
{
    juce::Colour textColourBright;
    juce::Colour textColourHarf;
    juce::Colour textColourDark;
};

// The colour set that a skin number names: 3 Platinum, 2 White, any other value Black.
SkinColourSet getSkinColourSet(int skinNumber);

// The entry of an image set by file name ("VST_310.png"), or nullptr when the set has no
// such image. The set is chosen like the colours: 3 Platinum, 2 White, anything else Black.
const SkinImageEntry* findSkinImage(int skinNumber, const juce::String& fileName);

// The Resources folder beside the binary: "<bundle>.vst3/Contents/Resources" for the VST3
// bundle, "<bundle>.lv2/Resources" for the LV2 bundle, and "Resources" in the folder of the
// Standalone's executable.
juce::File getSkinResourcesFolderFor(const juce::File& executableFile);
juce::File getDefaultSkinResourcesFolder();
// The bundle folder that holds the executable file (a folder with an extension above it,
// ".vst3", ".lv2", ".vst"), or the executable itself.
juce::File getPluginBundleFor(const juce::File& executableFile);


// Loads an image: a file of the same name in the Resources folder (by default the one
// beside the running binary) takes the place of the built-in PNG bytes whatever its size;
// a directory of that name is passed over. Null when nothing decodes. A file is decoded
// only when it is a well-formed PNG of at most 8192 pixels a side and 16 M pixels;
// anything else gives a null image.
juce::Image getImageResource(const char* data, int size, const juce::String& name);
juce::Image getImageResource(const char* data, int size, const juce::String& name, const juce::File& resourcesFolder);
// The same with the override file's bytes read by readFile (the tests stand in for the
// file system here); the file is read once, and only the bytes read are checked and decoded.
using SkinFileReader = std::function<bool(const juce::File&, juce::MemoryBlock&)>;
juce::Image getImageResource(const char* data, int size, const juce::String& name, const juce::File& resourcesFolder,
                             const SkinFileReader& readFile);

// The process-wide default look (CustomLookAndFeel::getInstance) with the built-in Black
// images it draws handed in, once per instance of the look.
CustomLookAndFeel* getDressedDefaultLook();
