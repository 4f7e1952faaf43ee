#pragma once
// A processor whose per-frame control steps the X-PAD tests run one frame at a time, in
// the frame's own order (start, beat step, section command, loops, roll code, end), and
// whose X-PAD state they read back. The tempo section's microsecond clock can be replaced
// by one the test moves.
#include <JuceHeader.h>

#include <memory>
#include <vector>

#include "tests/plugin/ShellTestSupport.h"
#include "params/TempoPanel.h"

namespace xpadtest
{
using namespace tvqrow;

// The tempo section with a clock the test sets; everything else as the plain tempo.
class SteppedClockTempo final : public TempoPanel
{
public:
    explicit SteppedClockTempo(std::unique_ptr<TempoPanel> inner) : base(std::move(inner)) {}
    int64_t now = 1000000;

    double GetInternalBPM() override { return base->GetInternalBPM(); }
    bool SetInternalBPM(double bpm) override { return base->SetInternalBPM(bpm); }
    int CalcTimeParam(double bpm) override { return base->CalcTimeParam(bpm); }
    int64_t GetMicroTime() override { return now; }
    int64_t GetMicroDurationUseTick(int64_t a, int64_t b) override { return base->GetMicroDurationUseTick(a, b); }
    bool GetAndClearIsTapResetFlag() override { return base->GetAndClearIsTapResetFlag(); }
    void CheckNudgeTimerState(int row, int n, int o) override { base->CheckNudgeTimerState(row, n, o); }
    void RestartTap() override { base->RestartTap(); }
    void CalcTapBPM() override { base->CalcTapBPM(); }
    void processByMidi(int row, int value) override { base->processByMidi(row, value); }
    void runTask(int task, int arg) override { base->runTask(task, arg); }
    void timerCallback(int id) override { base->timerCallback(id); }
    void setBlinkOn(bool on) override { base->setBlinkOn(on); }

private:
    std::unique_ptr<TempoPanel> base;
};

struct Frame
{
    uint16_t xpad = 0;    // the X-PAD section command
    uint16_t roll = 0;    // the ROLL command code
    uint16_t rollLength = 0;
    int padEdge[5] {};    // the sound edges left for the pad words after the section command
    int rollIndex = 1;
};

class ProbeProcessor : public Tvq7700pluginAudioProcessor
{
public:
    Frame runFrame()
    {
        Frame f;
        DSPStartPhase();
        const float bpm = (float) AutoTapMain(kDspFrame);
        f.xpad = CreateXPadFXCommand(beatStep);
        SetBankSamplerIsLoopFlag();
        (void) bpm;
        for (int k = 0; k < 5; ++k)
            f.padEdge[k] = frameEdgeUp[RollButton + k];
        if (DirectRollStopFlag.load() != 0)
        {
            StopRoll();
            f.roll = cmdw::kStop;
        }
        else
            f.roll = ConvertBeatFlagRollCommand(f.xpad);
        if (CheckOSCAndRollOFF(RollButton))
        {
            f.roll = cmdw::kStop;
            RollIndex.store(1);
        }
        ClearOSCAndRollOFFRequest();
        f.rollLength = rollLength;
        f.rollIndex = RollIndex.load();
        DSPEndPhase();
        return f;
    }
    std::vector<Frame> runFrames(int n)
    {
        std::vector<Frame> out;
        out.reserve((size_t) n);
        for (int i = 0; i < n; ++i)
            out.push_back(runFrame());
        return out;
    }
    uint16_t pitchOff() { return GetPitchOffFlag(); }
    uint16_t muteMask() const { return GetMuteSequence(); }
    uint16_t division(int pos) const { return xpadDivision[pos]; }
};

struct XpadFixture
{
    std::unique_ptr<ProbeProcessor> processor = std::make_unique<ProbeProcessor>();
    SteppedClockTempo* clock = nullptr;

    XpadFixture()
    {
        processor->prepareToPlay(48000.0, 64);
        auto& m = manager();
        clock = new SteppedClockTempo(createTempoPanel(m));
        m.setTempoPanel(std::unique_ptr<TempoPanel>(clock));
        set(AutoButton, 0);          // the internal tempo: 120 BPM, 1/750 beat per frame
        set(QuantizeButton, 0);
    }
    ~XpadFixture() { processor->releaseResources(); }

    ParameterManager& manager() { return processor->getParameterManager(); }
    void set(int row, int raw)
    {
        auto* e = manager().getElement(row);
        manager().setParameter(row, e->getParameterFloat(raw), false);
    }
    // A momentary press of a sound button: lit (radio) and its edge raised.
    void press(int row)
    {
        set(row, 1);
        set(row, 0);
    }
    void touch(int position)
    {
        set(XpadDspPosition, position);
        set(XpadTouch, 1);
    }
    void release() { set(XpadTouch, 0); }
    Frame frame() { return processor->runFrame(); }
    std::vector<Frame> frames(int n) { return processor->runFrames(n); }
    // Frames until the clock stands at this beat (120 BPM: 750 frames per beat).
    void runToBeat(double beat)
    {
        const double now = processor->getBeatManager().GetNoOffsetBaseBeatTimer();
        const int n = (int) std::ceil((beat - now) * 750.0 - 1e-9);
        for (int i = 0; i < n; ++i)
            frame();
    }
};

// Frame numbers (within the run) at which a predicate holds.
template <typename Pred>
std::vector<int> framesWhere(const std::vector<Frame>& run, Pred&& p)
{
    std::vector<int> out;
    for (int i = 0; i < (int) run.size(); ++i)
        if (p(run[(size_t) i]))
            out.push_back(i);
    return out;
}

inline std::vector<int> gaps(const std::vector<int>& at)
{
    std::vector<int> out;
    for (size_t i = 1; i < at.size(); ++i)
        out.push_back(at[i] - at[i - 1]);
    return out;
}
} // namespace xpadtest
