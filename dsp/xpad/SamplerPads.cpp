// Sampler pads of banks 1..4: start, retrigger and stop with 160-sample fades, pitch
// through pitch voices 6..9, and the pad-1 loop resampled to the tempo into the
// stretch ring.
#include <algorithm>
#include <cmath>

#include "dsp/PluginDSP.h"

namespace
{
constexpr uint32_t kFrameBytes = 8;
constexpr uint32_t kRingStart = tvqmem::kStretchRing;
constexpr uint32_t kRingMiddle = tvqmem::kStretchRingHalf;
constexpr uint32_t kRingEnd = tvqmem::kStretchRingEnd;
constexpr int kBlock = 64;                 // stereo frames written per call
constexpr int kTailBlocks = 30;            // blocks of silence after the source end
// Source frames an interpolated block can touch at ratio 4: on a first call the previous
// frame and one step before the first output (1 + 4), then 64 outputs each followed by a
// step of up to 4 frames, the last of which carries its frame over to the next call.
constexpr int kStretchWindow = 1 + 4 + 64 * 4 + 1;
// Largest decimation step whose source row step still fits the 16-bit QDMA index.
constexpr float kMaxRatio = 8191.0f;
// Needs an address, because the silence is written by copying this one word again and again.
constexpr float kZeroWord = 0.0f;

// A slot is playable when both pointers lie in its bank's memory, in order.
bool slotValid(const PluginDSP& dsp, int bank, const float* start, const float* end)
{
    // The bank number is 1-based and is checked first, since it indexes bankStart and bankEnd. Two
    // floats, one stereo frame, are the least a slot may hold.
    if (bank < 1 || bank > 4 || start == nullptr || end == nullptr)
        return false;
    return start >= dsp.bankStart[bank] && end <= dsp.bankEnd[bank] && end - start >= 2;
}

// Voices and the stretch work with byte offsets from the start of the DSP memory, so p must point
// into that memory.
uint32_t offsetOf(PluginDSP& dsp, const float* p)
{
    return (uint32_t) ((const uint8_t*) p - (const uint8_t*) dsp.memf(0));
}
} // namespace

