#include "core/beat/BeatManager.h"

#include <cmath>

#include "dsp/ExactRemainder.h"

const double gcXPadBeatTable[20] = {
    32.0, 16.0, 8.0, 6.0, 4.0,
    2.0, 1.5, 1.0, 3.0 / 4.0, 2.0 / 3.0,
    1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0,
    1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0, 1.0 / 32.0, 1.0 / 16.0,
};

namespace
{
constexpr double kQuantizeUnit = 0.25;         // the quarter-beat grid
constexpr double kQuantizeCatch = 0.0325;      // a restart this close after a line counts as on it
constexpr double kOverDubStep = 1.0 / 32.0;

// A phase this close below a line counts as on it: the running position gathers rounding
// of the order of 1e-13 beat, which would otherwise move a wrap by a frame either way.
constexpr double kLineSnap = 1e-9;

// Remainder in [0, m): a position before the song's start (pre-roll, count-in, a nudge
// at zero) still gives a phase inside the division, so nothing indexes with it negatively.
inline double snapIntoDivision(double r, double m)
{
    if (r < 0.0)
        r += m;
    if (r >= m - kLineSnap)
        r = 0.0;
    return r;
}

inline double floorMod(double x, double m) { return snapIntoDivision(exactFmod(x, m), m); }

// The per-frame phases divide by the cycle and the division lengths: by their inverses,
// with the same exact result (exactFmodByInverse).
constexpr double kInverseBeatCycle = 1.0 / BeatManager::kBeatCycle;
const struct DivisionInverses
{
    double v[BeatManager::kNumDivisions];
    DivisionInverses()
    {
        for (int i = 0; i < BeatManager::kNumDivisions; ++i)
            v[i] = 1.0 / gcXPadBeatTable[i];
    }
} kInverse;

inline double cyclePhase(double x) { return snapIntoDivision(exactFmodByInverse(x, BeatManager::kBeatCycle, kInverseBeatCycle), BeatManager::kBeatCycle); }

inline double divisionPhase(double x, int i)
{
    return snapIntoDivision(exactFmodByInverse(x, gcXPadBeatTable[i], kInverse.v[i]), gcXPadBeatTable[i]);
}

inline bool validIndex(int i) { return i >= 0 && i < BeatManager::kNumDivisions; }
} // namespace

BeatManager::BeatManager()
{
    InitAllBeatFlag();
}

//==============================================================================
void BeatManager::InitAllBeatFlag()
{
    for (int& f : directBeatFlag)
        f = 0;
}

void BeatManager::SetBaseBeatTime(double step)
{
    if (step >= 0.0 && step < kMaxStep)
        lastPlayPosValue.store(step, std::memory_order_relaxed);
    else
        step = lastPlayPosValue.load(std::memory_order_relaxed);   // negative, too large or not a number

    const double n = CalcAddNudge(step);
    stopFromNudgeEvent = step == -n;
    if (stopFromNudgeEvent)
        return;   // the correction swallowed the whole advance: the clock stands still

    basePlayPosition += step + n;
    baseBeatTimer = cyclePhase(basePlayPosition);
    for (int i = 0; i < kNumDivisions; ++i)
    {
        const double offset = i == kSixteenthIndex ? 0.0 : gridOffset;
        const double phase = divisionPhase(baseBeatTimer + offset, i);
        if (directPreBeatTime[i] > phase)
            directBeatFlag[i] = 1;
        directPreBeatTime[i] = phase;
        directBeatTime[i] = phase;
    }
}

double BeatManager::CalcSubNowPlayPos(double ppq, int follow)
{
    double result = 0.0;
    const double n = nudgeOffset();
    if (follow != 0 && followFlag == 0)
    {
        basePlayPosition = ppq - n;   // AUTO just came on: take the host's position
        nudgeSurplus = 0.0;
        result = basePlayPosition;
    }
    else if (follow != 0 && nudgeSurplus == 0.0)
    {
        const double ahead = basePlayPosition + n - ppq;
        if (ahead > 1.0 || ahead < -1.0)
        {
            basePlayPosition = ppq - n;
            nudgeSurplus = 0.0;
            result = basePlayPosition;
        }
        else if (ahead != 0.0)
        {
            nudgeSurplus = ahead;   // held back (ahead) or moved on (behind) by CalcAddNudge
        }
    }
    followFlag = follow;
    return result;
}

