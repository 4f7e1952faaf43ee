#pragma once
// Working state of the Scene section of the engine.
class PluginDSP;

struct SceneSection
{
    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);
};
