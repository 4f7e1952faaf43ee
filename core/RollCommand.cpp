// The ROLL command code of each frame (command word 42), the roll length that goes with
// 0x49 (word 55) and the pitch-off flag (word 54), from the frame's X-PAD section command,
// the latched edges and the slip grid of the beat clock. A guard thins the codes that
// restart a running roll so that the engine never gets them in a burst.
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tvqrow;

// Chooses one roll code per call and sets rollLength to match. ConvertBeatFlagRollCommand asks the
// overdub or the normal chooser, applies the stop conditions, lets GetSettingChangedCommand
// replace the code of a running roll, and ends in RollCommandGard. RollIndex is the shared state:
// 1 means idle, and the choosers move it to 3 or 5 as they issue codes, so calling them has side
// effects. lengthChangePending keeps a position change until it is sent or dropped.
// CheckSystimeOKorNG and CheckRollGardIsOKorNG keep the clocks that the guard reads.
const uint16_t Tvq7700pluginAudioProcessor::gcXPadRollCommand[10] = {
    0x00, cmdw::kPadPress, cmdw::kRollPlay, cmdw::kRollBack, cmdw::kRollRestart, cmdw::kRollLength,
    cmdw::kStop, cmdw::kRollLoop, cmdw::kRollTimeline, cmdw::kRollShift,
};

namespace
{
using cmdw::kRollBack;
using cmdw::kRollLength;
using cmdw::kRollRestart;
constexpr uint16_t kRollStart = cmdw::kPadPress;
constexpr uint16_t kRollStop = cmdw::kStop;
// Division indices handed to BeatManager, not beat counts. The divide roll sends indices up to
// kShortestLong through longFormOf.
constexpr int kBar = 4, kQuarter = 12, kShortestLong = 6;
constexpr int64_t kGuardMicros = 9999;
constexpr int64_t kPermitSamples = 480;
constexpr int64_t kPaceMinMicros = 5000, kPaceMaxMicros = 30000;

inline double frac(double x) { return x - std::floor(x); }

// Beats per long divide-roll cycle: the grid (division c) and the part of it (k) that one
// roll repeat takes.
inline void longFormOf(int d, int& c, double& k)
{
    switch (d)
    {
        case 2: c = 0; k = 0.125; break;
        case 4: c = 1; k = 0.25; break;
        case 5: c = 2; k = 0.5; break;
        case 6: c = 3; k = (double) (float) (2.0 / 3.0); break;
        default: c = 0; k = 0.0; break;
    }
}
} // namespace

// Milliseconds at the current tempo, truncated: at 120 BPM, 0.5 beats give 250. The tempo is a
// divisor and must not be zero.
int Tvq7700pluginAudioProcessor::msOfBeats(double beats) const
{
    return (int) (60.0 / GetInternalBPM() * 1000.0 * beats);
}

uint16_t Tvq7700pluginAudioProcessor::GetMuteSequence() const
{
    return overDub->GetMuteSequence();
}

// 1 is the idle value that the choosers test before they issue a start. The pending length change
// goes too, since GetRollCommand would send it without checking that a roll runs.
void Tvq7700pluginAudioProcessor::StopRoll()
{
    RollIndex.store(1);
    DirectRollStopFlag.store(0);
    lengthChangePending = 0;
}

uint16_t Tvq7700pluginAudioProcessor::ConvertBeatFlagRollCommand(uint16_t xpad)
{
    const int d = xpadPos() >= 0 ? xpadDivision[xpadPos()] : 0;
    uint16_t cmd = 0;
    if (isOn(OverDubButton))
    {
        cmd = GetOverDubRollKind(xpad, d);
        if (frameEdgeUp[OverDubButton] != 0 && cmd != kRollStart)
            cmd = kRollStop;
    }
    else
    {
        cmd = xpadPos() < 0 ? 0 : GetNormalRollKind(xpad, d);
        const bool touched = isOn(XpadTouch);
        const bool hold = isOn(HoldButton);
        // Read after GetNormalRollKind, so a roll started in this frame already counts as running
        // and the tests below can still cancel it.
        const int ri = RollIndex.load();
        if ((! touched && ! hold && ri != 1) || (frameEdgeDown[HoldButton] != 0 && ! touched)
            || (! isLit(RollButton) && ri != 1) || frameEdgeDown[OverDubButton] != 0)
            cmd = kRollStop;
    }
    // StopRoll comes before GetSettingChangedCommand: with RollIndex back at 1 that method returns
    // at once and cannot replace the stop by a length or restart code.
    if (cmd == kRollStop)
        StopRoll();
    cmd = GetSettingChangedCommand(cmd, xpad);
    return RollCommandGard(cmd);
}

