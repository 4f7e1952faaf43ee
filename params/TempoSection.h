#pragma once
// The tempo panel: the internal tempo and its three-digit display, tap tempo, nudge with
// its percentage display, the unit's TAP + NUDGE tempo steps, the blinking of the tempo
// while AUTO waits for a playing host, and the manager's timers 100, 101 and 102.
//
// Threads. The tempo, the tap and the nudge change on the thread of the change (the panel,
// the host's automation, which may be the audio thread, or the unit's MIDI thread): that
// part only touches atomics, the tap measurement under a short spin lock, and the beat
// clock's request entry points. Timers, the nudge display and the tempo sent to the unit
// are jobs posted to the message thread through the manager's notification queue.
#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

#include "core/beat/TapTempo.h"
#include "customize/TvqSpinLock.h"
#include "params/TempoPanel.h"

class TempoSection : public TempoPanel
{
public:
    static constexpr double kMinBpm = 40.0;
    static constexpr double kMaxBpm = (double) 999.9f;   // 999.9000244140625
    static constexpr int kMinShownBpm = 40, kMaxShownBpm = 999;

    explicit TempoSection(ParameterManager& manager);
    ~TempoSection() override = default;

    double GetInternalBPM() override { return internalBpm.load(std::memory_order_relaxed); }
    // Clamped to 40..999.9 before it is compared with the stored tempo, so a host far
    // outside the range is one change, not a new tempo (and a send to the unit) per frame.
    bool SetInternalBPM(double bpm) override;
    // Shows a tempo (rounded with AUTO on, truncated with it off, kept to 40..999) and
    // sends the tempo to a linked unit.
    void DisplayInternalBPM(double bpm);
    int CalcTimeParam(double bpm) override;
    int64_t GetMicroTime() override;
    int64_t GetMicroDurationUseTick(int64_t now, int64_t then) override;
    bool GetAndClearIsTapResetFlag() override { return tapResetFlag.exchange(false, std::memory_order_relaxed); }
    void SetIsTapResetFlag() { tapResetFlag.store(true, std::memory_order_relaxed); }
    void ClearIsTapResetFlag() { tapResetFlag.store(false, std::memory_order_relaxed); }
    // One millisecond of beats at the internal tempo.
    double CalcNudgeBendValue() const;

    void CheckNudgeTimerState(int row, int newValue, int oldValue) override;
    void RestartTap() override;
    void CalcTapBPM() override;
    void processByMidi(int row, int value) override;

    void timerCallback(int timerId) override;
    void setBlinkOn(bool on) override { bpmBlinkOn.store(on, std::memory_order_relaxed); }
    bool isBlinkOn() const { return bpmBlinkOn.load(std::memory_order_relaxed); }
    void runTask(int task, int arg) override;

    //==== message thread
    void StartNudgePlusTapProcess();
    void Blink7SegProcess();
    void BlinkRestart();

    int GetTapState() const;

    enum Task
    {
        sendBpm = 1,     // the tempo to a linked unit
        nudgeStart,      // a NUDGE button went down with TAP up: show the nudge
        nudgeEnd,        // both NUDGE buttons are up: hold the nudge display 500 ms
        tapNudgeStart,   // TAP + NUDGE on the unit: start the repeat
        tapNudgeStop
    };

private:
    bool IsNudgePlusTapProcessAvailable(int row, int value) const;
    void ProcessNudgePlusTap(int row, int value);
    void NudgePlusTapProcess();   // timer 100
    void NudgeOnlyProcess();      // timer 102
    int nudgePercentage() const;

    ParameterManager& manager;
    std::atomic<double> internalBpm { 120.0 };

    TvqSpinLock tapLock;   // held only for the measurement's arithmetic
    TapTempo tap;
    std::atomic<bool> tapResetFlag { false };

    std::atomic<int> tapNudgeTicks { 0 };
    std::atomic<bool> tapNudgeRepeating { false };
    std::atomic<bool> bpmBlinkOn { false };
    int lastNudgePercentage = 0;   // message thread
};