// Runs pad b (1..4) for one 32-sample frame into fxCue[b]. The pad's code must be in samplerCode
// before the call. An idle pad returns before writing its cue.
void XpadSection::rbnfx_sampler(PluginDSP& dsp, short b)
{
    Pad& p = pad[b - 1];
    PitchVoices& pv = dsp.pv;
    const unsigned vi = PitchVoices::kFirstPadVoice + (unsigned) (b - 1);
    PitchVoice& v = pv.voice[vi];
    const uint16_t code = samplerCode;
    // The field is shared by the pads, so it is cleared as soon as it is read; otherwise the next
    // pad would act on the same code.
    samplerCode = 0;
    const int knob = dsp.cmd.pitch;

    // 1. Code.
    bool startRequest = false;
    if (code == cmdw::kStop || code == cmdw::kRollBack)
        p.state = code;
    else if (code == cmdw::kPadPress)
    {
        if (samplerActive[b - 1] == 1)
            p.state = cmdw::kRollBack;   // fade out, then restart
        else
        {
            p.state = 0x11;
            startRequest = true;
        }
    }

    // 2. Start.
    if (startRequest)
    {
        if (bank < 1 || bank > 4)
            bank = 1;
        float** slotPtr = dsp.samplerSlot[bank][b];
        const float* start = slotPtr[0];
        const float* end = slotPtr[1];
        // An empty slot plays nothing.
        if (! slotValid(dsp, bank, start, end))
            return;
        // Both play pointers begin one stereo frame (two floats) into the sample, as do v.ref and
        // v.read for a one-shot.
        slotPtr[2] = slotPtr[3] = slotPtr[0] + 2;
        p.length = (int) ((end - start) / 2);
        p.played = 0;
        p.gain = p.step = 0.0f;
        p.endGain = 1.0f;
        p.endStep = 0.0f;
        p.loop = false;
        if (b == 1)
        {
            const int a = bank - 1;
            // Only pad 1 can loop, and only with a stored beat length above 9, which also keeps
            // the stretch ratio above zero.
            p.loop = dsp.cmd.samplerBeatLength[a] > 9 && (dsp.cmd.samplerLoop[a] & 1) != 0;
        }
        if (p.loop)
        {
            v.setArea(kRingStart, kRingEnd, true);
            v.ref = kRingStart;
            v.read = kRingStart + kFrameBytes;
            // The ring is not filled here: strech_copy() sees this flag later in the same call and
            // writes the first block before the voice reads.
            stretch.startRequest = true;
        }
        else
        {
            v.setArea(offsetOf(dsp, start), offsetOf(dsp, start) + (uint32_t) p.length * kFrameBytes, false);
            v.ref = offsetOf(dsp, slotPtr[2]);
            v.read = offsetOf(dsp, slotPtr[3]);
        }
        const bool centre = knob >= 124 && knob <= 131;
        p.mix.reset(centre ? 1 : 0);
        // Knob 124..131 starts in zone 1, 132 and up in zone 2, 123 and below in zone 0.
        // pitch_code() then holds zones 0 and 2 to their own side of the centre.
        pitchZone = centre ? 1 : knob > 123 ? 2 : 0;
        v.clearMotion();
        samplerActive[b - 1] = 1;
    }

    // 3. Pitch code.
    p.mix.target = pitch_code(dsp, v.code);

    // 4. Nothing more for an idle pad.
    if (samplerActive[b - 1] != 1)
        return;

    // 5. Loop stretch.
    if (b == 1 && p.loop)
        strech_copy(dsp);

    // 6. End of a one-shot (or of the stretched loop).
    if (p.played >= p.length - 160 && (p.state == 0 || p.state == 0x11))
        p.state = cmdw::kStop;

    // 7. Straight copy and the straight/pitched mix.
    float straightL[kDspFrame], straightR[kDspFrame];
    pv.read_straight(dsp, vi, straightL, straightR);
    p.mix.retarget();
    pv.set_standard_jumps();

    // 8. Two half-frames.
    DspFrame& slot = dsp.fxCue[b];
    for (int h = 0; h < 2; ++h)
    {
        // 128 bytes are the 16 stereo frames of a half-frame. Only the loop wraps here, back to
        // the start of the stretch ring.
        int64_t ref = (int64_t) v.ref + 128;
        if (p.loop && ref >= kRingEnd)
            ref = kRingStart;
        v.ref = (uint32_t) ref;
        pv.pitch1_fx(dsp, (short) vi);

        if (p.state == cmdw::kRollBack || p.state == cmdw::kStop)
            p.step = -kFadeStep;
        // Comes after the fade-out test and overrides it, so a fade-in always completes. A stop
        // that arrives at played 32 starts to fade only at played 160.
        if (p.played <= 159)
            p.step = p.gain >= 1.0f ? 0.0f : kFadeStep;
        // Second guard for samples too short for the normal fade. With length 100 the fade-in
        // still holds p.gain rising, so from played 112, the first half-frame start past the end,
        // endGain falls to silence in its place.
        if (p.played >= p.length)
            p.endStep = p.endGain <= 0.0f ? 0.0f : -kFadeStep;

        const int o = h * 16;
        for (int i = 0; i < 16; ++i)
        {
            p.gain += p.step;
            // w is the weight of the straight copy and 1 - w that of the pitched voice, moved on
            // each sample so that a change between them does not click.
            const float w = p.mix.w += p.mix.step;
            p.endGain += p.endStep;
            const float g = p.gain * p.endGain;
            slot.L[o + i] = (w * straightL[o + i] + (1.0f - w) * pv.out[0][i]) * g;
            slot.R[o + i] = (w * straightR[o + i] + (1.0f - w) * pv.out[1][i]) * g;
        }
        p.played += 16;
        if (p.endGain < 0.0f)
        {
            p.endGain = 0.0f;
            p.endStep = 0.0f;
        }

        // Compared with one step rather than with zero, because 160 rounded subtractions need not
        // land exactly on 0. A fade-in is not caught: after its first 16 samples the gain is
        // already 16 steps.
        if (p.gain < kFadeStep)
        {
            p.gain = p.step = 0.0f;
            p.endGain = 1.0f;
            // Stop and retrigger both rewind here. Only kStop clears the active flag; after a
            // retrigger, played 0 makes the next half-frame fade in from the start.
            p.played = 0;
            if (p.loop)
            {
                v.ref = kRingStart;
                v.read = kRingStart + kFrameBytes;
                stretch.startRequest = true;
            }
            else
            {
                float** slotPtr = dsp.samplerSlot[bank][b];
                v.ref = v.areaStart + kFrameBytes;
                v.read = v.areaStart + kFrameBytes;
                slotPtr[2] = slotPtr[3] = slotPtr[0] != nullptr ? slotPtr[0] + 2 : nullptr;
            }
            v.phase = 0.0f;
            v.xfadeCount = 0;
            v.xfadeGain = 0.0f;
            if (p.state == cmdw::kStop)
                samplerActive[b - 1] = 0;
            p.state = 0;
        }
        if (p.gain > 1.0f - kFadeStep)
        {
            p.gain = 1.0f;
            p.step = 0.0f;
        }
        if (p.mix.arrived())
        {
            // Once only the straight copy is heard, the pitched read position can be moved onto it
            // without a click. Zone 1 then lets the knob bend the pitch to either side.
            if (p.mix.target == 1)
            {
                v.read = v.ref;
                pitchZone = 1;
            }
            else
            {
                pitchZone = zone_of(knob, pitchZone);
            }
        }
    }
}

