#pragma once
// The tempo section as the ParameterManager uses it: the internal tempo, the microsecond
// clock, tap tempo and nudge on the edges of rows 2..5, the tempo blink and the manager's
// timers 100..102.
#include <cstdint>
#include <memory>

class ParameterManager;

class TempoPanel
{
public:
    virtual ~TempoPanel() = default;

    virtual double GetInternalBPM() = 0;
    virtual void SetInternalBPM(double bpm) = 0;
    // One beat in whole milliseconds, taken modulo 2^16.
    virtual int CalcTimeParam(double bpm) = 0;
    virtual int64_t GetMicroTime() = 0;
    virtual int64_t GetMicroDurationUseTick(int64_t now, int64_t then) = 0;
    virtual bool GetAndClearIsTapResetFlag() = 0;

    //==== called from the manager's change paths (any thread)
    virtual void CheckNudgeTimerState(int row, int newValue, int oldValue) = 0;
    virtual void RestartTap() = 0;    // AUTO became 1
    virtual void CalcTapBPM() = 0;    // TAP became 1 with both NUDGE rows at 0
    // A TAP or NUDGE control of the unit (MIDI receive thread).
    virtual void processByMidi(int row, int value) = 0;

    //==== message thread
    virtual void timerCallback(int timerId) = 0;   // 100, 101, 102
    virtual void setBlinkOn(bool on) = 0;          // the tempo display's blink state
};

std::unique_ptr<TempoPanel> createTempoPanel(ParameterManager& manager);
