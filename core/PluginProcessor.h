#pragma once
// The plug-in object of one instance: host answers, the 52 host parameters, change
// gestures, the state entry points, the processor-to-panel message list, the audio road
// (rate conversion, frame scheduling through a one-frame queue) and the per-frame control
// steps that drive the engine.
#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "dsp/PluginDSP.h"
#include "dsp/c_src.h"
#include "core/beat/BeatManager.h"
#include "core/beat/BeatOverDub.h"
#include "core/HostParameter.h"
#include "params/LockFreeQueue.h"
#include "params/ParameterManager.h"
#include "params/PluginLayer.h"

class Tvq7700pluginAudioProcessor : public juce::AudioProcessor,
                                    private PluginLayer,
                                    private MessageThreadCallbacks::Target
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
    bool hasEditor() const override { return true; }
    // The panel; the model then re-sends every value to it.
    juce::AudioProcessorEditor* createEditor() override;
    // No programs: the one state chunk is all a project holds (and no LV2 preset is written).
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==== state
    void getStateInformation(juce::MemoryBlock& block) override;
    void setStateInformation(const void* data, int size) override;

    // Set by the panel once it has a window in a host (editor/PluginWindowErrors.h): let go
    // when the instance is destroyed, after every window of its panel.
    std::shared_ptr<void> windowHold;

    //==== parameters and gestures
    ParameterManager& getParameterManager() noexcept { return parameterManager; }
    TvqHostParameter* getHostParameter(int row) const noexcept
    {
        return row >= 0 && row < tvqrow::kNumHostRows ? hostParams[(size_t) row] : nullptr;
    }
    // The panel's and the unit's road: stores as not-from-host, then tells the host.
    void setParameterNotifyingHost(int row, float value) override;
    // Each row's gesture reaches the host exactly once however the callers nest.
    void beginParameterChangeGesture(int row) override;
    void endParameterChangeGesture(int row) override;
    // Message thread: tells the host the value of a row.
    void sendValueToHost(int row, float value) override;

    //==== processor-to-panel message list
    struct MessageQueue
    {
        int32_t id = 0;
        float a = 0.0f, b = 0.0f;
        uint16_t c = 0, d = 0;
    };
    static constexpr int32_t LevelMeterMessage = 0x2000A001, OverDubAnimationMessage = 0x2000A002,
                             LoopAnimationMessage = 0x2000A003;
    // The kind of an overdub animation message that carries the sequencer's pads.
    static constexpr uint16_t kOverDubSequenceAnimation = 3;
    // Any thread, real-time safe: nothing is posted when the list is full.
    void postQueue(float a, float b, uint16_t c, uint16_t d, int32_t id);

    //==== forwarders to the manager
    int getParameterRaw(int row) const noexcept { return parameterManager.getParameterRaw(row); }
    int getCustomizeData(int index) const noexcept { return parameterManager.getCustomizeData(index); }
    int getDefaultCustomizeData(int index) const noexcept { return parameterManager.getDefaultCustomizeData(index); }
    int JudgeBankSw() { return parameterManager.JudgeBankSw(); }
    int JudgeReleaseFxSw() { return parameterManager.JudgeReleaseFxSw(); }
    int GetSamplerBPM(int bank, int slot) const { return parameterManager.GetSamplerBPM(bank, slot); }
    int GetSamplerInfoStart(int bank, int slot) const { return parameterManager.GetSamplerInfoStart(bank, slot); }
    int GetSamplerInfoEnd(int bank, int slot) const { return parameterManager.GetSamplerInfoEnd(bank, slot); }
    bool GetSamplerInfoIsLoop(int bank, int slot) const { return parameterManager.GetSamplerInfoIsLoop(bank, slot); }
    int GetSamplerPlayState(int slot) { return parameterManager.GetSamplerPlayState(slot); }
    int getElementsDisplayParameter(int row) const noexcept { return parameterManager.getElementsDisplayParameter(row); }
    uint16_t GetOSCAndRollOFFRequest() { return parameterManager.GetOSCAndRollOFFRequest(); }
    void ClearOSCAndRollOFFRequest() { parameterManager.ClearOSCAndRollOFFRequest(); }
    int64_t GetNowSysTimeMicroSecOrder() { return parameterManager.GetMicroTime(); }
    int64_t GetDuartionMicroSecOrder(int64_t now, int64_t then) { return parameterManager.GetMicroDurationUseTick(now, then); }

    //==== audio road
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // Delay of the processed signal in host samples at the given host rate: one DSP frame
    // plus the delay of the converters (none at 48 kHz or at a refused rate).
    static int latencyForRate(int hostRate);

    // Message thread: works off the message list.
    void handleAsyncUpdate() override;
    void timerCallback(int timerId) override;

    //==== engine access (tests, benchmarks)
    PluginDSP& getEngine() { return *dsp; }
    int getHostRate() const { return hostRate; }
    bool getPlayState() const override { return hostPlaying.load(std::memory_order_relaxed); }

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
    uint16_t CalcTimeParam(float bpm);
    void CommandWrite(uint16_t* mainBlock, uint16_t* samplerBlock, uint16_t time, uint16_t xpad);
    void DSPEndPhase();
    void postLevelMeters(float inputPeak, float outputPeak);

    //==== selectors the command writer reads (core/CommandWriter.cpp)
    int JudgeDefaultUserSw() const;     // 1 when the DEFAULT/USER switch is on USER
    int JudgeIsoFxSw() const;           // Isolator..Gate/Drive buttons -> 1..4, none 0
    int JudgeSceneFxSw() const;         // BpfEcho..ReverbDown buttons -> 1..10, none 0
    int GetCustomizeReleaseFxNo() const;   // VinylBrake, Echo, BackSpin switch -> 0, 1, 2, none 99
    bool CheckOSCAndRollOFF(int row);   // rows 16..20: the panel's stop request for that pad
    int customizeValue(int index) const;   // USER: the loaded customize data, DEFAULT: the factory data

    //==== X-PAD frame logic, roll command state machine and overdub sequencer
    // (core/FrameSteps.cpp, core/XpadFrameLogic.cpp, core/RollCommand.cpp, core/beat/BeatOverDub.h)
    uint16_t ConvertBeatFlagRollCommand(uint16_t xpad);   // the frame's ROLL command code
    uint16_t GetPitchOffFlag();                            // command word 54
    uint16_t GetMuteSequence() const;                      // overdub mutes: bit 0 ROLL, 1..4 pads; 1 = plays
    uint16_t rollLength = 0;          // roll period in ms that goes with code 0x49
    int lengthChangePending = 0;
    int loopStartNow[4] {};           // a sampler loop restarts in this frame (slots 0..3)
    int lastSelectedSceneFx = 0;      // the Scene FX whose customize row the writer sends
    int32_t customizeFrame[tvqcustomize::kNumValues] {};   // the loaded customize values, one consistent copy
    uint32_t customizeFrameSeq = 0;                        // write sequence at which customizeFrame was taken
    bool customizeFrameTaken = false;
    // The sampler block's words, worked out again only when a load changed the slot infos.
    uint16_t samplerBeatLengths[16] {};
    uint16_t samplerLoopFlags[4] {};
    uint32_t samplerInfoSeq = 0;
    bool samplerInfoTaken = false;

    static const uint16_t gcXPadRollCommand[10];
    bool isLit(int row) const { return getElementsDisplayParameter(row) != 0; }
    bool isOn(int row) const { return getParameterRaw(row) != 0; }
    int xpadPos() const;              // row 53 within 0..4, or -1
    int rollType() const;             // 0 roll, 1 slip roll, 2 divide roll (always 0 in DEFAULT mode)
    int msOfBeats(double beats) const;
    void SetDirectXpadPos();
    void CheckBankShiftChangedForReset();
    void CheckSystimeOKorNG();
    void CheckRollGardIsOKorNG();
    void UpdateMuteRelease();
    void CreateOverDubCommand();
    void OverDubInit();
    uint16_t GetNowSelectXPadFxButton() const;
    uint16_t NormalModeXPadSectionProcess();
    uint16_t EachProcXPadTouchState(bool lit, int d);
    uint16_t EachProcXPadTouchStateForRoll(bool lit, int d);
    uint16_t GetHeadRequestEnd(int d);
    uint16_t GetHeadRequestEndForRoll(int d);
    uint16_t SetNormalRollButtonEvent(uint16_t f);
    uint16_t SetNormalRollSampleAfterQuantize(uint16_t f);
    void PostCueOverDubAnimationInfo(uint16_t animation);
    int GetSamplePlayTimeLength(int bank, int slot) const;
    int CheckLoopFlagOut() const;
    void SetLoopAnimation(int64_t count, int64_t previous, int slot);
    void StopRoll();
    uint16_t RollCommandGard(uint16_t code);
    uint16_t GetNormalRollKind(uint16_t xpad, int d);
    uint16_t GetOverDubRollKind(uint16_t xpad, int d);
    uint16_t GetRollCommand(int f1, int d);
    uint16_t GetSlipRollCommand(int f1);
    uint16_t GetDivideRollCommand(int f1, int d, bool overDubMode, int chg);
    uint16_t GetOverDubRollCommand(int f1, int d, int chg);
    uint16_t GetOverDubSlipRollCommand(uint16_t xpad, int f1, int d, int chg);
    uint16_t GetSettingChangedCommand(uint16_t cmd, uint16_t xpad);
    int DivideRollLength(int d);
    bool waitsForQuantizeLine(int d) const;

    std::unique_ptr<BeatOverDubFunction> overDub;
    int headRequest = 0;
    bool normalRollQuantizeFlag = false;
    uint16_t xpadDivision[5] {};
    int overdubStartState = 1;
    uint16_t overdubInputCommand = 0;
    int loopStartRequest[4] {};
    int64_t loopPlayCount[4] {};
    int64_t previousLoopCount[4] {};
    int previousBank = -1;
    bool muteReleaseFlag = true;
    int muteReleaseCounter = 0;
    double pitchOffReference = 100.0;
    bool realTimeFlag = true;
    bool realTimePace = true;          // the frames came at about the audio's pace
    int64_t realTimeCounter = 0;       // samples since the pace was last measured
    int64_t realTimeReference = 0;     // wall-clock time of that measurement, in microseconds
    bool rollPermitFlag = true;
    int64_t rollPermitCounter = 0;
    int64_t lastRollCommandTime = 0;

