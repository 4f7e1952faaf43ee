/*
 * Keeps the internal tempo within its limits, shows it on the seven-segment display and changes it
 * by taps, or by NUDGE while TAP is held; NUDGE alone bends the beat clock instead. The change
 * paths touch only atomics, the locked tap state and the manager, and post tasks for whatever
 * needs a timer or the hardware. runTask() carries these tasks out, starting and stopping three
 * timers, and timerCallback() does the periodic work. The nudge timer's interval doubles as its
 * state, so code that restarts that timer also changes its phase.
 */
#include "params/TempoSection.h"

#include "core/beat/BeatManager.h"
#include "params/ParameterManager.h"

#include <algorithm>
#include <cmath>

using namespace tvqrow;

namespace
{
constexpr int kRollTypeIndex = 173;   // customize: 0 roll, 1 slip roll, 2 divide roll

// NudgeOnlyProcess() tells its phases apart by comparing the timer's interval with these values,
// so the three must stay different from each other.
constexpr int kNudgeTickMs = 25, kNudgeHoldMs = 500, kNudgePauseMs = 1000;
constexpr int kTapNudgeTickMs = 25;
constexpr int kTapNudgeDelayTicks = 39;   // 1 s of 25 ms ticks before the tempo repeats
constexpr int kBlinkCheckMs = 1000;
} // namespace

TempoSection::TempoSection(ParameterManager& m) : manager(m) {}

//==============================================================================
// Tempo and display

bool TempoSection::SetInternalBPM(double bpm)
{
    // NaN would pass through the clamp unchanged, so it is refused first; an infinite value ends
    // at the nearer limit.
    if (std::isnan(bpm))
        return false;
    bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    // The exchange returns the previous tempo, so a value that is unchanged after clamping is
    // neither displayed nor sent again, such as a further step up at kMaxBpm.
    if (internalBpm.exchange(bpm, std::memory_order_relaxed) == bpm)
        return false;
    DisplayInternalBPM(bpm);
    return true;
}

void TempoSection::DisplayInternalBPM(double bpm)
{
    // The cast below drops the fraction, so adding 0.5 rounds to the nearest number: 127.6 shows
    // as 128 with AUTO at 1 and as 127 otherwise.
    const double shown = manager.getParameterRaw(AutoButton) == 1 ? bpm + 0.5 : bpm;
    const int number = std::clamp((int) shown, kMinShownBpm, kMaxShownBpm);
    manager.setDisplayParameterRaw(SevenSegments, number);
    manager.postTempoTask(sendBpm, 0);
}

int TempoSection::CalcTimeParam(double bpm)
{
    // Written as a negated comparison so that NaN is caught as well as 0 and negative tempos. Of
    // the rest, 120 BPM gives 500, and 0.9 BPM gives 66666 - 65536 = 1130.
    if (! (bpm > 0.0) || ! std::isfinite(bpm))
        return 0;
    // The integer part modulo 2^16, taken in floating point so that no tempo overflows the cast.
    return (int) std::fmod(std::trunc(60.0 / bpm * 1000.0), 65536.0);
}

double TempoSection::CalcNudgeBendValue() const
{
    // The inner division is the length of a beat in milliseconds, so the result is beats per
    // millisecond: 1 / 500 = 0.002 at 120 BPM.
    return 1.0 / (60000.0 / internalBpm.load(std::memory_order_relaxed));
}

//==============================================================================
// Microsecond clock

int64_t TempoSection::GetMicroTime()
{
    const double ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    if (1.0 / ticksPerSecond * 1000.0 >= 1.0)
        return (int64_t) (juce::Time::getMillisecondCounterHiRes() * 1000.0);
    return (int64_t) ((double) juce::Time::getHighResolutionTicks() / (ticksPerSecond / 1000000.0));
}