uint16_t Tvq7700pluginAudioProcessor::GetNormalRollKind(uint16_t xpad, int d)
{
    const int f1 = xpad & 1;
    if (isOn(DefaultSwitch))
        return GetRollCommand(f1, d);
    if (! isOn(UserSwitch))
        return 0;
    switch (rollType())
    {
        case 0: return GetRollCommand(f1, d);
        case 1: return GetSlipRollCommand(f1);
        case 2: return GetDivideRollCommand(f1, d, false, 0);
        default: return 0;
    }
}

uint16_t Tvq7700pluginAudioProcessor::GetOverDubRollKind(uint16_t xpad, int)
{
    const int f1 = xpad & 1;
    const int type = rollType();
    // Bits 8 to 11 hold the strip position plus one: 0x0300 gives e = 2. Zero, a value above 5, or
    // a clear bit 0 in the exclusive sequence gives -1, and the roll type then picks the division.
    int e = (overDub->GetExclusiveSequence() & 1) != 0 ? ((xpad >> 8) & 0xF) - 1 : -1;
    if (e > 4)
        e = -1;
    int d = 0;
    if (e < 0)
        d = (type == 0 || type == 2) ? kBar : type == 1 ? 7 : 0;
    else
        d = xpadDivision[e];
    const int chg = overDub->GetXPadPosChangedFlagRollOnly();
    if (isOn(DefaultSwitch))
        return GetOverDubRollCommand(f1, d, chg);
    if (! isOn(UserSwitch))
        return 0;
    switch (type)
    {
        case 0: return GetOverDubRollCommand(f1, d, chg);
        case 1: return GetOverDubSlipRollCommand(xpad, f1, d, chg);
        case 2: return GetDivideRollCommand(f1, d, true, chg);
        default: return 0;
    }
}

// True holds a length change back: Quantize is on and the frame lies neither on a line of division
// 12 nor on one of d. The callers return 0 and leave lengthChangePending set, so the next frame
// asks again.
bool Tvq7700pluginAudioProcessor::waitsForQuantizeLine(int d) const
{
    return isOn(QuantizeButton) && beatManager->GetSlipReRecOffsetDirectBeatFlag(kQuarter) == 0
           && beatManager->GetSlipReRecOffsetDirectBeatFlag(d) == 0;
}

uint16_t Tvq7700pluginAudioProcessor::GetRollCommand(int f1, int d)
{
    if (frameEdgeUp[XpadDspPosition] != 0)
        lengthChangePending = 1;
    if (f1 != 0 && RollIndex.load() == 1)
    {
        RollIndex.store(3);
        lengthChangePending = 0;
        rollLength = 0;
        return kRollStart;
    }
    // A length change goes before a repeat: no repeat is sent in the same frame, nor while the
    // change waits for its line.
    if (lengthChangePending != 0)
    {
        if (waitsForQuantizeLine(d))
            return 0;
        rollLength = (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
        lengthChangePending = 0;
        return kRollLength;
    }
    if (f1 != 0)
    {
        RollIndex.store(3);
        rollLength = 0;
        return kRollBack;
    }
    return 0;
}

uint16_t Tvq7700pluginAudioProcessor::GetSlipRollCommand(int f1)
{
    if (f1 == 0)
        return 0;
    const int ri = RollIndex.load();
    RollIndex.store(3);
    if (ri == 1)
        return kRollStart;
    if (ri == 4)
    {
        beatManager->SetQuantizeVector(0);
        return kRollRestart;
    }
    return kRollBack;
}

uint16_t Tvq7700pluginAudioProcessor::GetDivideRollCommand(int f1, int d, bool overDubMode, int chg)
{
    if (! overDubMode && frameEdgeUp[XpadDspPosition] != 0)
        lengthChangePending = 1;
    if (f1 != 0 && RollIndex.load() == 1)
    {
        RollIndex.store(3);
        lengthChangePending = 0;
        rollLength = 0;
        pitchOffReference = beatManager->GetNoOffsetBaseBeatTimer();
        if (overDubMode)
            beatManager->SetOverDubRollOffset(getParameterRaw(QuantizeButton));
        return kRollStart;
    }

    const int beat = CalcTimeParam((float) GetInternalBPM());
    const int ri = RollIndex.load();
    if (d > kShortestLong)
    {
        // The cast binds before the product, so only whole beats of the bar count: 2.75 beats with
        // a beat value of 500 make L 1000. A length change adds the time inside d, so 0.25 beats
        // at 120 BPM bring it to 1125.
        const int L = (int) beatManager->GetSlipReRecOffsetDirectBeatTimeNow(kBar) * beat;
        const bool lengthChange = overDubMode ? (chg == 1 && ri != 1) : (lengthChangePending != 0 && ri != 1);
        if (lengthChange)
        {
            if (! overDubMode && waitsForQuantizeLine(d))
                return 0;
            rollLength = (uint16_t) (L + msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d)));
            lengthChangePending = 0;
            if (overDubMode)
                RollIndex.store(5);
            return kRollLength;
        }
        if (f1 != 0)
        {
            RollIndex.store(5);
            rollLength = (uint16_t) L;
            return kRollLength;
        }
        return 0;
    }

    int c = 0;
    double k = 0.0;
    longFormOf(d, c, k);
    // Here the cast covers the product with k: for d = 4, a reading of 9.5 on division 1 gives
    // 2.375, cut to 2, times beat. A length change adds the fraction h in milliseconds.
    const int M = (int) (k * beatManager->GetSlipReRecOffsetDirectBeatTimeNow(c)) * beat;
    const double h = frac(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
    const double l = frac(beatManager->GetSlipReRecOffsetDirectBeatTimePre(d));
    const bool lengthChange = overDubMode ? ((chg == 1 || chg == 2) && ri != 1) : lengthChangePending != 0;
    if (lengthChange)
    {
        if (! overDubMode && waitsForQuantizeLine(d))
            return 0;
        RollIndex.store(5);
        rollLength = (uint16_t) (M + msOfBeats(h));
        lengthChangePending = 0;
        return kRollLength;
    }
    // A fraction that fell since the previous reading, say from 0.98 to 0.01, means a whole beat
    // was passed. A running roll then gets its new length even without a trigger bit.
    if ((l > h && ri != 1) || f1 != 0)
    {
        RollIndex.store(5);
        rollLength = (uint16_t) M;
        lengthChangePending = 0;
        return kRollLength;
    }
    return 0;
}