void BeatManager::InitBaseBeatPlayPosition()
{
    nudgeSurplus = 0.0;
    basePlayPosition = -nudgeOffset();
}

void BeatManager::computePhases()
{
    baseBeatTimer = cyclePhase(basePlayPosition);
    for (int i = 0; i < kNumDivisions; ++i)
    {
        const double offset = i == kSixteenthIndex ? 0.0 : gridOffset;
        directBeatTime[i] = divisionPhase(baseBeatTimer + offset, i);
    }
}

void BeatManager::recordEndOfFrame()
{
    for (int i = 0; i < kNumDivisions; ++i)
        endPhaseBeatTime[i] = directBeatTime[i];
    endPhaseBaseBeatTimer = baseBeatTimer;
}

void BeatManager::UpdateTimer()
{
    // The previous phases keep their values, so a restart raises the flags of the
    // divisions whose old phase was larger at the next advance.
    computePhases();
    recordEndOfFrame();
}

void BeatManager::UpdateTimerForInitNudge()
{
    computePhases();
    for (int i = 0; i < kNumDivisions; ++i)
        directPreBeatTime[i] = directBeatTime[i];   // the move raises no flag
}

void BeatManager::ApplyPendingRequests()
{
    // A plain load first: most frames have nothing to take.
    if (bendPending.load(std::memory_order_relaxed) && bendPending.exchange(false, std::memory_order_acquire))
        applyNudgeBend(pendingBend.exchange(0.0, std::memory_order_relaxed));

    if (tapPending.load(std::memory_order_relaxed) && tapPending.exchange(false, std::memory_order_acquire))
    {
        restartGrid();
        UpdateTimer();
        const bool slipRoll = tapSlipRoll.load(std::memory_order_relaxed);
        int* rollIndex = tapRollIndex.load(std::memory_order_relaxed);
        if (slipRoll && rollIndex != nullptr && *rollIndex != 1)
            *rollIndex = 4;
        std::atomic<int>* sharedRollIndex = tapSharedRollIndex.load(std::memory_order_relaxed);
        if (slipRoll && sharedRollIndex != nullptr && sharedRollIndex->load(std::memory_order_relaxed) != 1)
            sharedRollIndex->store(4, std::memory_order_relaxed);
    }
}

//==============================================================================
uint16_t BeatManager::GetDirectBeatFlag(int i) const
{
    return validIndex(i) ? (uint16_t) directBeatFlag[i] : (uint16_t) 0;
}

double BeatManager::GetDirectBeatTime(int i) const
{
    return validIndex(i) ? directBeatTime[i] : 0.0;
}

double BeatManager::GetDirectPreBeatTime(int i) const
{
    return validIndex(i) ? directPreBeatTime[i] : 0.0;
}

double BeatManager::GetPreBeatTimerDSPEndPhase(int i) const
{
    return validIndex(i) ? endPhaseBeatTime[i] : 0.0;
}

void BeatManager::SetPreBeatTimerDSPEndPhase()
{
    recordEndOfFrame();
}

int BeatManager::ConvertXPadToBeatIndex(int type)
{
    static const int table[16] = { 10, 9, 8, 7, 6, 5, 4, 2, 18, 17, 16, 15, 14, 13, 12, 11 };
    return (type >= 0 && type < 16) ? table[type] : 0;
}

//==============================================================================
void BeatManager::restartGrid()
{
    gridOffset = kBeatCycle - baseBeatTimer;   // every division's phase becomes 0 now
    quantizeVector = 0;
    quantizeValue = 0.0;
    slipReRecOffset = gridOffset;
}

void BeatManager::CalcOffsetNoQuantizeForTap(int& RollIndex, int rollLit, int rollType)
{
    tapRollIndex.store(&RollIndex, std::memory_order_relaxed);
    tapSharedRollIndex.store(nullptr, std::memory_order_relaxed);
    tapSlipRoll.store(rollLit == 1 && rollType == 1, std::memory_order_relaxed);
    tapPending.store(true, std::memory_order_release);
}