// For example, with then at 2^63 - 1 and now one step later at -2^63, the result is 1.
int64_t TempoSection::GetMicroDurationUseTick(int64_t now, int64_t then)
{
    // Taken modulo 2^64: the duration is right across a wrap of the clock, where the sum
    // now + 2 x (2^63 - 1) - then would overflow.
    return (int64_t) ((uint64_t) now - (uint64_t) then);
}

//==============================================================================
// Tap

void TempoSection::RestartTap()
{
    const TvqSpinLock::ScopedLockType sl(tapLock);
    tap.Reset();
}

int TempoSection::GetTapState() const
{
    const TvqSpinLock::ScopedLockType sl(tapLock);
    return tap.GetTapState();
}

void TempoSection::CalcTapBPM()
{
    // The time is taken before the lock, so that waiting for it does not shift the tap.
    const int64_t now = GetMicroTime();
    TapTempo::Result r;
    {
        const TvqSpinLock::ScopedLockType sl(tapLock);
        // The result is copied out, so the spin lock covers only the tap calculation and is free
        // again before the beat clock and the display are called.
        r = tap.CalcTapBPM(now, GetInternalBPM());
    }

    // Aligning the beat and setting the tempo are separate outcomes of a tap. When both are asked
    // for, the clock is aligned first, while the old internal tempo is still in force.
    if (r.alignBeat)
    {
        BeatManager* clock = manager.getBeatManager();
        std::atomic<int>* rollIndex = manager.getRollIndexPointer();
        if (clock != nullptr && rollIndex != nullptr)
        {
            if (r.resetNudge)
                SetIsTapResetFlag();
            clock->CalcOffsetNoQuantizeForTap(*rollIndex, manager.getElementsDisplayParameter(RollButton),
                                              manager.getCustomizeData(kRollTypeIndex));
        }
    }
    if (r.setTempo)
        SetInternalBPM(r.bpm);
}

//==============================================================================
// Nudge

int TempoSection::nudgePercentage() const
{
    const BeatManager* clock = manager.getBeatManager();
    return clock != nullptr ? clock->GetNudgePercentage() : 0;
}

void TempoSection::CheckNudgeTimerState(int row, int newValue, int oldValue)
{
    // Only real changes count: a repeated value must not post a second start or restart the hold
    // after a release.
    if ((row != NudgePlusButton && row != NudgeMinusButton) || newValue == oldValue)
        return;
    // The nudge ends only when both controls are up, so letting go of one while the other is held
    // posts nothing. It starts only with TAP up, because NUDGE under TAP steps the tempo instead.
    const int other = row == NudgePlusButton ? NudgeMinusButton : NudgePlusButton;
    if (newValue == 0 && manager.getParameterRaw(other) == 0)
        manager.postTempoTask(nudgeEnd, 0);
    else if (newValue == 1 && manager.getParameterRaw(TapButton) == 0)
        manager.postTempoTask(nudgeStart, 0);
}

void TempoSection::NudgeOnlyProcess()
{
    auto& timers = manager.getTimers();
    if (BeatManager* clock = manager.getBeatManager())
    {
        // PLUS is tested first and wins while both controls are held.
        if (manager.getParameterRaw(NudgePlusButton) != 0)
        {
            clock->IncrementNudgeCount();
            clock->SetNudgeBendValue(CalcNudgeBendValue());
        }
        else if (manager.getParameterRaw(NudgeMinusButton) != 0)
        {
            clock->DecrementNudgeCount();
            clock->SetNudgeBendValue(-CalcNudgeBendValue());
        }
    }

    // The interval is the phase: 25 ms while nudging, 500 ms after the release, 1000 ms while the
    // display rests on a whole beat.
    const int period = timers.getTimerInterval(ParameterManager::kTimerNudgeDisplay);
    if (period == kNudgeHoldMs)
    {
        // The hold after the release has run out: the tempo comes back.
        timers.stopTimer(ParameterManager::kTimerNudgeDisplay);
        manager.sendShowGfxRequestToGui(0, false);
        DisplayInternalBPM(GetInternalBPM());
        // Comes after the nudge timer is stopped, since Blink7SegProcess() refuses to blink while
        // that timer runs.
        BlinkRestart();
        return;
    }

    const int percentage = nudgePercentage();
    manager.setDisplayParameterRaw(SevenSegments, percentage);
    if (period == kNudgePauseMs)
        timers.startTimer(ParameterManager::kTimerNudgeDisplay, kNudgeTickMs);
    // Only the step from a non-zero percentage to 0 starts the pause. If the next tick still finds
    // 0, the stored percentage is 0 too, so the 25 ms ticks resume instead of pausing again.
    if (percentage == 0 && lastNudgePercentage != 0)
        timers.startTimer(ParameterManager::kTimerNudgeDisplay, kNudgePauseMs);   // a whole beat: pause
    lastNudgePercentage = percentage;
}

