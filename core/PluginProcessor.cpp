#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include "core/lv2/LastCreated.h"

#include "link/UnitLink.h"

Tvq7700pluginAudioProcessor::Tvq7700pluginAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // One parameter object per host row; the index of each is its row.
    for (int row = 0; row < tvqrow::kNumHostRows; ++row)
    {
        auto* p = new TvqHostParameter(parameterManager, row);
        hostParams[(size_t) row] = p;
        addParameter(p);
    }

    srcInLeft = std::make_unique<c_src>();
    srcOutLeft = std::make_unique<c_src>();
    srcInRight = std::make_unique<c_src>();
    srcOutRight = std::make_unique<c_src>();
    dsp = std::make_unique<PluginDSP>();
    beatManager = std::make_unique<BeatManager>();
    overDub = std::make_unique<BeatOverDubFunction>();

    resetQueues();
    hostRate = 0;
    SetInternalBPM(120.0);
    beatManager->InitAllBeatFlag();

    parameterManager.SetPointerOverDubObject(overDub.get());
    parameterManager.SetPointerRollStopFlag(&DirectRollStopFlag);
    parameterManager.SetPointerEdgeUp(EdgeUp);
    parameterManager.SetPointerEdgeDown(EdgeDown);
    parameterManager.SetPointerEdgePending(&EdgePending);
    parameterManager.SetPointerRollIndex(&RollIndex);
    parameterManager.SetPointerBeatManagerObject(beatManager.get());
    parameterManager.setPluginLayer(this);
    // The unit joins once everything it may reach exists.
    parameterManager.setHardwareLink(std::make_unique<UnitLink>(parameterManager));

    realTimeReference = GetNowSysTimeMicroSecOrder();

    dsp->init_buffer();
    dsp->init_edma();

    for (unsigned bank = 0; bank < 4; ++bank)
    {
        float* base = nullptr;
        unsigned size = 0;
        float** starts[4] = {};
        float** ends[4] = {};
        dsp->GetSamplerBankAddressInfo(bank, &base, &size, &starts[0], &starts[1], &starts[2], &starts[3],
                                       &ends[0], &ends[1], &ends[2], &ends[3]);
        parameterManager.SetSamplerBankAddressInfo(bank, base, size, starts, ends);
    }
    parameterManager.SetSamplerBankGate(&dsp->samplerGate);

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        callbacks.startTimer(kMessageListTimer, 20);
}

Tvq7700pluginAudioProcessor::~Tvq7700pluginAudioProcessor()
{
    // A host may delete the instance on any thread while the message thread runs its timers:
    // every callback into it stops (a callback in flight is waited for), and the unit's MIDI
    // thread leaves, before anything they use goes.
    callbacks.close();
    parameterManager.shutDown();
    parameterManager.SetNullPointerBeatManagerObject();
    parameterManager.SetNullPointerOverDubObject();
    parameterManager.setPluginLayer(nullptr);
}

bool Tvq7700pluginAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
// Parameters and gestures

void Tvq7700pluginAudioProcessor::setParameterNotifyingHost(int row, float value)
{
    parameterManager.setParameter(row, value, false);
    parameterManager.reportToHost(row);
}

juce::AudioProcessorEditor* Tvq7700pluginAudioProcessor::createEditor()
{
    auto* editor = new Tvq7700pluginAudioProcessorEditor(this);
    parameterManager.initializeGuiValue();
    return editor;
}

void Tvq7700pluginAudioProcessor::beginParameterChangeGesture(int row)
{
    auto* p = getHostParameter(row);
    if (p == nullptr)
        return;
    const uint64_t bit = uint64_t { 1 } << row;
    if ((openGestures.fetch_or(bit) & bit) == 0)
        p->beginChangeGesture();
}

void Tvq7700pluginAudioProcessor::endParameterChangeGesture(int row)
{
    auto* p = getHostParameter(row);
    if (p == nullptr)
        return;
    const uint64_t bit = uint64_t { 1 } << row;
    if ((openGestures.fetch_and(~bit) & bit) != 0)
        p->endChangeGesture();
}

void Tvq7700pluginAudioProcessor::sendValueToHost(int row, float value)
{
    if (auto* p = getHostParameter(row))
        p->sendValueChangedMessageToListeners(value);
}

//==============================================================================
// State

void Tvq7700pluginAudioProcessor::getStateInformation(juce::MemoryBlock& block)
{
    parameterManager.getAllParameterState(block);
}

void Tvq7700pluginAudioProcessor::setStateInformation(const void* data, int size)
{
    if (data != nullptr && size > 0)
        parameterManager.setAllParameterState(data, (size_t) size);

    // A restored instance never holds the unit's LINK.
    if (parameterManager.linkStatus.load() <= 2)
        parameterManager.linkStatus.store(0);
    parameterManager.NotifyLinkOff(nullptr, nullptr);

    // Restored on another thread than the message thread, the restore's reports to the
    // host wait there for a timer tick (and an LV2 host sees them only with the block
    // after that): the host learns every value now, on the restoring thread.
    if (! parameterManager.onMessageThread())
        for (auto* p : hostParams)
            p->sendValueChangedMessageToListeners(p->getValue());
}

//==============================================================================
// Message list

void Tvq7700pluginAudioProcessor::postQueue(float a, float b, uint16_t c, uint16_t d, int32_t id)
{
    MessageQueue m;
    m.id = id;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    // Posted on the message thread: delivered at once; otherwise the list's timer drains it.
    if (messageList.push(m) && parameterManager.onMessageThread())
        callbacks.triggerAsyncUpdate();
}

void Tvq7700pluginAudioProcessor::handleAsyncUpdate()
{
    MessageQueue m;
    while (messageList.pop(m))
    {
        switch (m.id)
        {
            case LevelMeterMessage:
                parameterManager.setDisplayParameter(tvqrow::InputLevelMeter, m.a);
                parameterManager.setDisplayParameter(tvqrow::OutputLevelMeter, m.b);
                break;
            case OverDubAnimationMessage:
                // The sequencer's animation picks the lit sound only while OverDub is on: one
                // that arrives after OverDub went off (a restore brings it off) is stale.
                if (m.d != kOverDubSequenceAnimation || getParameterRaw(tvqrow::OverDubButton) != 0)
                    parameterManager.showOverDubAnimationToGui(m.c, m.d);
                break;
            case LoopAnimationMessage: parameterManager.showLoopAnimationToGui(m.c, m.d); break;
            default: break;   // unknown messages are taken off the list and dropped
        }
    }
}

void Tvq7700pluginAudioProcessor::timerCallback(int)
{
    if (! messageList.isEmpty())
        callbacks.triggerAsyncUpdate();
}

// Entry point of every plug-in wrapper.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* made = new Tvq7700pluginAudioProcessor();
    lv2entry::lastCreated().store(made);
    return made;
}
