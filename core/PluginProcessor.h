#pragma once
// The plug-in object of one instance: host answers, the audio road (rate conversion,
// frame scheduling through a one-frame queue) and the per-frame control steps that
// drive the engine.
#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

#include "PluginDSP.h"
#include "c_src.h"
#include "core/BeatManager.h"

class Tvq7700pluginAudioProcessor : public juce::AudioProcessor,
                                    public juce::AsyncUpdater
{
public:
    Tvq7700pluginAudioProcessor();
    ~Tvq7700pluginAudioProcessor() override;

    //==== host answers
    const juce::String getName() const override { return "TVQ-7700 Plug-in"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    //==== audio road
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // Delay of the processed signal in host samples at the given host rate: one DSP frame
    // plus the delay of the converters (none at 48 kHz or at a refused rate).
    static int latencyForRate(int hostRate);

    void handleAsyncUpdate() override {}

    //==== engine access (tests, benchmarks)
    PluginDSP& getEngine() { return *dsp; }
    int getHostRate() const { return hostRate; }
    bool getPlayState() const { return hostPlaying.load(std::memory_order_relaxed); }

protected:
    //==== the road, in the order processBlock runs it
    void BeforeSRC(const float* const* in, int numIn, int n, float* left48, float* right48, int* count48);
    void DSPProcess(float* left48, float* right48, int count48);
    void AfterSRC(float* const* out, int numOut, bool mono, int count48, float* left48, float* right48,
                  int n, int* outCount);
    void CopySampleAfterSRC(float* const* out, int numOut, int n, const float* left, const float* right,
                            int* outCount);
    void ProcessBlockEndPhase();
    void processChunk(juce::AudioBuffer<float>& buffer, int start, int n);
    void runDspFrame();

    //==== per-frame control steps
    void UpdatePlayInfo();
    void DSPStartPhase();
    double AutoTapMain(int count48);
    uint16_t CreateXPadFXCommand(double beatStep);
    void SetBankSamplerIsLoopFlag();
    uint16_t CalcTimeParam(float bpm) const;
    void CommandWrite(uint16_t* mainBlock, uint16_t* samplerBlock, uint16_t time, uint16_t xpad);
    void DSPEndPhase();
    void postLevelMeters(float inputPeak, float outputPeak);

    void resetQueues();

    //==== owned engine objects
    std::unique_ptr<c_src> srcInLeft, srcOutLeft, srcInRight, srcOutRight;
    std::unique_ptr<PluginDSP> dsp;

    //==== audio road state
    int hostRate = 0;
    bool rateRefused = true;        // no usable host rate (none yet, or refused): pass the input through
    float inQueueL[kDspFrame] {}, inQueueR[kDspFrame] {};
    int inFill = 0;
    float outQueueL[kDspFrame] {}, outQueueR[kDspFrame] {};
    int outAvailable = kDspFrame;
    static constexpr int kCarryCapacity = 64;
    float carryL[kCarryCapacity] {}, carryR[kCarryCapacity] {};
    int carryCount = 0;

    // Working arrays, sized in prepareToPlay for the largest block handled in one piece.
    int maxChunk = 0;
    std::vector<float> work48L, work48R, workOutL, workOutR, workInMono;

    // Host position, read once per block.
    double hostPpq = 0.0;
    bool hostIsPlaying = false;
    double hostTempo = 120.0;
    double prevHostPpq = 0.0;
    bool prevHostPlaying = false;
    std::atomic<bool> hostPlaying { false };   // what the message thread may read of the transport
    double beatStep = 0.0;

    // Level-meter peak hold between posts.
    int meterFrames = 0;
    float meterInputPeak = 0.0f;
    float meterOutputPeak = 0.0f;
    std::atomic<int> levelPostCount { 0 };

public:
    int getLevelPostCount() const { return levelPostCount.load(); }

    //==== beat clock (core/BeatClockSteps.cpp)
    BeatManager& getBeatManager() { return *beatManager; }
    // The internal tempo (kept within 40..999.9 BPM) and AUTO as the clock reads them.
    // SetInternalBPM returns whether the stored tempo changed.
    double GetInternalBPM() const;
    bool SetInternalBPM(double bpm);
    bool AutoMode() const;
    void SetAutoMode(bool on);

protected:
    void UpdateBeatManagerProcessTime(double step);   // flags cleared, then one advance
    int hostSamplesAt48k(int n) const;
    std::unique_ptr<BeatManager> beatManager;
    std::atomic<double> internalBpm { 120.0 };
    std::atomic<bool> autoButton { true };
    int blockCount48 = 0;   // 48 kHz samples that the current host block stands for

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tvq7700pluginAudioProcessor)
};
