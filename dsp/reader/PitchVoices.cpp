// The pitch voice: a variable-speed stereo reader with linear interpolation that keeps
// its distance to a reference position by jumping with a crossfade.
#include "dsp/reader/PitchVoices.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/PluginDSP.h"

namespace
{
constexpr uint32_t kFrameBytes = 8;

// Output band filter, six-float form {b0, b1, b2, 1, a1, a2}: -3 dB at 20 Hz and 20 kHz.
constexpr float kVoiceBand[6] = { 0.7878031f, 0.0f, -0.7878031f, 1.0f, -0.42026737f, -0.5756063f };

// Reads n samples from a window of interleaved stereo frames starting at frame j0 (the
// read position). Returns the frames consumed; phase is advanced in place.
int readWindow(const float* w, int j0, bool faster, float k, float& phase, int n, float* outL, float* outR)
{
    int j = j0;
    float phi = phase;
    // The phase wraps at irregular samples: the first wrap of a sample is taken as a
    // select (subtracting 0 or 1, both exact here) rather than a branch the processor
    // would mispredict.
    if (faster)
    {
        for (int i = 0; i < n; ++i)
        {
            const float* p = w + 2 * j;
            outL[i] = p[0] * (1.0f - phi) + p[2] * phi;
            outR[i] = p[1] * (1.0f - phi) + p[3] * phi;
            phi += k;
            const bool wrap = phi >= 1.0f;
            phi -= wrap ? 1.0f : 0.0f;
            j += wrap ? 2 : 1;
            while (phi >= 1.0f)   // only above one extra frame per sample
            {
                ++j;
                phi -= 1.0f;
            }
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float* p = w + 2 * (j - 1);
            outL[i] = p[2] * (1.0f - phi) + p[0] * phi;
            outR[i] = p[3] * (1.0f - phi) + p[1] * phi;
            phi += k;
            const bool wrap = phi >= 1.0f;   // a wrap reads the same pair again
            phi -= wrap ? 1.0f : 0.0f;
            j += wrap ? 0 : 1;
        }
    }
    phase = phi;
    return j - j0;
}
} // namespace

void PitchVoice::clearMotion()
{
    phase = 0.0f;
    xfadeCount = 0;
    xfadeGain = 0.0f;
    for (float& s : filterState) s = 0.0f;
}

void PitchVoice::setArea(uint32_t start, uint32_t end, bool isRing)
{
    areaStart = start;
    areaEnd = end;
    ring = isRing;
}

void PitchVoices::init(PluginDSP&)
{
    for (int v = 0; v < kVoices; ++v) reset_voice(v);
    jumps = PitchJumps {};
    spiralRate = 0.0f;
    spiralKeepFaster = 0;
    for (auto& w : window) std::fill(std::begin(w), std::end(w), 0.0f);
    for (auto& o : out) std::fill(std::begin(o), std::end(o), 0.0f);
    for (auto& t : revbTap) std::fill(std::begin(t), std::end(t), 0.0f);
}

void PitchVoices::reset_voice(int v)
{
    if (v < 0 || v >= kVoices)
        return;
    voice[v] = PitchVoice {};
    if (v == kSpiralVoice)
    {
        PitchVoice& spiral = voice[kSpiralVoice];
        spiral.setArea(tvqmem::kSpiralPitchRing, tvqmem::kSpiralPitchRingEnd, true);
        spiral.read = spiral.ref = spiral.cross = tvqmem::kSpiralPitchRing;
    }
    else if (v == kRollVoice)
    {
        PitchVoice& roll = voice[kRollVoice];
        roll.setArea(tvqmem::kRollCopyBuffer, tvqmem::kRollCopyBufferEnd, true);
        roll.read = roll.ref = tvqmem::kRollCopyBuffer + kFrameBytes;
        roll.cross = tvqmem::kRollCopyBuffer + kFrameBytes;
    }
}

void PitchVoices::set_standard_jumps()
{
    jumps = PitchJumps {};
}

