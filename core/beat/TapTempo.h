#pragma once
// Tap tempo: measures the interval between TAP presses on the microsecond clock and turns
// it into a tempo. Plain C++, no JUCE; the parameter manager owns one and acts on what a
// tap asks for (align the beat grid, reset the nudge, set the tempo).
#include <cstdint>

class TapTempo
{
public:
    static constexpr int64_t kPauseLimit = 1500000;   // µs without a tap that restart the measurement
    static constexpr int64_t kMaxDeviation = 255000;  // µs off the interval that restart it
    static constexpr int64_t kMaxDeviationPermille = 167;
    static constexpr int kMaxAveraged = 11;
    // Taps closer than this give an interval of 0 in the tempo's 100 µs units: ignored.
    static constexpr int64_t kShortestInterval = 50;

    struct Result
    {
        bool alignBeat = false;       // restart the beat grid at this tap
        bool resetNudge = false;      // second tap of a measurement: the processor drops the nudge
        bool setTempo = false;
        double bpm = 0.0;             // the new internal tempo when setTempo
    };

    // One press of TAP at time `now` (µs); currentBpm is the internal tempo before it.
    Result CalcTapBPM(int64_t now, double currentBpm);

    void Reset() { tapState = 0; }   // back to idle (AUTO switched on)

    int GetTapState() const { return tapState; }
    int64_t GetTapInterval() const { return tapInterval; }
    int GetTapCount() const { return tapCount; }

private:
    void startMeasurement(int64_t now);

    int tapState = 0;          // 0 idle, 1 one tap seen, 2 measuring
    int64_t lastTapTime = 0;
    int64_t tapInterval = 0;   // 0 while not yet measured
    int tapCount = 1;          // intervals averaged, 1..11
};