void BeatManager::CalcOffsetNoQuantizeForTap(std::atomic<int>& RollIndex, int rollLit, int rollType)
{
    tapSharedRollIndex.store(&RollIndex, std::memory_order_relaxed);
    tapRollIndex.store(nullptr, std::memory_order_relaxed);
    tapSlipRoll.store(rollLit == 1 && rollType == 1, std::memory_order_relaxed);
    tapPending.store(true, std::memory_order_release);
}

void BeatManager::CalcOffsetTimeBarScale(int quantize, double unit, double r)
{
    restartGrid();
    if (quantize != 0)
    {
        if (r > 0.13 * unit)
        {
            gridOffset -= unit - r;   // the grid starts at the next line
            quantizeVector = -1;
        }
        else
        {
            gridOffset += r;          // the grid starts at the line just passed
            quantizeVector = 1;
            quantizeValue = r;
            quantizeReWriteBlockFlag = 1;
        }
        slipReRecOffset = gridOffset;
    }
    UpdateTimer();
}

void BeatManager::CalcOffsetForceAfterQuantize(int quantize, double unit, double r)
{
    restartGrid();
    if (quantize != 0)
    {
        gridOffset -= unit - r;
        quantizeVector = -1;
        slipReRecOffset = gridOffset;
    }
    UpdateTimer();
}

void BeatManager::toNearestLine(double& offset, double r, double unit)
{
    // r beats after a line of the given grid: start at that line when it is the nearer,
    // else at the next one.
    if (r > unit / 2.0)
        offset -= unit - r;
    else
    {
        offset += r;
        quantizeVector = 1;
        quantizeValue = r;
    }
}

void BeatManager::CalcOffsetOverDub(int quantize, double unit, double r)
{
    const double r32 = floorMod(baseBeatTimer, kOverDubStep);
    restartGrid();
    if (quantize != 0)
        toNearestLine(gridOffset, r, unit);
    else
        toNearestLine(gridOffset, r32, kOverDubStep);
    slipReRecOffset = gridOffset;
    UpdateTimer();
}

void BeatManager::SetOffsetTimeBarScale(int touchStart, int positionChanged, int quantize, int rollType,
                                        int& RollIndex, int rollLit, int hold)
{
    const double r = floorMod(baseBeatTimer, kQuantizeUnit);
    if (quantize == 0 || r > kQuantizeCatch)
        quantizeReWriteBlockFlag = 0;
    const bool blocked = quantizeReWriteBlockFlag != 0;

    if (rollLit == 0)
    {
        if (touchStart != 0)
        {
            if (! blocked)
                CalcOffsetTimeBarScale(quantize, kQuantizeUnit, r);
        }
        else if (positionChanged != 0)
            CalcOffsetForceAfterQuantize(quantize, kQuantizeUnit, r);
    }
    else if (rollType == 1)
    {
        if (touchStart != 0 && RollIndex == 1)
        {
            if (! blocked)
                CalcOffsetTimeBarScale(quantize, kQuantizeUnit, r);
        }
        else if (touchStart != 0 && hold != 0)
        {
            if (! blocked)
                CalcOffsetTimeBarScale(quantize, kQuantizeUnit, r);
            RollIndex = 4;
        }
        else if (positionChanged != 0 && RollIndex != 1)
        {
            CalcOffsetForceAfterQuantize(quantize, kQuantizeUnit, r);
            RollIndex = 4;
        }
    }
    else if (touchStart != 0 && RollIndex == 1 && ! blocked)
    {
        CalcOffsetTimeBarScale(quantize, kQuantizeUnit, r);
    }
}

//==============================================================================
void BeatManager::alignSlipGrid()
{
    // The slip grid's 1/32-beat phase follows the main grid's.
    slipReRecOffset -= floorMod(baseBeatTimer + slipReRecOffset, kOverDubStep)
                       - floorMod(baseBeatTimer + gridOffset, kOverDubStep);
}

void BeatManager::SetNormalRollOffset(int quantize)
{
    slipReRecOffset = kBeatCycle - baseBeatTimer;
    quantizeVector = 0;
    quantizeValue = 0.0;
    const double r = floorMod(baseBeatTimer, kQuantizeUnit);
    if (quantize != 0)
    {
        if (r > kQuantizeCatch)
        {
            slipReRecOffset -= kQuantizeUnit - r;
            quantizeVector = -1;
        }
        else
        {
            slipReRecOffset += r;
            quantizeVector = 1;
            quantizeValue = r;
        }
    }
    alignSlipGrid();
}