uint16_t Tvq7700pluginAudioProcessor::GetOverDubRollCommand(int f1, int d, int chg)
{
    const int ri = RollIndex.load();
    if (f1 != 0 && ri == 1)
    {
        RollIndex.store(3);
        lengthChangePending = 0;
        rollLength = 0;
        beatManager->SetOverDubRollOffset(getParameterRaw(QuantizeButton));
        return kRollStart;
    }
    if (chg == 1 && ri != 1)
    {
        rollLength = (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
        RollIndex.store(5);
        return kRollLength;
    }
    if (chg == 2 && ri != 1)
    {
        // Released: back to the bar's length when that is the longer one.
        const uint16_t bar = (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(kBar));
        const int prev = overDub->GetPreXPadPosition();
        const uint16_t before = prev >= 0 && prev <= 4
                                    ? (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(xpadDivision[prev]))
                                    : (uint16_t) 0;
        // At 120 BPM, 1.5 beats into the bar give 750 ms and 0.25 beats of the old division give
        // 125, so 750 is sent. Without a valid old position, before is 0 and any non-zero bar
        // wins.
        if (bar > before)
        {
            rollLength = bar;
            RollIndex.store(5);
            return kRollLength;
        }
        return 0;
    }
    if (f1 != 0)
    {
        // The state before this frame picks the code: 3 gives kRollBack, 5 gives kRollLength with
        // length 0. A value outside the table falls to entry 0, which is no command.
        const uint16_t code = gcXPadRollCommand[ri >= 0 && ri < 10 ? ri : 0];
        RollIndex.store(3);
        rollLength = 0;
        return code;
    }
    return 0;
}

uint16_t Tvq7700pluginAudioProcessor::GetOverDubSlipRollCommand(uint16_t xpad, int f1, int d, int chg)
{
    if (RollIndex.load() == 1)
    {
        if (f1 == 0)
            return 0;
        RollIndex.store(3);
        beatManager->SetOverDubRollOffset(getParameterRaw(QuantizeButton));
        return kRollStart;
    }
    // The first matching branch decides, even if it yields 0: a roll button edge with bit 0x20 set
    // ends the chain, and the beat flag of d is not looked at. Plain beat lines come last, so a
    // restart wins over kRollBack.
    uint16_t code = 0;
    if (frameEdgeUp[RollButton] != 0)
        code = (xpad & 0x20) != 0 ? 0 : kRollRestart;
    else if ((overDub->GetReadSequenceData() & 1) != 0)
        code = kRollRestart;
    else if ((xpad & 0x1000) != 0)
        code = (overDub->GetExclusiveSequence() & 1) != 0 ? kRollRestart : 0;
    else if (chg > 0)
        code = kRollRestart;
    else if (beatManager->GetSlipReRecOffsetDirectBeatFlag(d) != 0)
        code = kRollBack;
    if (code != 0)
        RollIndex.store(3);
    return code;
}

// Same sums as the length change in GetDivideRollCommand, without touching RollIndex or
// lengthChangePending; the two have to be changed together.
int Tvq7700pluginAudioProcessor::DivideRollLength(int d)
{
    const int beat = CalcTimeParam((float) GetInternalBPM());
    if (d > kShortestLong)
        return beat * (int) beatManager->GetSlipReRecOffsetDirectBeatTimeNow(kBar)
               + msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
    int c = 0;
    double k = 0.0;
    longFormOf(d, c, k);
    return beat * (int) (k * beatManager->GetSlipReRecOffsetDirectBeatTimeNow(c))
           + msOfBeats(frac(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d)));
}

