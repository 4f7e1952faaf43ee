#include "PluginDSP.h"

void XpadSection::init(PluginDSP&) {}

// The section is idle: the frame buffers are left as they are.
void PluginDSP::rbnfx_subproc() {}
