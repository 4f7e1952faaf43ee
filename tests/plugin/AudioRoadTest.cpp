#include <gtest/gtest.h>
#include "core/PluginProcessor.h"
TEST(AudioRoad, Builds) { Tvq7700pluginAudioProcessor p; p.prepareToPlay(48000, 512); }
