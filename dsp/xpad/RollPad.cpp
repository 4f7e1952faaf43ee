// The ROLL pad: every input frame goes into a record ring; a ROLL copies the input from
// its start (or a quantized moment before it) into the copy buffer, plays the live input
// at first and, on the roll codes, jumps within the copy with a 160-sample fade out and
// fade in. Repeated audio is pitched through pitch voice 5.
#include <algorithm>

#include "dsp/PluginDSP.h"
#include "dsp/xpad/XpadTables.h"

namespace
{
constexpr uint32_t kFrameBytes = 8;
constexpr uint32_t kDspFrameBytes = 256;     // 32 interleaved stereo frames
constexpr uint32_t kBytesPerMs = 384;        // 48 stereo frames
constexpr int kPlayLimit = 575840;           // 12 s less 160 samples
constexpr uint32_t kBegin = tvqmem::kRollCopyBuffer;
constexpr uint32_t kCopyEnd = tvqmem::kRollCopyBufferEnd;
constexpr uint32_t kRingStart = tvqmem::kRollRecordRing;
constexpr uint32_t kRingEnd = tvqmem::kRollRecordRingEnd;
constexpr int64_t kRingBytes = kRingEnd - kRingStart;
} // namespace


int XpadSection::pitch_code(const PluginDSP& dsp, uint16_t& code) const
{
    const int knob = dsp.cmd.pitch;
    int r = knob;
    // A ROLL or pad started below the centre only pitches down, one started above only up.
    if ((pitchZone == 2 && knob < 132) || (pitchZone == 0 && knob > 123))
        r = 127;
    if (r <= 124)
    {
        code = (uint16_t) (((124 - r) * g_pitch_pos_t[dsp.cmd.pitchRangeDown]) | 0x8000);
        return 0;
    }
    if (r <= 130)
    {
        code = 0;
        return 1;
    }
    code = (uint16_t) (g_pitch_pos_t[12u + dsp.cmd.pitchRangeUp] * (r - 131));
    return 0;
}

void XpadSection::rbnfx_roll_rec(PluginDSP& dsp, const float* left, const float* right)
{
    roll.framePos = roll.ringWrite;
    PluginDSP::interleave(left, right, dsp.memory() + roll.ringWrite, kDspFrame);
    roll.ringWrite += kDspFrameBytes;
    if (roll.ringWrite >= kRingEnd)
        roll.ringWrite = kRingStart;
}

