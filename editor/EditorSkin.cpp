// The editor's skin entry points: the skin choice and the three skin functions, all served
// by the skins' one routine over a skin record.
#include "editor/PluginEditor.h"

#include "skins/SkinApply.h"

void Tvq7700pluginAudioProcessorEditor::applySkin(int skinNumber)
{
    ::applySkin(getSkinRecord(skinNumber), { *this, backgroundImage, linkOffBackgroundImage, manager().currentSkin });
    // Without a background to take the size from, the panel keeps its own.
    if (! backgroundImage.isValid() || getWidth() <= 0 || getHeight() <= 0)
        setSize(1016, 566);
}

void Tvq7700pluginAudioProcessorEditor::UpdateComponentImage()
{
    auto& pm = manager();
    applySkin(chooseSkin(pm.skinSetting.load(), pm.deviceColour.load()));
    repaint();
    pm.initializeGuiValue();
}

void Tvq7700pluginAudioProcessorEditor::updateComponentImage() { applySkin(1); }
void Tvq7700pluginAudioProcessorEditor::updateComponentImageWhite() { applySkin(2); }
void Tvq7700pluginAudioProcessorEditor::updateComponentImageMetallic() { applySkin(3); }
