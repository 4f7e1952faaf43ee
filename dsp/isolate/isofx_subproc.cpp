#include "PluginDSP.h"

void IsolateSection::init(PluginDSP&) {}

// The section is idle: the frame buffers are left as they are.
void PluginDSP::isofx_subproc() {}