void PitchVoices::pitch1_fx(PluginDSP& dsp, short v)
{
    PitchVoice& pv = voice[v];
    const bool spiral = v == kSpiralVoice;
    const int n = spiral ? 32 : 16;
    float phase = pv.phase;

    // Direction and rate.
    bool faster;
    float k;
    if (spiral)
    {
        const float r = spiralRate;
        if (r > 0.0f || spiralKeepFaster == 1)
        {
            faster = true;
            k = r;
        }
        else
        {
            faster = false;
            spiralRate = -r;
            k = -r;
        }
        if (pv.code == 0)
        {
            k = 0.0f;
            phase = 0.0f;
            if (spiralKeepFaster != 1)
                faster = false;
        }
        k = std::clamp(k, 0.0f, kSpiralMaxLead);
    }
    else if (pv.code == 0)
    {
        faster = false;
        k = 0.0f;
        phase = 0.0f;   // an exact 1:1 copy
    }
    else if ((pv.code & 0x8000u) != 0)
    {
        faster = false;
        k = std::min(1.0f, (float) (pv.code & 0x7FFFu) / 32736.0f);
    }
    else
    {
        faster = true;
        k = std::clamp(std::exp2((float) pv.code / 32736.0f) - 1.0f, 0.0f, kPadMaxLead);
    }
    const float xfadeStep = faster ? jumps.fasterStep : jumps.slowerStep;
    const uint16_t xfadeLength = faster ? jumps.fasterLength : jumps.slowerLength;

    const int64_t ringLen = pv.ringBytes();
    auto frameIndex = [&](uint32_t pos, uint32_t start) {
        int64_t d = (int64_t) pos - start;
        if (pv.ring && d < 0)
            d += ringLen;
        return (int) (d / kFrameBytes);
    };
    auto fetch = [&](uint32_t pos, int which) {
        if (spiral)
            pitch_sd_read(dsp, (unsigned) v, pos, which);
        else
            pitch_sd_read2(dsp, (unsigned) v, pos, which);
        return which == 0 ? pv.window : window_start(pv, pos);
    };
    // Moves a position on by the frames consumed: a ring wraps by its own length, a
    // one-shot sample parks 32 bytes past its end.
    auto advance = [&](uint32_t pos, int frames) {
        const int64_t p = (int64_t) pos + (int64_t) frames * kFrameBytes;
        if (pv.ring)
            return wrap_position((unsigned) v, p);
        if (p >= pv.areaEnd)
            return pv.areaEnd + 32;
        return (uint32_t) p;
    };
    // Forward distance from a to b in floats: for the Spiral modulo its ring (its
    // reference, the ring's write position, always lies ahead); for the other voices
    // signed, so that a reader behind its reference never counts as far ahead.
    auto ahead = [&](uint32_t from, uint32_t to) -> int64_t {
        int64_t d = (int64_t) to - from;
        if (pv.ring)
        {
            d %= ringLen;
            if (d < 0)
                d += ringLen;
            if (! spiral && d > ringLen / 2)
                d -= ringLen;
        }
        return d / (int64_t) sizeof(float);
    };

    // Main read.
    float mainL[32], mainR[32];
    const float startPhase = phase;
    const uint32_t win = fetch(pv.read, 0);
    const int consumed = readWindow(window[0], frameIndex(pv.read, win), faster, k, phase, n, mainL, mainR);
    uint32_t read = advance(pv.read, consumed);

    // Jump test.
    bool jump = pv.xfadeCount != 0;
    if (! jump)
    {
        const bool parked = ! pv.ring && read >= pv.areaEnd;   // a finished sample stays silent
        if (faster)
            jump = spiral ? ahead(read, pv.ref) < (int64_t) jumps.fastTrigger
                          : ahead(pv.ref, read) > (int64_t) jumps.fastTrigger;
        else
            jump = ahead(read, pv.ref) > (int64_t) jumps.slowTrigger;
        jump = jump && ! parked;
        if (jump)
        {
            int64_t start;
            if (faster)
                start = (int64_t) read - (int64_t) jumps.backward * (int64_t) sizeof(float);
            else if (spiral)
                start = (int64_t) read + (int64_t) jumps.forward * (int64_t) sizeof(float);
            else
                start = pv.ref;
            if (! pv.ring)
                start = std::max<int64_t>(start, (int64_t) pv.areaStart + kFrameBytes);
            pv.cross = wrap_position((unsigned) v, start);
        }
    }

    float* outL = out[0];
    float* outR = out[1];
    if (jump)
    {
        float crossL[32], crossR[32];
        float crossPhase = startPhase;
        const uint32_t cwin = fetch(pv.cross, 1);
        const int cconsumed = readWindow(window[1], frameIndex(pv.cross, cwin), faster, k, crossPhase, n, crossL, crossR);
        pv.cross = advance(pv.cross, cconsumed);
        float w = pv.xfadeGain;
        for (int i = 0; i < n; ++i)
        {
            const float u = 1.0f - w;
            const float g = w * u + 0.5f;
            mainL[i] = mainL[i] * 2.0f * u * g + crossL[i] * 2.0f * w * g;
            mainR[i] = mainR[i] * 2.0f * u * g + crossR[i] * 2.0f * w * g;
            w += xfadeStep;
        }
        pv.xfadeGain = w;
        if (++pv.xfadeCount >= xfadeLength)
        {
            pv.xfadeGain = 0.0f;
            pv.xfadeCount = 0;
            read = pv.cross;
        }
    }

    PluginDSP::DSPF_sp_biquad2a_sa(mainL, kVoiceBand, kVoiceBand + 4, outL, mainR, nullptr, nullptr, outR,
                                   pv.filterState, n);
    pv.phase = phase;
    pv.read = read;
}
