// Window readers: copies of delay memory into local windows through the QDMA registers.
#include "dsp/reader/PitchVoices.h"

#include <algorithm>

#include "dsp/PluginDSP.h"

namespace
{
// Copies stretches of delay memory into small local buffers, splitting a copy where its area ends
// and going on from the ring start or with zeros. The pitch window readers take an aligned start
// from window_start and hand it to fetch. spiral_sd_read and revb_sd_read go through ringRead,
// which leaves its last transfer programmed, so their destination is complete only after the
// caller runs qdma_chk. read_straight uses wrap_position and channelCopy to split interleaved
// frames into two channel buffers.
constexpr float kZeroWord = 0.0f;
constexpr uint32_t kFrameBytes = 8;

// Programs and performs a fill of `floats` zeros (a transfer whose source step is 0).
void zeroFill(PluginDSP& dsp, float* dst, unsigned floats)
{
    if (floats == 0)
        return;
    dsp.qdma_program(&kZeroWord, dst, floats, sizeof(float), sizeof(float), 0);
    dsp.qdma_chk();
}

// Programs a copy of `frames` stereo frames of one channel (every other float) into a
// contiguous channel buffer.
void channelCopy(PluginDSP& dsp, const float* src, float* dst, unsigned frames)
{
    if (frames == 0)
        return;
    // The source advances 8 bytes per float and the destination 4, which skips the other channel's
    // samples.
    dsp.qdma_program(src, dst, frames, sizeof(float), sizeof(float), kFrameBytes);
    dsp.qdma_chk();
}

// Copies n floats from a ring: the part up to the end at once, the rest left programmed.
void ringRead(PluginDSP& dsp, const float* src, float* dst, const float* ringStart,
              const float* ringEnd, unsigned n)
{
    const long len = ringEnd - ringStart;
    if (len <= 0)
        return;
    // The remainder keeps its sign: a src 3 floats before the ring start gives -3, which becomes
    // len - 3 below.
    long offset = (src - ringStart) % len;
    if (offset < 0)
        offset += len;
    src = ringStart + offset;
    const unsigned remaining = (unsigned) (ringEnd - src);
    if (remaining < n)
    {
        dsp.qdma_program(src, dst, 1, remaining * (uint32_t) sizeof(float));
        // The first part must be carried out before the registers are programmed again for the
        // part at the ring start.
        dsp.qdma_chk();
        dsp.qdma_program(ringStart, dst + remaining, 1, (n - remaining) * (uint32_t) sizeof(float));
    }
    else
    {
        dsp.qdma_program(src, dst, 1, n * (uint32_t) sizeof(float));
    }
}
} // namespace

void PitchVoices::spiral_sd_read(PluginDSP& dsp, const float* src, float* dst,
                                 const float* ringStart, const float* ringEnd, unsigned n)
{
    ringRead(dsp, src, dst, ringStart, ringEnd, n);
}

void PitchVoices::revb_sd_read(PluginDSP& dsp, const float* src, short tap)
{
    float* dst = revbTap[std::clamp<int>(tap, 0, kReverbTaps - 1)];
    const float* base = dsp.memf(0);
    const long offset = (long) ((const uint8_t*) src - (const uint8_t*) base);
    const long linesStart = tvqmem::kReverbLines;
    const long linesEnd = linesStart + 16L * tvqmem::kReverbLineBytes;
    if (offset < linesStart || offset >= linesEnd)
    {
        // Not inside a reverb line: the window reads silence.
        dsp.qdma_program(&kZeroWord, dst, kReverbTapFloats, sizeof(float), sizeof(float), 0);
        // This fill is also only programmed, so the caller finishes it with qdma_chk just as it
        // does a normal read.
        return;
    }
    const long line = (offset - linesStart) / (long) tvqmem::kReverbLineBytes;
    const float* lineStart = dsp.memf((uint32_t) (linesStart + line * (long) tvqmem::kReverbLineBytes));
    const float* lineEnd = lineStart + tvqmem::kReverbLineBytes / sizeof(float);
    ringRead(dsp, src, dst, lineStart, lineEnd, kReverbTapFloats);
}

