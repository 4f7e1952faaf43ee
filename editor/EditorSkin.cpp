// The editor's skin entry points.
#include "editor/PluginEditor.h"

#include "skins/SkinLayout.h"

void Tvq7700pluginAudioProcessorEditor::applySkin(int)
{
    for (int i = 0; i < tvqeditor::kNumChildren; ++i)
        if (const auto* e = findSkinLayout(tvqeditor::kChildren[i].name))
            children[(size_t) i]->setBounds(e->x, e->y, e->w, e->h);
}

void Tvq7700pluginAudioProcessorEditor::UpdateComponentImage()
{
    auto& pm = manager();
    const int setting = pm.skinSetting.load();
    applySkin(setting == 0 ? pm.deviceColour.load() : setting);
    repaint();
    pm.initializeGuiValue();
}

void Tvq7700pluginAudioProcessorEditor::updateComponentImage() { applySkin(1); }
void Tvq7700pluginAudioProcessorEditor::updateComponentImageWhite() { applySkin(2); }
void Tvq7700pluginAudioProcessorEditor::updateComponentImageMetallic() { applySkin(3); }
