#pragma once
// Dressing the panel in a skin: the skin choice, and the one routine behind the three skin
// functions of the editor. The routine works on any component whose children carry the
// names of skins/SkinLayout.h; it finds each child by its component name and styles it as
// the widget class the editor builds under that name.
//
// Skin numbers: 1 Black, 2 White, 3 Platinum. Skin settings: 0 Auto (follow the unit's
// body colour), 1 Black, 2 White, 3 Platinum. Any other number or setting means Black.
//
// How the editor uses it (message thread only; editor/EditorSkin.cpp):
//
//     void Editor::applySkin(int n)   // behind the three skin functions
//     {
//         ::applySkin(getSkinRecord(n), { *this, backgroundImage, linkOffBackgroundImage,
//                                         manager.currentSkin });
//     }
//     void Editor::UpdateComponentImage()
//     {
//         applySkin(chooseSkin(manager.skinSetting, manager.deviceColour));
//         repaint();
//         manager.initializeGuiValue();
//     }
//
// The settings panel's body colour list previews with
// chooseSkinForBodyColourItem(list.getSelectedId(), manager.deviceColour) and stores
// nothing; OK stores skinSettingForBodyColourItem(list.getSelectedId()); opening the panel
// selects bodyColourItemForSkinSetting(manager.skinSetting).
#include <JuceHeader.h>

#include <atomic>

#include "skins/SkinImageSets.h"
#include "skins/SkinResources.h"

//==== the skin choice
// The skin the panel shows for a stored setting: Auto takes the unit's colour.
int chooseSkin(int skinSetting, int deviceColour) noexcept;
// The skin previewed for an item id of the body colour list: 1 Auto (the unit's colour),
// 2 Black, 3 White, 4 Platinum; any other id Black.
int chooseSkinForBodyColourItem(int itemId, int deviceColour) noexcept;
// The setting stored for an item id of the body colour list (id - 1); an id without an
// item (nothing selected, so a setting restored out of range) stores Black, never -1.
int skinSettingForBodyColourItem(int itemId) noexcept;
// The item id that shows a stored setting (setting + 1); a setting out of range shows Black.
int bodyColourItemForSkinSetting(int skinSetting) noexcept;

//==== skin records
struct SkinRecord
{
    int number;                   // 1, 2, 3: stored in currentSkin
    const char* name;             // "Black", "White", "Platinum"
    const SkinImageEntry* images; // the image set
    int imageCount;
    SkinColourSet colours;        // the text colour set
};

// The record of a skin number; any number but 2 and 3 gives Black.
const SkinRecord& getSkinRecord(int skinNumber);

//==== where the images and the settings text come from
struct SkinEnvironment
{
    // Folder whose files of an image's name replace the built-in image.
    juce::File resourcesFolder;
    // The plug-in's bundle (or its executable file when it has none): the settings text
    // carries the plug-in format's attribution line for a VST bundle.
    juce::File pluginBundle;

    // The folders of the running binary (see getDefaultSkinResourcesFolder).
    static SkinEnvironment forThisBinary();
};

// The settings panel's three information lines (name and version, rights notice, the
// format's attribution line or nothing), each ended by a line break but the third.
juce::String getSettingsDisplayString(const juce::File& pluginBundle);

//==== applying a skin
// A child that shows the information lines of the settings text (the settings panel, a
// juce::ImageComponent that also derives from this).
class SkinTextDisplay
{
public:
    virtual ~SkinTextDisplay() = default;
    virtual void setDisplayString(const juce::String& text) = 0;
};

// What the frame writes besides the children: the editor's two backgrounds and the skin
// number last applied.
struct SkinTarget
{
    juce::Component& editor;
    juce::Image& backgroundImage;
    juce::Image& linkOffBackgroundImage;
    std::atomic<int>& currentSkin;
};

// One skin function: loads both backgrounds, sizes the editor from "VST_1000.png", walks
// the editor's children in order and dresses each one whose name has a row (images,
// bounds, label styles and texts), and last stores the skin's number in currentSkin.
// Every blink button returns to its off state; the lit states come back when the model
// re-sends its values. The X-PAD strip's pad labels are new objects afterwards.
void applySkin(const SkinRecord& skin, const SkinTarget& target,
               const SkinEnvironment& environment = SkinEnvironment::forThisBinary());

// Loads the image of a set's entry by file name, with the override of `resourcesFolder`.
juce::Image loadSkinImage(const SkinRecord& skin, const juce::String& fileName, const juce::File& resourcesFolder);
