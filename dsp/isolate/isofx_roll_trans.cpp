// Trans/Roll (mode 3): each band on a beat grid. Below the neutral zone a
// beat-synchronous gate chops the band; above it the band is recorded from its
// first transient and one of three roll voices repeats the start of the recording.
// Works on the 3-band copy of the bus (split at the mode's crossover choices).
#include "dsp/PluginDSP.h"
#include "dsp/isolate/ShaveRollTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr int kBlock = 8;                     // the gate and the voices work in blocks of 8 samples
// The age grows by 32 a frame only while it is below this value, so the 16-bit counter stops soon
// after 1000 and cannot overflow. An age above 960 already counts as no recent onset.
constexpr int16_t kOnsetSettled = 1000;
constexpr uint32_t kMarkBytes = 0x500;        // 160 samples of interleaved pairs
constexpr uint32_t kFrameBytes = 8 * kDspFrame;
constexpr float kPeakDecay = 0.999833882f;

uint16_t sel2(uint16_t v) { return std::min<uint16_t>(v, 2); }
} // namespace

// Rebuilds the whole mode state. isofx_roll_trans calls it before it reads tr, and clearing
// restart at the end makes it run once per start of the mode.
void IsolateSection::transRollStart(PluginDSP& dsp)
{
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    tr = TransRollState {};
    for (int b = 0; b < kBands; ++b)
    {
        TransRollBand& t = tr.band[b];
        // Roll lines: high at 0x300000, mid at 0x180000, low at 0x000000.
        t.lineStart = tvqmem::kIsolateBandLine0 + (uint32_t) (2 - b) * tvqmem::kIsolateLineBytes;
        t.lineEnd = t.lineStart + tvqmem::kIsolateLineBytes;
        t.writePos = t.lineStart;
        t.readPos = cpy.writePos[b];
        t.restartMark = t.lineEnd - kMarkBytes;
        t.settleMark = t.lineStart + kMarkBytes;

        // A knob already outside the neutral zone takes the start as its onset.
        const int16_t k = (int16_t) std::min<uint16_t>(knobs[b], 255);
        // The knob is taken as it stands, without smoothing, so the mode begins in the zone the
        // knob is in instead of sweeping through the others.
        band[b].smoothKnob = k;
        if (k < 119)
        {
            t.t = (int16_t) (119 - k);
            t.transRequest = 1;
            // The frame that follows adds 32 before it looks at the age. The age is then 0, counts
            // as recent, and the trans request is served in that first frame.
            t.onsetAge = -32;
        }
        else if (k > 136)
        {
            t.r = (int16_t) (k - 136);
            t.rollRequest = 1;
        }

        t.dryTarget = 1.0f;
        t.dry.target = t.dry.gain = 1.0f;
        for (int v = 0; v < 3; ++v)
        {
            RollVoice& rv = t.voice[v];
            rv.pos = t.lineStart;
            rv.fadeStep = kFadeStep;
            rv.countdown = isotab::gus_iso_roll_grid_pass_init_cnt[sel2(maxSel(b))][b][v];
        }
        std::fill(std::begin(t.pattern), std::end(t.pattern), 1.0f);
        tr.gi_trans_mask_divcnt[b] = 1;
        tr.g_trans_mask_add_flg_mrk[b] = 1;
        tr.g_trans_mask_add_flg_pre[b] = 1;

        band[b].reference = FadeRamp {};
        band[b].reference.target = band[b].reference.gain = 0.05f;
    }
    tr.latchedBeat = dsp.cmd.isoBeatLength;
    restart = 0;
}

