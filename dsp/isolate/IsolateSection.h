#pragma once
// Working state of the Isolate section of the engine.
class PluginDSP;

struct IsolateSection
{
    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);
};