uint32_t PitchVoices::window_start(const PitchVoice& pv, uint32_t pos) const
{
    // Signed 64-bit, because one frame before an area that starts at offset 0 is negative.
    int64_t p = (int64_t) pos - kFrameBytes;
    if (pv.ring)
    {
        const int64_t len = pv.ringBytes();
        p = pv.areaStart + (((p - pv.areaStart) % len) + len) % len;
    }
    else if (p < pv.areaStart)
    {
        p = pv.areaStart;
    }
    // Alignment counts from the area start, not from address 0. For pos 1000 bytes into the area,
    // p is at 992 and the window starts at 768, so the read position lies 29 frames into the
    // window.
    return pv.areaStart + (uint32_t) ((p - pv.areaStart) & ~(int64_t) 255);
}

void PitchVoices::fetch(PluginDSP& dsp, const PitchVoice& pv, uint32_t start, float* dst, unsigned floats)
{
    if (pv.areaEnd <= pv.areaStart || start >= pv.areaEnd || start < pv.areaStart)
    {
        zeroFill(dsp, dst, floats);
        return;
    }
    // With 192 floats wanted and 256 bytes left before the area end, 64 floats come from here and
    // 128 from the ring start or as zeros.
    const unsigned first = std::min<unsigned>(floats, (pv.areaEnd - start) / sizeof(float));
    dsp.qdma_copy(dsp.memf(start), dst, first * (uint32_t) sizeof(float));
    if (first == floats)
        return;
    if (pv.ring)
        dsp.qdma_copy(dsp.memf(pv.areaStart), dst + first, (floats - first) * (uint32_t) sizeof(float));
    else
        zeroFill(dsp, dst + first, floats - first);   // past the end of a one-shot sample
}

void PitchVoices::pitch_sd_read(PluginDSP& dsp, unsigned v, uint32_t pos, int which)
{
    const PitchVoice& pv = voice[v];
    const uint32_t start = window_start(pv, pos);
    // Only the main window records its origin; a crossfade fetch must leave it untouched.
    if (which == 0)
        voice[v].window = start;
    // At pos == areaEnd the frame before pos is still the last real one, so silence for the whole
    // window begins one frame later.
    if (! pv.ring && pos >= pv.areaEnd + kFrameBytes)
        zeroFill(dsp, window[which], kSpiralWindowFloats);
    else
        fetch(dsp, pv, start, window[which], kSpiralWindowFloats);
}

void PitchVoices::pitch_sd_read2(PluginDSP& dsp, unsigned v, uint32_t pos, int which)
{
    const PitchVoice& pv = voice[v];
    const uint32_t start = window_start(pv, pos);
    if (which == 0)
        voice[v].window = start;
    // A one-shot sample read at or past its end gives a silent window.
    if (! pv.ring && pos >= pv.areaEnd + kFrameBytes)
        zeroFill(dsp, window[which], kVoiceWindowFloats);
    else
        fetch(dsp, pv, start, window[which], kVoiceWindowFloats);
}

uint32_t PitchVoices::wrap_position(unsigned v, int64_t pos) const
{
    const PitchVoice& pv = voice[v];
    if (pv.ring && pv.areaEnd > pv.areaStart)
    {
        const int64_t len = pv.ringBytes();
        // Adding len before the second remainder brings positions before the area start back into
        // range: 8 bytes before it becomes len - 8.
        return pv.areaStart + (uint32_t) ((((pos - pv.areaStart) % len) + len) % len);
    }
    return (uint32_t) std::clamp<int64_t>(pos, pv.areaStart, (int64_t) pv.areaEnd + 32);
}

void PitchVoices::read_straight(PluginDSP& dsp, unsigned v, float* left, float* right)
{
    const PitchVoice& pv = voice[v];
    // The wrapped position stays local; the voice's ref is not changed.
    const uint32_t pos = wrap_position(v, pv.ref);
    if (pv.areaEnd <= pv.areaStart || pos >= pv.areaEnd)
    {
        zeroFill(dsp, left, 32);
        zeroFill(dsp, right, 32);
        return;
    }
    const unsigned first = std::min<unsigned>(32, (pv.areaEnd - pos) / kFrameBytes);
    channelCopy(dsp, dsp.memf(pos), left, first);
    // One float further on is the right sample of the same frame.
    channelCopy(dsp, dsp.memf(pos) + 1, right, first);
    if (first == 32)
        return;
    if (pv.ring)
    {
        channelCopy(dsp, dsp.memf(pv.areaStart), left + first, 32 - first);
        channelCopy(dsp, dsp.memf(pv.areaStart) + 1, right + first, 32 - first);
    }
    else
    {
        zeroFill(dsp, left + first, 32 - first);
        zeroFill(dsp, right + first, 32 - first);
    }
}