// Adds the three voices of band b to t.out. A voice plays the roll line from its start; on a
// restart it fades out, jumps back and fades in. level is the knob's mix weight and fade hides the
// jump, so their product is the gain. A voice at level 0 still reads and moves, which keeps it in
// time with the grid for the moment it is mixed in.
void IsolateSection::rollVoices(PluginDSP& dsp, int b)
{
    TransRollBand& t = tr.band[b];
    uint8_t* mem = dsp.memory();
    for (int v = 0; v < 3; ++v)
    {
        RollVoice& rv = t.voice[v];
        if (rv.levelTarget != rv.levelStored)
        {
            rv.levelStored = rv.levelTarget;
            rv.levelStep = (rv.levelTarget - rv.level) * kFadeStep;
            // The counter runs in blocks: 20 blocks of 8 samples are 160 steps of levelStep. At
            // its end the level is set to the stored target, so rounding in the ramp leaves no
            // offset.
            rv.levelCounter = 20;
        }
        for (int blk = 0; blk < kDspFrame / kBlock; ++blk)
        {
            // A block is read in one piece, so a position with fewer than 64 bytes before the
            // line's end goes back to the start first.
            if (rv.pos + 8 * kBlock > t.lineEnd)
                rv.pos = t.lineStart;
            float l[kBlock], r[kBlock];
            PluginDSP::deinterleave(mem + rv.pos, l, r, kBlock);
            rv.pos += 8 * kBlock;
            float* oL = t.out.L + blk * kBlock;
            float* oR = t.out.R + blk * kBlock;
            for (int i = 0; i < kBlock; ++i)
            {
                rv.fade = std::min(1.0f, std::max(0.0f, rv.fade + rv.fadeStep));
                rv.level += rv.levelStep;
                const float g = rv.level * rv.fade;
                oL[i] += g * l[i];
                oR[i] += g * r[i];
            }
            // The end of the recording restarts the voice in time.
            if (rv.pos >= t.restartMark)
                rv.playing = 1;
            // While playing is set, the voice is on its way to a restart and fades out. Setting
            // triggered here is what lets the roll mix bring the voice in, so a voice is not heard
            // before its first repeat.
            if (rv.playing)
            {
                rv.fadeStep = -kFadeStep;
                rv.triggered = 1.0f;
                // The fade is checked once per block. Below one step the voice is as good as
                // silent, and moving the read position makes no click.
                if (rv.fade < kFadeStep)
                {
                    rv.pos = t.lineStart;
                    rv.fadeStep = kFadeStep;
                    rv.playing = 0;
                }
            }
            else if (rv.pos >= t.settleMark)
            {
                rv.fade = 1.0f;
                rv.fadeStep = 0.0f;
            }
            if (rv.levelCounter != 0 && --rv.levelCounter == 0)
            {
                rv.level = rv.levelStored;
                rv.levelStep = 0.0f;
            }
        }
    }
}

// Multiplies t.out by two gains: mask follows the 8-step pattern, and gate is a pulse whose open
// share comes from depth. Changes are looked for at the top of the call, so a step or flag that
// changes in the block loop starts its 128-sample ramp in the next frame.
void IsolateSection::transGate(int b, uint16_t beat)
{
    TransRollBand& t = tr.band[b];
    const uint16_t m = sel2(minSel(b));
    // With 48 x beat samples to a beat, eight units last one beat for selection 0, half a beat for
    // 1 and four beats for 2. The floor of 480 also keeps period above 0, which the modulo below
    // needs.
    const int32_t perUnit = m == 0 ? 6 : m == 2 ? 24 : 3;
    t.gateUnit = std::min<int32_t>(768000, std::max<int32_t>(480, (int32_t) beat * perUnit));

    const float maskNow = t.pattern[t.stepIndex];
    if (maskNow != t.maskTarget)
    {
        t.maskTarget = maskNow;
        t.maskStep = (maskNow - t.mask) * 0.0078125f;
        t.maskCounter = 16;
    }
    t.depth = t.depthTarget;
    const int32_t unit = t.gateUnit;
    int32_t& period = tr.gi_trans_mask_divcnt[b];
    // A cycle lasts 2 x period and is open for 8 x unit x depth. Depth 0.5 gives a cycle of 8
    // units with 4 open; depth 0.25 gives 4 units with 2 open. So each time the depth halves, the
    // pulses double in rate. At depth 1 the gate is open for all 8 units before gatePos wraps, so
    // it does not close.
    period = unit * (t.depth > 0.5f ? 8 : t.depth > 0.25f ? 4 : t.depth > 0.125f ? 2 : 1);
    int32_t& flag = tr.g_trans_mask_add_flg_mrk[b];
    int32_t& previous = tr.g_trans_mask_add_flg_pre[b];
    if (flag != previous)
    {
        previous = flag;
        t.gateCounter = 16;
        t.gateStep = flag ? (1.0f - t.gate) / 128.0f : -t.gate / 128.0f;
    }

    const float openFor = 8.0f * (float) unit * t.depth;
    const int32_t stepLength = (int32_t) beat * 24 - t.stepOffset;   // half a beat
    for (int blk = 0; blk < kDspFrame / kBlock; ++blk)
    {
        float* oL = t.out.L + blk * kBlock;
        float* oR = t.out.R + blk * kBlock;
        for (int i = 0; i < kBlock; ++i)
        {
            t.mask = std::min(1.0f, std::max(0.0f, t.mask + t.maskStep));
            t.gate = std::min(1.0f, std::max(0.0f, t.gate + t.gateStep));
            const float g = t.mask * t.gate;
            oL[i] *= g;
            oR[i] *= g;
        }
        if (t.gateCounter != 0 && --t.gateCounter == 0)
        {
            t.gate = (float) previous;
            t.gateStep = 0.0f;
        }
        // Counters move by 8 and meet limits that need not be multiples of 8: they
        // fire on reaching or passing them.
        t.gatePos += kBlock;
        flag = (float) (t.gatePos % (2 * period)) < openFor ? 1 : 0;
        if (t.gatePos >= 8 * unit)
            t.gatePos = 0;
        if (t.maskCounter != 0 && --t.maskCounter == 0)
        {
            t.mask = t.maskTarget;
            t.maskStep = 0.0f;
        }
        t.stepTimer += kBlock;
        if (t.stepTimer >= stepLength)
        {
            t.stepIndex = (uint16_t) ((t.stepIndex + 1) % 8);
            t.stepTimer = 0;
            t.stepOffset = 0;
        }
    }
}