void XpadSection::rbnfx_roll(PluginDSP& dsp, const float* left, const float* right)
{
    Roll& s = roll;
    PitchVoices& pv = dsp.pv;
    PitchVoice& v = pv.voice[PitchVoices::kRollVoice];
    auto place = [&](int64_t pos) { return pv.wrap_position(PitchVoices::kRollVoice, pos); };

    // 1. Latch the roll code.
    switch (dsp.cmd.roll)
    {
        case cmdw::kPadPress:
            s.code = cmdw::kRollPlay;
            s.restart = true;
            break;
        case cmdw::kRollPlay: case cmdw::kRollBack: case cmdw::kRollRestart: case cmdw::kStop: case cmdw::kRollLoop: case cmdw::kRollTimeline:
            s.code = dsp.cmd.roll;
            break;
        case cmdw::kRollLength: case cmdw::kRollShift:
            s.code = dsp.cmd.roll;
            // Signed: 0x89 may step back from the timeline; 0x49 clamps it at 0.
            s.period = (int16_t) dsp.cmd.rollPeriod;
            break;
        default:
            break;
    }
    dsp.cmd.roll = 0;

    // 2. Restart: copy from this frame (or the quantize time before it) on.
    if (s.restart)
    {
        s.copyWrite = kBegin;
        int64_t from = s.framePos;
        if (dsp.cmd.quantize == 1)
            from -= (int64_t) kBytesPerMs * dsp.cmd.quantizeTime;
        s.copyRead = kRingStart + (uint32_t) ((((from - kRingStart) % kRingBytes) + kRingBytes) % kRingBytes);
        s.copyActive = true;
        s.gain = s.step = 0.0f;
        s.played = s.fadeIn = 0;
        s.live = true;
        s.mix.reset(1);
        liveRoll = 0;
        rollActive = 0;
        pitchZone = zone_of(dsp.cmd.pitch, 1);
        v.setArea(kBegin, kCopyEnd, true);
        v.read = v.ref = kBegin + kFrameBytes;
        v.clearMotion();
        s.loopStart = kBegin + kFrameBytes;
        s.restart = false;
    }

    // 3. Pitch.
    s.mix.target = pitch_code(dsp, v.code);
    if (dsp.cmd.pitchOff == 1)
        s.mix.target = 1;

    // 4. Start playing the copy buffer from its beginning.
    if (s.code == cmdw::kRollPlay)
    {
        v.setArea(kBegin, kCopyEnd, true);
        v.read = v.ref = kBegin + kFrameBytes;
        s.loopStart = kBegin + kFrameBytes;
        v.clearMotion();
        s.code = 0;
        rollActive = 1;
    }

    // 5. Copy one frame from the ring into the copy buffer.
    if (s.copyActive)
    {
        for (uint32_t part = 0; part < 2; ++part)
        {
            dsp.qdma_copy(dsp.memf(s.copyRead), dsp.memf(s.copyWrite + part * 128), 128);
            s.copyRead += 128;
            if (s.copyRead >= kRingEnd)
                s.copyRead = kRingStart;
        }
        s.copyWrite += kDspFrameBytes;
        if (s.copyWrite >= kCopyEnd)
            s.copyActive = false;
    }

    // 6. Nothing plays while the ROLL is idle.
    if (rollActive == 0)
        return;

    // 7. After 12 s of play the ROLL rewinds by itself, unless a jump or a stop is
    // already pending: a pending stop always wins.
    if (s.played >= kPlayLimit && s.code == 0)
        s.code = cmdw::kRollBack;

    // 8. Straight copy and the straight/pitched mix.
    float straightL[kDspFrame], straightR[kDspFrame];
    pv.read_straight(dsp, PitchVoices::kRollVoice, straightL, straightR);
    s.mix.retarget();
    pv.set_standard_jumps();

    // 9. Two half-frames.
    DspFrame& slot = dsp.fxCue[0];
    for (int h = 0; h < 2; ++h)
    {
        v.ref = place((int64_t) v.ref + 128);
        pv.pitch1_fx(dsp, PitchVoices::kRollVoice);

        if (s.code >= cmdw::kRollBack)
            s.step = -kFadeStep;
        if (s.fadeIn <= 159)
            s.step = s.gain >= 1.0f ? 0.0f : kFadeStep;

        const int o = h * 16;
        if (s.live)
        {
            liveRoll = 1;
            for (int i = 0; i < 16; ++i)
            {
                s.gain += s.step;
                s.mix.w += s.mix.step;
                slot.L[o + i] = s.gain * left[o + i];
                slot.R[o + i] = s.gain * right[o + i];
            }
        }
        else
        {
            for (int i = 0; i < 16; ++i)
            {
                s.gain += s.step;
                const float w = s.mix.w += s.mix.step;
                slot.L[o + i] = (w * straightL[o + i] + (1.0f - w) * pv.out[0][i]) * s.gain;
                slot.R[o + i] = (w * straightR[o + i] + (1.0f - w) * pv.out[1][i]) * s.gain;
            }
        }
        s.played += 16;
        s.fadeIn += 16;

        if (s.gain < kFadeStep)
        {
            s.gain = 0.0f;
            s.step = 0.0f;
            s.live = false;
            s.fadeIn = 0;
            const int64_t begin = kBegin;
            bool jumped = true;
            switch (s.code)
            {
                case cmdw::kRollBack:
                    s.loopStart = kBegin + kFrameBytes;
                    v.ref = v.read = s.loopStart;
                    s.played = 0;
                    break;
                case cmdw::kRollRestart:
                    s.code = cmdw::kRollPlay;
                    s.restart = true;
                    jumped = false;
                    break;
                case cmdw::kRollLength:
                {
                    const int64_t start = begin + kFrameBytes + (int64_t) kBytesPerMs * std::max<int>(0, s.period);
                    // Past the recorded material the ROLL returns to the live input at the copy head.
                    if (start >= (int64_t) s.copyWrite - 5760)
                    {
                        s.live = true;
                        s.loopStart = s.copyWrite;
                    }
                    else
                    {
                        s.loopStart = (uint32_t) start;
                    }
                    s.loopStart = place(s.loopStart);
                    v.ref = v.read = s.loopStart;
                    s.played = 0;
                    break;
                }
                case cmdw::kRollLoop:
                    v.ref = v.read = s.loopStart;
                    break;
                case cmdw::kRollTimeline:
                {
                    const int64_t start = begin + (int64_t) kFrameBytes * s.played;
                    if (start >= (int64_t) s.copyWrite)
                        s.live = true;
                    s.loopStart = place(start);
                    v.ref = v.read = s.loopStart;
                    break;
                }
                case cmdw::kRollShift:
                {
                    int64_t start = begin + (int64_t) kFrameBytes * s.played + (int64_t) kBytesPerMs * s.period;
                    if (start >= (int64_t) s.copyWrite)
                        s.live = true;
                    if (start < begin + 2)
                        start = begin + kFrameBytes;
                    s.loopStart = place(start);
                    v.ref = v.read = s.loopStart;
                    break;
                }
                case cmdw::kStop:
                    s.played = 0;
                    rollActive = 0;
                    s.code = 0;
                    jumped = false;
                    break;
                default:
                    jumped = false;
                    break;
            }
            if (jumped)
            {
                s.code = 0;
                v.clearMotion();
            }
        }
        if (s.gain > 1.0f - kFadeStep)
        {
            s.gain = 1.0f;
            s.step = 0.0f;
        }
        if (s.mix.arrived())
        {
            if (s.mix.target == 1)
            {
                v.read = v.ref;
                v.phase = 0.0f;
                v.xfadeCount = 0;
                v.xfadeGain = 0.0f;
                pitchZone = 1;
            }
            else
            {
                pitchZone = zone_of(dsp.cmd.pitch, pitchZone);
            }
        }
    }
}
