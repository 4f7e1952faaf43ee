// Idle forms of the X-PAD play logic: no roll code, the ROLL at its own pitch setting off,
// and an overdub sequence in which every sound plays.
#include "core/PluginProcessor.h"

uint16_t Tvq7700pluginAudioProcessor::ConvertBeatFlagRollCommand(uint16_t) { return 0; }

uint16_t Tvq7700pluginAudioProcessor::GetPitchOffFlag() { return 0; }

uint16_t Tvq7700pluginAudioProcessor::GetMuteSequence() const { return 0xFFFF; }
