#pragma once
// Streaming polyphase windowed-sinc sample-rate converter for one channel.
// 29 taps, a Hann window over +-15 input samples, cut-off cutoffFactor x half the
// lower rate; both rates whole multiples of 100 Hz (the pattern repeats every 1/100 s).
// The output follows the input by 14 input samples.
#include <vector>

class c_src
{
public:
    static constexpr int kTaps = 29;
    static constexpr int kHistory = 28;
    static constexpr int kBlock = 256;
    static constexpr int kMaxPhases = 10000;
    static constexpr int kMaxOutRate = 1000000;
    static constexpr int kPaddedTaps = 32;   // taps 29..31 are zero: the sum runs in eight lanes

    c_src();
    ~c_src();

    // Returns 1 and builds the tables, or 0 and changes nothing when a rate is refused
    // (not a multiple of 100 Hz, inRate <= 0, outRate outside 1..1 000 000).
    int init(int inRate, int outRate, float cutoffFactor);
    // Clears the stream state, keeps the tables.
    void clear();
    // Consumes n input samples and writes the outputs that became complete; their
    // number goes to *outCount. A converter without tables writes nothing.
    void convert(int n, const float* in, float* out, int* outCount);

    bool isReady() const { return phases > 0; }
    int inputRate() const { return inRateHz; }
    int outputRate() const { return outRateHz; }
    // Upper bound of the outputs that a call with n inputs can complete.
    int maxOutputFor(int n) const;

private:
    void emitReady(float* out, int* outCount);

    int inRateHz = 0;
    int outRateHz = 0;
    int phases = 0;     // P = outRate / 100
    int inStep = 0;     // S = inRate / 100
    std::vector<int> firstIndex;     // per phase
    std::vector<float> coef;         // kPaddedTaps per phase
    float buffer[kHistory + kBlock + (kPaddedTaps - kTaps)] {};
    int writeIndex = kHistory;
    int phase = 0;      // c
    int offset = 0;     // d
};
