#pragma once
// The instance's beat clock. A beat position advances once per DSP frame by a step in
// beats, folds into a cycle of 96 beats, and gives for each of 20 beat divisions its phase
// and a flag that says whether the phase wrapped in this frame. The clock runs from the
// internal tempo or follows the host (jumping when more than a beat off, bending
// otherwise), restarts its division grid on request (optionally on the quarter-beat
// grid), keeps a second, slip grid for slip and overdub rolls, and carries the nudge
// offset of the tempo panel.
//
// Plain C++, no JUCE. Everything runs on the audio thread except the tempo panel's
// entry points (IncrementNudgeCount, DecrementNudgeCount, SetNudgeBendValue,
// GetNudgePercentage, CalcOffsetNoQuantizeForTap), which may be called from any thread:
// they only post requests that the audio thread takes at the start of the next frame
// (ApplyPendingRequests), so the clock is only ever written by one thread.
#include <atomic>
#include <cstdint>

// Length in beats of each beat division. Every length divides 96.
extern const double gcXPadBeatTable[20];

class BeatManager
{
public:
    static constexpr int kNumDivisions = 20;
    static constexpr double kBeatCycle = 96.0;     // beats of the folded clock
    static constexpr double kMaxStep = 0.0222;     // steps at or above this (about 1998 BPM) are refused
    static constexpr int kSixteenthIndex = 19;     // 1/16 beat on the clock's own position, no grid offset

    BeatManager();

    //==== clock advance and host follow (audio thread)
    void InitAllBeatFlag();
    void SetBaseBeatTime(double step);
    double CalcSubNowPlayPos(double ppq, int follow);
    void InitBaseBeatPlayPosition();
    void UpdateTimer();

    // Takes what the tempo panel posted since the last frame: tap restarts, nudge bends.
    void ApplyPendingRequests();

    //==== readers (audio thread)
    uint16_t GetDirectBeatFlag(int i) const;
    double GetDirectBeatTime(int i) const;
    double GetDirectPreBeatTime(int i) const;
    double GetPreBeatTimerDSPEndPhase(int i) const;
    void SetPreBeatTimerDSPEndPhase();
    double GetNoOffsetBaseBeatTimer() const { return baseBeatTimer; }
    double GetLastPlayPosValue() const { return lastPlayPosValue.load(std::memory_order_relaxed); }
    double GetBasePlayPosition() const { return basePlayPosition; }
    double GetNudgeSurplus() const { return nudgeSurplus; }

    int GetQuantizeVector() const { return quantizeVector; }
    void SetQuantizeVector(int v) { quantizeVector = v; }
    double GetQuantizeValue() const { return quantizeValue; }
    void SetQuantizeValue(double v) { quantizeValue = v; }
    void SetQuantizeReWriteBlockFlag(int v) { quantizeReWriteBlockFlag = v; }
    int GetQuantizeReWriteBlockFlag() const { return quantizeReWriteBlockFlag; }
    void ClearQuantizeReWriteBlockFlag() { quantizeReWriteBlockFlag = 0; }

    // A customize X-PAD position value (0..15) to a division index; anything else gives 0.
    static int ConvertXPadToBeatIndex(int type);

    //==== grid restarts (audio thread, except the tap restart)
    // Restart the grid exactly now. Any thread: taken at the start of the next frame.
    // Then, if rollLit is 1, rollType is 1 (slip roll) and RollIndex is not 1, RollIndex
    // becomes 4; RollIndex must outlive the request (it is the processor's roll state).
    void CalcOffsetNoQuantizeForTap(int& RollIndex, int rollLit, int rollType);
    // The same for a roll state that other threads read too (the processor's).
    void CalcOffsetNoQuantizeForTap(std::atomic<int>& RollIndex, int rollLit, int rollType);
    void CalcOffsetTimeBarScale(int quantize, double unit, double r);
    void CalcOffsetForceAfterQuantize(int quantize, double unit, double r);
    void CalcOffsetOverDub(int quantize, double unit, double r);
    void SetOffsetTimeBarScale(int touchStart, int positionChanged, int quantize, int rollType,
                               int& RollIndex, int rollLit, int hold);

    //==== slip grid (audio thread)
    void SetNormalRollOffset(int quantize);
    void SetOverDubRollOffset(int quantize);
    double GetSlipReRecOffsetDirectBeatTimeNow(int i) const;
    double GetSlipReRecOffsetDirectBeatTimePre(int i) const;
    uint16_t GetSlipReRecOffsetDirectBeatFlag(int i) const;

    //==== nudge
    // Any thread.
    void IncrementNudgeCount() { nudgeCount.fetch_add(1, std::memory_order_relaxed); }
    void DecrementNudgeCount() { nudgeCount.fetch_sub(1, std::memory_order_relaxed); }
    void InitNudgeCount() { nudgeCount.store(0, std::memory_order_relaxed); }
    int GetNudgeCount() const { return nudgeCount.load(std::memory_order_relaxed); }
    void SetNudgeBendValue(double v);   // taken at the start of the next frame
    int GetNudgePercentage() const;
    void CalcNudgeConvertCoef(double sampleRate);
    void InitNudgeConvertCoef() { nudgeConvertCoef.store(0.0, std::memory_order_relaxed); }
    double GetNudgeConvertCoef() const { return nudgeConvertCoef.load(std::memory_order_relaxed); }
    double CalcNudgeBendValueForCompare() const { return nudgeOffset(); }
    double CalcNudgeBendValueForInit() const { return -nudgeOffset(); }

    // Audio thread.
    void InitNudgeSurplus() { nudgeSurplus = 0.0; }
    void InitNudge();
    double CalcAddNudge(double step);
    bool CheckStopFromNudgeEvent(double v);
    void SetStopFromNudgeEvent(bool v) { stopFromNudgeEvent = v; }
    bool GetStopFromNudgeEvent() const { return stopFromNudgeEvent; }
    void ClearStopFromNudgeEvent() { stopFromNudgeEvent = false; }

private:
    // Nudge offset in beats: one count is one millisecond of beats at the current step.
    double nudgeOffset() const;
    void restartGrid();
    void computePhases();
    void recordEndOfFrame();
    void UpdateTimerForInitNudge();
    void applyNudgeBend(double v);
    void alignSlipGrid();
    void toNearestLine(double& offset, double r, double unit);

    double baseBeatTimer = 0.0;
    double directBeatTime[kNumDivisions] {};
    double directPreBeatTime[kNumDivisions] {};
    int directBeatFlag[kNumDivisions] {};
    double basePlayPosition = 0.0;
    double nudgeSurplus = 0.0;
    std::atomic<int> nudgeCount { 0 };
    int followFlag = 0;
    double gridOffset = 0.0;
    int quantizeVector = 0;
    double quantizeValue = 0.0;
    std::atomic<double> lastPlayPosValue { 0.0 };
    double slipReRecOffset = 0.0;
    double endPhaseBeatTime[kNumDivisions] {};
    double endPhaseBaseBeatTimer = 0.0;
    int quantizeReWriteBlockFlag = 0;
    bool stopFromNudgeEvent = false;
    std::atomic<double> nudgeConvertCoef { 0.0 };

    // Requests posted by the tempo panel.
    std::atomic<double> pendingBend { 0.0 };
    std::atomic<bool> bendPending { false };
    std::atomic<int*> tapRollIndex { nullptr };
    std::atomic<std::atomic<int>*> tapSharedRollIndex { nullptr };
    std::atomic<bool> tapSlipRoll { false };
    std::atomic<bool> tapPending { false };
};