uint16_t Tvq7700pluginAudioProcessor::GetSettingChangedCommand(uint16_t cmd, uint16_t xpad)
{
    if (RollIndex.load() == 1)
        return cmd;
    int d = 0;
    if (! isOn(OverDubButton))
    {
        if (xpadPos() < 0)
            return cmd;
        d = xpadDivision[xpadPos()];
    }
    else
    {
        const int p = (xpad >> 8) & 0xF;
        // Zero takes the bar and 1 to 5 map to entries 0 to 4; anything higher would read past the
        // table.
        if (p > 5)
            return cmd;
        d = p == 0 ? kBar : xpadDivision[p - 1];
    }

    const auto byType = [&](uint16_t fallback) -> uint16_t {
        switch (rollType())
        {
            case 2: rollLength = (uint16_t) DivideRollLength(d); return kRollLength;
            case 1: beatManager->SetNormalRollOffset(getParameterRaw(QuantizeButton)); return kRollRestart;
            case 0:
                rollLength = (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
                return kRollLength;
            default: return fallback;
        }
    };

    if (frameEdgeUp[DefaultSwitch] != 0)
    {
        rollLength = (uint16_t) msOfBeats(beatManager->GetSlipReRecOffsetDirectBeatTimeNow(d));
        cmd = kRollLength;
    }
    if (frameEdgeUp[UserSwitch] != 0)
        cmd = byType(cmd);
    if (parameterManager.GetCustomizeDataLoadedFlag() != 0 && ! isOn(DefaultSwitch))
        return byType(cmd);
    return cmd;
}

uint16_t Tvq7700pluginAudioProcessor::RollCommandGard(uint16_t code)
{
    // Starts and stops pass without touching the spacing; dropping one would leave RollIndex out
    // of step with what was sent.
    if (code == 0 || code == kRollStart || code == kRollStop)
        return code;
    if (realTimeFlag)
    {
        const int64_t t = GetNowSysTimeMicroSecOrder();
        const int64_t delta = GetDuartionMicroSecOrder(t, lastRollCommandTime);
        // Stored even for a dropped code, so a steady burst stays blocked until a gap longer than
        // 9999 microseconds. What the choosers wrote to RollIndex and rollLength remains when a
        // code is dropped.
        lastRollCommandTime = t;
        return (delta >= 1 && delta <= kGuardMicros) ? 0 : code;
    }
    if (! rollPermitFlag)
        return 0;
    rollPermitCounter = 0;
    rollPermitFlag = false;
    return code;
}

void Tvq7700pluginAudioProcessor::CheckSystimeOKorNG()
{
    // Real time is live playback at the audio's pace: the host does not render offline,
    // and the wall clock moved 5 to 30 ms over the last 16 frames (10.7 ms of audio). A
    // host that works ahead of playback or renders a file without saying so runs faster,
    // and the frames of a large block come in one burst: the guard then spaces the codes
    // by audio time, as for an offline render, where the wall clock would drop them all.
    realTimeCounter += kDspFrame;
    if (realTimeCounter > kPermitSamples)
    {
        const int64_t d = GetDuartionMicroSecOrder(GetNowSysTimeMicroSecOrder(), realTimeReference);
        realTimePace = d > kPaceMinMicros && d < kPaceMaxMicros;
        realTimeCounter = 0;
        realTimeReference = GetNowSysTimeMicroSecOrder();
    }
    realTimeFlag = realTimePace && ! isNonRealtime();
}

void Tvq7700pluginAudioProcessor::CheckRollGardIsOKorNG()
{
    rollPermitCounter += kDspFrame;
    if (rollPermitCounter > kPermitSamples)
        rollPermitFlag = true;
}

uint16_t Tvq7700pluginAudioProcessor::GetPitchOffFlag()
{
    if (JudgeDefaultUserSw() != 1 || rollType() != 2)
        return 0;
    const double r = pitchOffReference;
    if (r > 96.0)
        return 0;
    // The timer wraps at 96: with r = 94 and a reading of 1, -93 becomes 3 and the flag is still
    // on.
    double g = beatManager->GetNoOffsetBaseBeatTimer() - r;
    if (g < 0.0)
        g += 96.0;
    if (g < 4.0)
        return 1;
    // A value above 96 keeps the flag off until the next divide-roll start stores a new reference;
    // the old one would match again after a timer wrap.
    pitchOffReference = 100.0;
    return 0;
}