//==============================================================================
// TAP + NUDGE on the unit

bool TempoSection::IsNudgePlusTapProcessAvailable(int row, int value) const
{
    const float tapHost = manager.getParameter(TapButton);
    if (row == NudgePlusButton || row == NudgeMinusButton)
    {
        // While TAP is held, a NUDGE press and its release both count. With TAP already up only
        // the release does, so the repeat is still ended when TAP was let go first.
        if (tapHost == 1.0f)
            return true;
        return tapHost == 0.0f && value == 0;
    }
    if (row == TapButton)
        return value == 0 && manager.getParameter(NudgePlusButton) == 0.0f
               && manager.getParameter(NudgeMinusButton) == 0.0f;
    return false;
}

void TempoSection::processByMidi(int row, int value)
{
    if (IsNudgePlusTapProcessAvailable(row, value))
        ProcessNudgePlusTap(row, value);
}

void TempoSection::ProcessNudgePlusTap(int row, int value)
{
    if ((row == NudgePlusButton || row == NudgeMinusButton) && value != 0)
    {
        // The first step takes effect at once; the tick count then starts from 0, so the delay
        // before repeating is measured from this press.
        SetInternalBPM(GetInternalBPM() + (row == NudgePlusButton ? 1.0 : -1.0));
        tapNudgeTicks.store(0, std::memory_order_relaxed);
        manager.postTempoTask(tapNudgeStart, 0);
        return;
    }
    if (value == 0)
    {
        // The flag and the count are cleared here rather than in the posted task, so a tick that
        // runs before the stop task starts counting the delay again instead of stepping the tempo.
        tapNudgeRepeating.store(false, std::memory_order_relaxed);
        tapNudgeTicks.store(0, std::memory_order_relaxed);
        manager.postTempoTask(tapNudgeStop, 0);
    }
}

void TempoSection::StartNudgePlusTapProcess()
{
    manager.getTimers().startTimer(ParameterManager::kTimerTapNudge, kTapNudgeTickMs);
}

void TempoSection::NudgePlusTapProcess()
{
    if (! tapNudgeRepeating.load(std::memory_order_relaxed))
    {
        // fetch_add returns the old count, so adding 1 gives this tick's number. Ticks 1 to 39
        // return here and the 40th, at 40 x 25 ms = 1 s, goes on; from then on each tick steps the
        // tempo.
        if (tapNudgeTicks.fetch_add(1, std::memory_order_relaxed) + 1 <= kTapNudgeDelayTicks)
            return;
        tapNudgeRepeating.store(true, std::memory_order_relaxed);
    }

    const bool plus = manager.getParameter(NudgePlusButton) == 1.0f;
    const bool minus = manager.getParameter(NudgeMinusButton) == 1.0f;
    // The controls are read again at each repeating tick, so the timer stops itself even if no
    // stop task came.
    if (manager.getParameter(TapButton) != 1.0f || (! plus && ! minus))
    {
        manager.getTimers().stopTimer(ParameterManager::kTimerTapNudge);
        return;
    }
    // Two separate tests, not a choice: with both NUDGE controls down the steps cancel out, away
    // from the tempo limits.
    if (plus)
        SetInternalBPM(GetInternalBPM() + 1.0);
    if (minus)
        SetInternalBPM(GetInternalBPM() - 1.0);
}