// Acts on all four pads: dropPresses discards waiting presses even of idle pads, while the rest
// applies to sounding ones. stopNow takes precedence over the state change.
void XpadSection::hold_sampler_bank(bool dropPresses, bool stopNow)
{
    for (int k = 0; k < 4; ++k)
    {
        if (dropPresses)
            padCode[k] = 0;
        if (samplerActive[k] != 1)
            continue;
        if (stopNow)
        {
            // Stops without a fade, since a fade would go on reading the bank's samples for
            // several more frames.
            samplerActive[k] = 0;
            pad[k].state = 0;
            pad[k].gain = pad[k].step = 0.0f;
        }
        else if (dropPresses)
            pad[k].state = 0x55;
    }
}

// The pads share one bank field, so at most one bit is set: bank 3 gives 1 << 2 = 4, the numbering
// SamplerBankGate uses. A bank outside 1..4 gives 0 and avoids an invalid shift.
uint32_t XpadSection::sounding_banks() const
{
    if (bank < 1 || bank > 4)
        return 0;
    for (uint16_t a : samplerActive)
        if (a == 1)
            return 1u << (bank - 1);
    return 0;
}

// Writes at most one block of 64 frames per call while playback moves on 32, so the writer gets
// ahead and then waits for a half of the ring to be free. half is 0 during the first pass through
// the ring, 1 while the first half is rewritten and 2 for the second.
void XpadSection::strech_copy(PluginDSP& dsp)
{
    Stretch& s = stretch;
    Pad& p = pad[0];
    const PitchVoice& v = dsp.pv.voice[PitchVoices::kFirstPadVoice];

    // 1. Start.
    if (s.startRequest)
    {
        s.startRequest = false;
        s.phase = 0.0f;
        s.firstCall = true;
        s.written = 0;
        s.write = kRingStart;
        const int a = std::clamp<int>(bank, 1, 4);
        const float* start = dsp.samplerSlot[a][1][0];
        const float* end = dsp.samplerSlot[a][1][1];
        if (slotValid(dsp, a, start, end))
        {
            s.source = offsetOf(dsp, start);
            s.sourceEnd = offsetOf(dsp, start) + (uint32_t) ((end - start) / 2) * kFrameBytes;
        }
        else
        {
            // Equal ends make an empty source: a silent block is written, and step 7 then ends the
            // loop.
            s.source = s.sourceEnd = 0;
        }
        // With no tempo known the loop plays at its own tempo.
        const float beat = (float) dsp.cmd.beatLength;
        // The ratio is source frames per output frame. A stored beat length of 500 against a
        // current 400 gives 1.25, so the loop plays faster.
        s.ratio = beat > 0.0f ? (float) dsp.cmd.samplerBeatLength[a - 1] / beat : 1.0f;
        s.ratio = std::min(s.ratio, kMaxRatio);
        // Playback could pass the source's own length before the stretched length is known, and
        // the pad would stop early. 48000 source frames at ratio 0.25 give 192000.
        if (s.ratio < 0.5f && s.ratio > 0.0f)
            p.length = (int) ((float) ((s.sourceEnd - s.source) / kFrameBytes) / s.ratio);
        s.half = 0;
        s.wait = false;
        s.tail = 0;
    }

    // 2. Keep out of the half being read.
    if (s.half == 1)
    {
        // The voice still reads the first half, so writing there would replace sound not yet
        // played.
        if (v.ref < kRingMiddle)
            return;
        s.wait = false;
    }
    else if (s.half == 2)
    {
        if (v.ref >= kRingMiddle)
            return;
        s.wait = false;
    }
    if (s.wait)
        return;

    auto halfRule = [&](bool updateLength) {
        if (s.half == 0 && s.write >= kRingEnd)
        {
            s.half = 1;
            s.wait = true;
            s.write = kRingStart;
            // The first full pass sets the length and later halves add to it, which keeps the
            // length ahead of played while source remains.
            if (updateLength) p.length = s.written;
            s.written = 0;
        }
        else if (s.half == 1 && s.write >= kRingMiddle)
        {
            s.half = 2;
            s.wait = true;
            if (updateLength) p.length += s.written;
            s.written = 0;
        }
        else if (s.half == 2 && s.write >= kRingEnd)
        {
            s.half = 1;
            s.wait = true;
            s.write = kRingStart;
            if (updateLength) p.length += s.written;
            s.written = 0;
        }
    };

    float block[kBlock * 2];

    // 3. Silence after the source end.
    if (s.tail > 0)
    {
        // A source step of 0 repeats the zero word over the block's 128 floats.
        dsp.qdma_program(&kZeroWord, dsp.memf(s.write), kBlock * 2, sizeof(float), sizeof(float), 0);
        dsp.qdma_chk();
        s.write += kBlock * kFrameBytes;
        --s.tail;
        halfRule(false);
        if (s.tail == 0)
        {
            s.half = 0;
            // With half at 0 nothing clears wait, so the writer rests until the next start
            // request.
            s.wait = true;
        }
        return;
    }

    // Source frames at or past the end read as silence.
    auto sourceFrames = [&](uint32_t from, int wanted) {
        // Tested before the subtraction below, which is unsigned and would wrap to a huge count.
        if (from >= s.sourceEnd)
            return 0;
        return (int) std::min<uint32_t>((uint32_t) wanted, (s.sourceEnd - from) / kFrameBytes);
    };

    if (s.ratio > 4.0f)
    {
        // 4. Every trunc(ratio)-th source frame, straight.
        const uint32_t stride = (uint32_t) s.ratio;
        const uint32_t strideBytes = stride * kFrameBytes;
        int rows = 0;
        // Rounded up, so a last partial stride still gives its first frame: 11 frames left at
        // stride 5 give 3 rows, frames 0, 5 and 10.
        if (s.source < s.sourceEnd)
            rows = (int) std::min<uint32_t>(kBlock, (s.sourceEnd - s.source + strideBytes - 1) / strideBytes);
        if (rows > 0)
        {
            dsp.qdma_program(dsp.memf(s.source), block, (uint32_t) rows, kFrameBytes, kFrameBytes, strideBytes);
            dsp.qdma_chk();
        }
        std::fill(block + rows * 2, block + kBlock * 2, 0.0f);
        // The sum is formed in 64 bits so it cannot wrap, then held at the source end, which step
        // 7 tests for.
        s.source = (uint32_t) std::min<uint64_t>((uint64_t) s.source + (uint64_t) kBlock * strideBytes, s.sourceEnd);
    }
    else
    {
        // 5. Linear interpolation through a window of source frames.
        float window[kStretchWindow * 2];
        const int have = sourceFrames(s.source, kStretchWindow);
        if (have > 0)
            dsp.qdma_copy(dsp.memf(s.source), window, (uint32_t) have * kFrameBytes);
        std::fill(window + have * 2, window + kStretchWindow * 2, 0.0f);

        int idx = 0;
        float phi = s.phase;
        // Moves one output frame on. From phi 0 at ratio 1.5, the first step passes one source
        // frame and leaves phi 0.5, the second passes two and leaves 0.
        auto stepOn = [&]() {
            phi += s.ratio;
            while (phi >= 1.0f)
            {
                phi -= 1.0f;
                s.previous[0] = window[2 * idx];
                s.previous[1] = window[2 * idx + 1];
                ++idx;
            }
        };
        if (s.firstCall)
        {
            // No frame has been carried over yet, so frame 0 serves as the previous one, and the
            // first output lies ratio frames into the source.
            s.previous[0] = window[0];
            s.previous[1] = window[1];
            idx = 1;
            stepOn();
            s.firstCall = false;
        }
        for (int j = 0; j < kBlock; ++j)
        {
            block[2 * j] = s.previous[0] * (1.0f - phi) + window[2 * idx] * phi;
            block[2 * j + 1] = s.previous[1] * (1.0f - phi) + window[2 * idx + 1] * phi;
            stepOn();
        }
        s.phase = phi;
        // phase, previous and the frames passed carry over, so the next block continues without a
        // seam. The upper limit keeps source from running past its end.
        s.source = std::min<uint32_t>(s.source + (uint32_t) idx * kFrameBytes, std::max(s.source, s.sourceEnd));
    }

    // 6. Write the block.
    dsp.qdma_copy(block, dsp.memf(s.write), kBlock * kFrameBytes);
    s.write += kBlock * kFrameBytes;
    s.written += kBlock;
    halfRule(true);

    // 7. Source end: the loop length is known, silence follows.
    if (s.source >= s.sourceEnd)
    {
        // Frames already counted by halfRule() are in p.length, so only the rest is added; if the
        // ring never filled, written is the whole length.
        p.length = s.half == 0 ? s.written : p.length + s.written;
        s.written = 0;
        s.tail = kTailBlocks;
    }
}
