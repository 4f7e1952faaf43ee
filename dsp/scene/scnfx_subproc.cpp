#include "PluginDSP.h"

void SceneSection::init(PluginDSP&) {}

// The section is idle: the frame buffers are left as they are.
void PluginDSP::scnfx_subproc() {}