//==============================================================================
// Blink and timers

void TempoSection::Blink7SegProcess()
{
    // The transport as the audio thread last saw it: the play head itself is only valid
    // inside the audio callback.
    const bool playing = manager.isHostPlaying();
    // The display blinks only with the transport stopped, AUTO at 1 and no nudge percentage being
    // shown.
    const bool blink = ! playing && manager.getParameterRaw(AutoButton) == 1
                       && ! manager.getTimers().isTimerRunning(ParameterManager::kTimerNudgeDisplay);
    if (blink)
    {
        // bpmBlinkOn holds the state last requested, so the GUI hears of changes only and not of
        // each check.
        if (! bpmBlinkOn.load(std::memory_order_relaxed))
        {
            manager.setDisplayBlinkRequestToGui(SevenSegments, true);
            bpmBlinkOn.store(true, std::memory_order_relaxed);
        }
    }
    else if (bpmBlinkOn.load(std::memory_order_relaxed))
    {
        manager.setDisplayBlinkRequestToGui(SevenSegments, false);
        bpmBlinkOn.store(false, std::memory_order_relaxed);
    }
}

void TempoSection::BlinkRestart()
{
    auto& timers = manager.getTimers();
    if (! timers.isTimerRunning(ParameterManager::kTimerTempoBlink))
        return;
    // Checking now and then starting a full new period makes the blink follow a nudge at once,
    // instead of up to a second later. A blink timer that was not running stays off.
    timers.stopTimer(ParameterManager::kTimerTempoBlink);
    Blink7SegProcess();
    timers.startTimer(ParameterManager::kTimerTempoBlink, kBlinkCheckMs);
}

void TempoSection::timerCallback(int timerId)
{
    switch (timerId)
    {
        case ParameterManager::kTimerTapNudge: NudgePlusTapProcess(); break;
        case ParameterManager::kTimerTempoBlink: Blink7SegProcess(); break;
        case ParameterManager::kTimerNudgeDisplay: NudgeOnlyProcess(); break;
        default: break;
    }
}

void TempoSection::runTask(int task, int)
{
    auto& timers = manager.getTimers();
    switch (task)
    {
        case sendBpm:
            manager.link().SendBpmToHardware();
            break;

        case nudgeStart:
            // A timer already ticking at 25 ms is left alone. One in the 500 ms hold or the 1000
            // ms pause is brought back to 25 ms, so a new press cancels the pending return to the
            // tempo.
            if (! timers.isTimerRunning(ParameterManager::kTimerNudgeDisplay)
                || timers.getTimerInterval(ParameterManager::kTimerNudgeDisplay) != kNudgeTickMs)
                timers.startTimer(ParameterManager::kTimerNudgeDisplay, kNudgeTickMs);
            BlinkRestart();
            manager.setDisplayParameterRaw(SevenSegments, nudgePercentage());
            manager.sendShowGfxRequestToGui(0, true);
            break;

        case nudgeEnd:
            // Changes the running timer to the single 500 ms hold. The test matters when NUDGE was
            // pressed under TAP: no nudge display was started then, so its release must not start
            // a hold.
            if (timers.isTimerRunning(ParameterManager::kTimerNudgeDisplay))
                timers.startTimer(ParameterManager::kTimerNudgeDisplay, kNudgeHoldMs);
            break;

        case tapNudgeStart:
            StartNudgePlusTapProcess();
            break;

        case tapNudgeStop:
            if (timers.isTimerRunning(ParameterManager::kTimerTapNudge))
                timers.stopTimer(ParameterManager::kTimerTapNudge);
            break;

        default: break;
    }
}

std::unique_ptr<TempoPanel> createTempoPanel(ParameterManager& manager)
{
    return std::make_unique<TempoSection>(manager);
}