void BeatManager::SetOverDubRollOffset(int quantize)
{
    slipReRecOffset = kBeatCycle - baseBeatTimer;
    quantizeVector = 0;
    quantizeValue = 0.0;
    const double r = floorMod(baseBeatTimer, kQuantizeUnit);
    const double r32 = floorMod(baseBeatTimer, kOverDubStep);
    if (quantize != 0)
        toNearestLine(slipReRecOffset, r, kQuantizeUnit);
    else
        toNearestLine(slipReRecOffset, r32, kOverDubStep);
    alignSlipGrid();
}

double BeatManager::GetSlipReRecOffsetDirectBeatTimeNow(int i) const
{
    return validIndex(i) ? floorMod(baseBeatTimer + slipReRecOffset, gcXPadBeatTable[i]) : 0.0;
}

double BeatManager::GetSlipReRecOffsetDirectBeatTimePre(int i) const
{
    return validIndex(i) ? floorMod(endPhaseBaseBeatTimer + slipReRecOffset, gcXPadBeatTable[i]) : 0.0;
}

uint16_t BeatManager::GetSlipReRecOffsetDirectBeatFlag(int i) const
{
    if (! validIndex(i) || stopFromNudgeEvent)
        return 0;
    return GetSlipReRecOffsetDirectBeatTimePre(i) > GetSlipReRecOffsetDirectBeatTimeNow(i) ? 1 : 0;
}

//==============================================================================
double BeatManager::nudgeOffset() const
{
    return (double) nudgeCount.load(std::memory_order_relaxed)
           * nudgeConvertCoef.load(std::memory_order_relaxed)
           * lastPlayPosValue.load(std::memory_order_relaxed);
}

void BeatManager::SetNudgeBendValue(double v)
{
    // Summed until the audio thread takes it; the clock's own fields stay its alone.
    double old = pendingBend.load(std::memory_order_relaxed);
    while (! pendingBend.compare_exchange_weak(old, old + v, std::memory_order_relaxed))
    {
    }
    bendPending.store(true, std::memory_order_release);
}

void BeatManager::applyNudgeBend(double v)
{
    nudgeSurplus += v;
    const double n = nudgeOffset();
    if (n >= 1.0 || n <= -1.0)
        InitNudge();
}

void BeatManager::InitNudge()
{
    nudgeSurplus = 0.0;
    // Taking the count and zeroing it in one step keeps a nudge that lands meanwhile.
    const int count = nudgeCount.exchange(0, std::memory_order_relaxed);
    basePlayPosition += (double) count * nudgeConvertCoef.load(std::memory_order_relaxed)
                        * lastPlayPosValue.load(std::memory_order_relaxed);
    UpdateTimerForInitNudge();
    InitAllBeatFlag();
}

int BeatManager::GetNudgePercentage() const
{
    const double x = nudgeOffset() * 100.0;
    return (x > -100.0 && x < 100.0) ? (int) x : 0;
}

void BeatManager::CalcNudgeConvertCoef(double)
{
    nudgeConvertCoef.store(1.5, std::memory_order_relaxed);   // 1 ms is 1.5 frames at 48 kHz
}

double BeatManager::CalcAddNudge(double step)
{
    if (nudgeSurplus < 0.0)
    {
        const double ahead = -nudgeSurplus;   // behind: catch up all at once
        nudgeSurplus = 0.0;
        return ahead;
    }
    if (nudgeSurplus > 0.0)
    {
        if (nudgeSurplus - step >= 0.0)
        {
            nudgeSurplus -= step;   // ahead: stand still this frame
            return -step;
        }
        const double rest = nudgeSurplus;
        nudgeSurplus = 0.0;
        return -rest;
    }
    return 0.0;
}

bool BeatManager::CheckStopFromNudgeEvent(double v)
{
    stopFromNudgeEvent = lastPlayPosValue.load(std::memory_order_relaxed) == -v;
    return stopFromNudgeEvent;
}
