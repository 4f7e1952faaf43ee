#pragma once
// The delay-memory window readers and the variable-speed pitch voices shared by
// the Scene FX, the ROLL and the sampler.
class PluginDSP;

struct PitchVoices
{
    void init(PluginDSP& dsp);
};
