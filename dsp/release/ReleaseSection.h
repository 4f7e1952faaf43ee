#pragma once
// Working state of the Release section of the engine.
class PluginDSP;

struct ReleaseSection
{
    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);
};
