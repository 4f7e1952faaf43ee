#include "core/beat/TapTempo.h"

#include <algorithm>

void TapTempo::startMeasurement(int64_t now)
{
    lastTapTime = now;
    tapState = 1;
    tapInterval = 0;
}

TapTempo::Result TapTempo::CalcTapBPM(int64_t now, double currentBpm)
{
    Result result;

    // The difference taken modulo 2^64 is the duration across a wrap of the clock; a clock
    // that went backwards gives a huge duration and restarts the measurement.
    const uint64_t elapsed = (uint64_t) now - (uint64_t) lastTapTime;
    if (tapState != 0 && elapsed >= (uint64_t) kPauseLimit)
        tapState = 0;
    if (tapState != 0 && elapsed < (uint64_t) kShortestInterval)
        return result;   // too close to the last tap to measure: as if not pressed
    const int64_t dt = (int64_t) elapsed;   // below kPauseLimit from here on when measuring

    if (tapState == 0)
    {
        startMeasurement(now);
    }
    else if (tapState == 1)
    {
        result.alignBeat = true;
        result.resetNudge = true;
        tapInterval = dt;
        lastTapTime = now;
        tapState = 2;
        tapCount = 1;
    }
    else
    {
        result.alignBeat = true;
        lastTapTime = now;
        const int64_t diff = dt > tapInterval ? dt - tapInterval : tapInterval - dt;
        if (diff != 0)
        {
            if (diff > kMaxDeviation || (uint64_t) diff * 1000u / (uint64_t) tapInterval > (uint64_t) kMaxDeviationPermille)
            {
                startMeasurement(now);   // this tap counts as the first of a new measurement
            }
            else
            {
                tapCount = std::min(tapCount + 1, kMaxAveraged);
                // Running mean of up to 11 intervals, then an 1/11 share of each deviation.
                const int64_t next = tapInterval + (dt - tapInterval) / tapCount;
                if (next > 0)
                    tapInterval = next;
            }
        }
    }

    // Intervals of kShortestInterval µs or more keep the 100 µs unit above 0.
    int64_t bpm100 = (int64_t) (currentBpm * 100.0);
    const uint64_t t = ((uint64_t) tapInterval * 10u + 500u) / 1000u;
    if (tapInterval != 0 && t != 0)
    {
        bpm100 = (int64_t) ((t / 2u + 60000000u) / t);
        result.setTempo = true;
        result.bpm = (double) bpm100 * 0.01;
    }
    if (bpm100 >= 100000)
    {
        result.setTempo = true;
        result.bpm = 999.99;
    }
    else if (bpm100 <= 3999)
    {
        result.setTempo = true;
        result.bpm = 40.0;
    }
    return result;
}
