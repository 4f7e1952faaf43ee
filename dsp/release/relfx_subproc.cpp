#include "PluginDSP.h"

void ReleaseSection::init(PluginDSP&) {}

// The section is idle: the frame buffers are left as they are.
void PluginDSP::relfx_subproc() {}
