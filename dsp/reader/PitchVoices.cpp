#include "PluginDSP.h"

void PitchVoices::init(PluginDSP&) {}
