#include <gtest/gtest.h>
#include "PluginDSP.h"
TEST(EngineFrame, Builds) { auto d = std::make_unique<PluginDSP>(); d->init_buffer(); }