public:
    BeatOverDubFunction& getOverDub() { return *overDub; }
    int getRollIndex() const { return RollIndex.load(); }

protected:

    void resetQueues();

    //==== the parameter model comes first: everything else may use it
    ParameterManager parameterManager;
    std::array<TvqHostParameter*, tvqrow::kNumHostRows> hostParams {};   // owned by the base class
    std::atomic<uint64_t> openGestures { 0 };                          // bit i: gesture of row i open
    LockFreeQueue<MessageQueue> messageList { 1024 };

    // Parameter edge flags, raised by the manager on any thread and taken once per frame.
    std::atomic<int> EdgeUp[tvqrow::kNumRows] {};
    std::atomic<int> EdgeDown[tvqrow::kNumRows] {};
    std::atomic<int> EdgePending { 0 };   // an edge was stored since the rows were last read
    int frameEdgeUp[tvqrow::kNumRows] {};
    int frameEdgeDown[tvqrow::kNumRows] {};
    std::atomic<int> RollIndex { 1 };
    std::atomic<int> DirectRollStopFlag { 0 };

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
    // The manager's internal tempo (kept within 40..999.9 BPM) and AUTO (the AutoButton
    // row) as the clock reads them. SetInternalBPM returns whether the stored tempo changed.
    double GetInternalBPM() const;
    bool SetInternalBPM(double bpm);
    bool AutoMode() const;
    void SetAutoMode(bool on);

protected:
    void UpdateBeatManagerProcessTime(double step);   // flags cleared, then one advance
    int hostSamplesAt48k(int n) const;
    std::unique_ptr<BeatManager> beatManager;
    int blockCount48 = 0;   // 48 kHz samples that the current host block stands for

private:
    // The message list is drained from the message thread (a 20 ms timer): the audio thread
    // never triggers the asynchronous update itself.
    static constexpr int kMessageListTimer = 0;
    MessageThreadCallbacks callbacks { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tvq7700pluginAudioProcessor)
};
