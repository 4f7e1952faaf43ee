#pragma once
// Working state of the X-PAD section of the engine.
class PluginDSP;

struct XpadSection
{
    // ROLL flags that the input-level stage reads.
    int rollActive = 0;   // 1 while a ROLL plays
    int liveRoll = 0;     // 1 in a frame in which the ROLL slot plays the live input

    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);
};
