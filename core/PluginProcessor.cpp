#include "core/PluginProcessor.h"

Tvq7700pluginAudioProcessor::Tvq7700pluginAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    srcInLeft = std::make_unique<c_src>();
    srcOutLeft = std::make_unique<c_src>();
    srcInRight = std::make_unique<c_src>();
    srcOutRight = std::make_unique<c_src>();
    dsp = std::make_unique<PluginDSP>();
    beatManager = std::make_unique<BeatManager>();

    resetQueues();
    hostRate = 0;
    SetInternalBPM(120.0);
    beatManager->InitAllBeatFlag();

    dsp->init_buffer();
    dsp->init_edma();
}

Tvq7700pluginAudioProcessor::~Tvq7700pluginAudioProcessor()
{
    cancelPendingUpdate();
}

bool Tvq7700pluginAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

// Entry point of every plug-in wrapper.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tvq7700pluginAudioProcessor();
}