// Runs one frame of the mode, band by band: knob zone, mix and pattern targets, onset, start
// requests, recording, grid, then audio. It reads cpy.band, det.rect and det.reference as this
// frame's data, so the 3-band copy and the detector must run before it. The requests raised by the
// knob are served further down, in the same call if a recent onset exists.
void IsolateSection::isofx_roll_trans(PluginDSP& dsp, const float* /*left*/, const float* /*right*/)
{
    if (restart)
        transRollStart(dsp);
    TransRollState& m = tr;
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    // More than 1/32 beat since the last tick: an onset belongs to the next grid point.
    const bool lateOnset = (float) m.latchedBeat * 48.0f * 0.03125f < (float) gridCounter;
    uint8_t* mem = dsp.memory();
    // The gate works with the beat length of this frame; the onset alignment above with the last.
    const uint16_t beatNow = dsp.cmd.isoBeatLength;

    for (int b = 0; b < kBands; ++b)
    {
        TransRollBand& t = m.band[b];
        int16_t& s = band[b].smoothKnob;
        const uint16_t minS = sel2(minSel(b));
        const uint16_t maxS = sel2(maxSel(b));
        const uint16_t* repeat = isotab::gus_iso_roll_grid_pass_init_cnt[maxS][b];

        // Knob zones: trans 0..118, neutral 119..136, roll 137..255.
        band[b].stepKnob(knobs[b]);
        // s refers to smoothKnob, so it already holds the value after stepKnob. Only leaving 0
        // raises a request; turning the knob further within the zone does not restart the pattern
        // or the recording.
        if (s < 120)
        {
            const int16_t before = t.t;
            t.t = (int16_t) (119 - s);
            t.r = 0;
            if (before == 0 && s != 119)
                t.transRequest = 1;
        }
        else if (s <= 135)
        {
            t.t = t.r = 0;
        }
        else
        {
            const int16_t before = t.r;
            t.r = (int16_t) (s - 136);
            t.t = 0;
            if (before == 0 && t.r != 0)
                t.rollRequest = 1;
        }

        // Roll mix: a voice comes in only once it has repeated.
        {
            const int r = t.r;
            float level[3] = { 0.0f, 0.0f, 0.0f };
            float dry = 1.0f;
            if (r >= 11 && r <= 50 && t.voice[0].triggered != 0.0f)
            {
                // The voice rises before the dry band falls. At r = 20 the voice is at 0.5 with
                // the dry band at 1; at r = 25 they are at 0.75 and 0.5; at r = 30 at 1 and 0.
                level[0] = r <= 30 ? 0.05f * (float) r - 0.5f : 1.0f;
                dry = r <= 20 ? 1.0f : r <= 30 ? 3.0f - 0.1f * (float) r : 0.0f;
            }
            else if (r >= 51 && r <= 100 && t.voice[1].triggered != 0.0f)
            {
                level[1] = 1.0f;
                dry = 0.0f;
            }
            else if (r >= 101 && t.voice[2].triggered != 0.0f)
            {
                level[2] = 1.0f;
                dry = 0.0f;
            }
            for (int v = 0; v < 3; ++v)
                t.voice[v].levelTarget = level[v];
            t.dryTarget = dry;
        }

        // Trans pattern and depth.
        const int tv = t.t;
        if (minS == 2)
        {
            // This variant chops with the step pattern alone; depth 1 holds the gate open. Each
            // knob range fades out half of the remaining steps: every second step by 50, steps 2
            // and 6 by 90, step 4 by 110. Beyond that only step 0 sounds. At 30 the odd steps are
            // at 0.5.
            t.depthTarget = 1.0f;
            float p[8] = { 1, 0, 0, 0, 0, 0, 0, 0 };
            if (tv <= 10)
            {
                std::fill(std::begin(p), std::end(p), 1.0f);
                t.gatePos = 0;
            }
            else if (tv <= 50)
            {
                const float u = 1.25f - 0.025f * (float) tv;
                const float q[8] = { 1, u, 1, u, 1, u, 1, u };
                std::copy(std::begin(q), std::end(q), p);
            }
            else if (tv <= 90)
            {
                const float v = 2.25f - 0.025f * (float) tv;
                const float q[8] = { 1, 0, v, 0, 1, 0, v, 0 };
                std::copy(std::begin(q), std::end(q), p);
            }
            else if (tv <= 110)
            {
                p[4] = 5.5f - 0.05f * (float) tv;
            }
            std::copy(std::begin(p), std::end(p), t.pattern);
        }
        else
        {
            std::fill(std::begin(t.pattern), std::end(t.pattern), 1.0f);
            if (tv <= 10)
            {
                t.depthTarget = 1.0f;
                t.gatePos = 0;
            }
            else if (tv <= 60)
            {
                // The ranges meet at 0.25 for 60 and 0.125 for 100, the depths at which transGate
                // changes its period. At the end of the knob, 119, about 0.025 is left.
                t.depthTarget = 0.625f - 0.00625f * (float) tv;
            }
            else if (tv <= 100)
            {
                t.depthTarget = 0.4375f - 0.003125f * (float) tv;
            }
            else
            {
                t.depthTarget = 0.65f - 0.00525f * (float) tv;
            }
        }

        // Onsets: the band's peak against its reference level from the detector.
        if (t.onsetAge < kOnsetSettled)
            t.onsetAge = (int16_t) (t.onsetAge + 32);
        FadeRamp& ref = band[b].reference;
        ref.retarget(det.reference[b]);
        const float G = b == Low ? 0.7f : 0.5625f;
        {
            const float* rect = det.rect[b];
            float cur = ref.gain;
            float peak = t.peak;
            for (int i = 0; i < kDspFrame; ++i)
            {
                cur += ref.step;
                // The peak jumps up at once and decays slowly. An onset needs the peak above the
                // reference times G, and at least 960 samples since the last one, so one hit does
                // not trigger repeatedly.
                peak = rect[i] > peak ? rect[i] : peak * kPeakDecay;
                if (cur * G < peak && t.onsetAge > 959)
                    t.onsetAge = 0;
            }
            ref.gain = cur;
            ref.endFrame();
            // Clearing a tiny peak keeps the decay from running on into denormal numbers during
            // silence.
            t.peak = peak < 1e-10f ? 0.0f : peak;
        }
        const bool recentOnset = t.onsetAge < 961;

        // Roll start: recording from the onset, aligned to the grid.
        if (t.rollRequest)
        {
            // Without a recent onset the request stays up and this repeats each frame: nothing is
            // recorded, the voices are muted at once and the dry band is heard. It must come after
            // the roll mix above, whose targets it replaces.
            t.recording = 0;
            t.dryTarget = 1.0f;
            for (RollVoice& rv : t.voice)
            {
                rv.triggered = 0.0f;
                rv.fade = rv.fadeStep = 0.0f;
                rv.levelTarget = 0.0f;
            }
            if (recentOnset)
            {
                t.recording = 1;
                if (lateOnset)
                {
                    t.tick = 0;
                    // A late onset counts from the coming tick, so one extra count makes up for
                    // the tick that has yet to pass.
                    for (int v = 0; v < 3; ++v) t.voice[v].countdown = (uint16_t) (repeat[v] + 1);
                }
                else
                {
                    t.tick = 1;
                    for (int v = 0; v < 3; ++v) t.voice[v].countdown = repeat[v];
                    t.onsetAge = (int16_t) std::min<int32_t>(t.onsetAge, gridCounter);
                }
                // The copy has already written this frame, so 32 pairs back is its start, and the
                // onset's age reaches further back. An age of 64 gives 96 pairs or 768 bytes,
                // three frames. If that lies before the line's start, the position wraps to its
                // end.
                const uint32_t back = 8u * (uint32_t) (32 + std::max<int16_t>(t.onsetAge, 0));
                const uint32_t into = cpy.writePos[b] - cpy.start[b];
                t.readPos = into >= back ? cpy.writePos[b] - back : cpy.writePos[b] + tvqmem::kIsolateLineBytes - back;
                t.writePos = t.lineStart;
                for (RollVoice& rv : t.voice)
                {
                    rv.pos = t.lineStart;
                    rv.playing = 0;
                    rv.fadeStep = kFadeStep;
                    rv.fade = 0.0f;
                }
                t.rollRequest = 0;
            }
        }

        // Trans start: the step pattern and the gate restart at the onset.
        if (t.transRequest)
        {
            t.stepOffset = 0;
            t.stepIndex = 0;
            t.gatePos = 0;
            if (recentOnset)
            {
                t.maskStep = 0.0f;
                t.maskCounter = 0;
                t.stepTimer = 0;
                t.quarter = 0;
                t.tick = lateOnset ? -1 : 0;
                // This changes only the length of the first step: an onset after the tick shortens
                // it by its age, one ahead of the next tick lengthens it. The later steps then
                // fall on the grid. transGate clears the offset when the step ends.
                t.stepOffset = lateOnset ? -t.onsetAge : t.onsetAge;
                t.transRequest = 0;
            }
            else
            {
                // Ungated until a transient comes.
                t.pattern[t.stepIndex] = 1.0f;
                // The pattern was rebuilt earlier in this frame, so the step has to be opened
                // again here, together with the gate flag.
                m.g_trans_mask_add_flg_mrk[b] = 1;
            }
        }

        // Recording: one frame of the band's copy line into the roll line.
        if (t.recording)
        {
            // Only the source can cross a line end, and is then copied in two parts. The roll line
            // is filled in whole frames from its start. This must precede rollVoices, because a
            // voice that has just started reads the frame written here.
            const uint32_t first = std::min(kFrameBytes, cpy.end[b] - t.readPos);
            dsp.qdma_copy(mem + t.readPos, mem + t.writePos, first);
            if (first < kFrameBytes)
                dsp.qdma_copy(mem + cpy.start[b], mem + t.writePos + first, kFrameBytes - first);
            t.readPos += kFrameBytes;
            if (t.readPos >= cpy.end[b])
                t.readPos -= tvqmem::kIsolateLineBytes;
            t.writePos += kFrameBytes;
            if (t.writePos >= t.lineEnd)
                t.recording = 0;
        }

        t.restartMark = t.lineEnd - kMarkBytes;
        t.settleMark = t.lineStart + kMarkBytes;

        // Grid: the 1/16-beat ticks count the voices down and the quarter beats on.
        if (gridCounter == 0)
        {
            ++t.tick;
            for (int v = 0; v < 3; ++v)
            {
                RollVoice& rv = t.voice[v];
                if (rv.countdown != 0 && --rv.countdown == 0)
                {
                    rv.playing = 1;
                    // Reloading from the row selected now means that a new selection takes effect
                    // after the current repeat.
                    rv.countdown = repeat[v];
                }
            }
            if (t.tick > 3)
            {
                t.tick = 0;
                ++t.quarter;
                if (minS == 2)
                {
                    // Sixteen quarter beats are four beats, exactly the eight half-beat steps.
                    // Restarting here removes any drift between the sample counters and the grid.
                    if (t.quarter == 16)
                    {
                        t.stepIndex = 0;
                        t.stepTimer = 0;
                        t.gatePos = 0;
                    }
                }
                else if (t.quarter % 4 == 0)
                {
                    t.gatePos = 0;
                }
                if (t.quarter > 15)
                {
                    t.quarter = 0;
                    t.stepIndex = 0;
                    t.stepTimer = 0;
                }
            }
        }

        // Voices, then the dry band, then the gate over both.
        t.out = IsoFrame {};
        rollVoices(dsp, b);
        t.dry.retarget(t.dryTarget);
        const IsoFrame& in = cpy.band[b];
        for (int i = 0; i < kDspFrame; ++i)
        {
            t.dry.gain += t.dry.step;
            t.out.L[i] += in.L[i] * t.dry.gain;
            t.out.R[i] += in.R[i] * t.dry.gain;
        }
        t.dry.endFrame();
        transGate(b, beatNow);
    }

    m.latchedBeat = beatNow;
    for (int i = 0; i < kDspFrame; ++i)
    {
        dsp.isoWetFrame.L[i] = m.band[Hi].out.L[i] + m.band[Mid].out.L[i] + m.band[Low].out.L[i];
        dsp.isoWetFrame.R[i] = m.band[Hi].out.R[i] + m.band[Mid].out.R[i] + m.band[Low].out.R[i];
    }
}
