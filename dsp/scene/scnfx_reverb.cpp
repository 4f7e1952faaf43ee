// ReverbUp and ReverbDown: five cross-coupled comb pairs followed by two all-pass stages
// per channel. The main knob sets the room (ReverbUp shortens the combs as it rises,
// ReverbDown lengthens them) and fades the reverb in over its lowest quarter;
// Sub1Volume sets the reverb time and Sub2Volume sweeps the output filter. ReverbUp
// keeps the dry signal at full level, ReverbDown fades it out over the knob's upper half.
#include "dsp/PluginDSP.h"
#include "dsp/kernels/SharedInputCascades.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
// Signed, so that readLine can wrap positions before the start of a line.
constexpr int64_t kLineFloats = tvqmem::kReverbLineBytes / 4;
// Line numbers of the network: left combs 1 to 5, left all-passes 6 and 7, right combs 9 to 13,
// right all-passes 14 and 15.
constexpr int kLeftComb = 1, kLeftAllPass = 6, kRightComb = 9, kRightAllPass = 14;
constexpr uint32_t kPrimeSamples = 12384;     // 258 ms of input fill the combs first
constexpr float kQuietTime = 384000.0f;       // the time limit while the knob is at 0..3

float knobX(int k) { return (k > 3) ? (float) (k - 3) / 252.0f : 0.0f; }

// Room size from 1 to 100, falling with the knob for ReverbUp and rising for ReverbDown. Both
// directions meet at knob 129: 126/252 x 99 + 1 = 50.5.
float roomSize(bool up, int k)
{
    if (up)
        return (k <= 3) ? 100.0f : (float) (255 - k) * 0.003968254f * 99.0f + 1.0f;
    return (k <= 3) ? 1.0f : (float) (k - 3) * 0.003968254f * 99.0f + 1.0f;
}

// Factor applied to all comb lengths. For ReverbUp, size 100 gives g = -1 and a factor of 1.8 (law
// 1) or 3.3; size 1 gives g = 0 and 0.6 or 0.3. For ReverbDown the factor runs from about 0.78 to
// 1.5 with law 1 and from 0.38 to 2.08 otherwise.
float roomScale(bool up, int law, float S)
{
    if (up)
    {
        const float g = (100.0f - S) * 0.01010101f - 1.0f;
        if (law == 1)
            return 1.2f * g * g + 0.6f;
        const float g2 = g * g;
        return 3.0f * g2 * g2 + 0.3f;
    }
    const float a = (law == 1) ? 0.013f * S + 1.0f : 0.02306f * S + 1.01f;
    return 0.171f * a * a + ((law == 1) ? 0.6f : 0.2f);
}

// Reverb time in samples.
float reverbTime(int s, int law)
{
    if (s <= 3)
        return 48000.0f;
    // At s = 129, y is 0.5: law 1 gives 5 s, while the other laws add only an eighth of their
    // table value to the basic second. The cube leaves the long times to the top of the knob.
    const float y = (float) (s - 3) / 252.0f;
    if (law == 1)
        return (y * 8.0f + 1.0f) * 48000.0f;
    return (y * y * y * g_cstm_scnfx_rvb_time_tbl[law] + 1.0f) * 48000.0f;
}

// A round trip of a comb pair decays by 60 dB in the reverb time.
float combGain(float length, float invT) { return std::pow(10.0f, -3.0f * length * invT); }

float cube(float v) { return v * v * v; }

// Output level target from the room knob k and the time knob s.
float outputLevel(bool up, int roomLaw, int timeLaw, int k, int s)
{
    if (timeLaw == 1)
        return 0.7f;
    // p runs from 0 to 1 over knob 200 to 255, while m and h reach 1 at 183 and 200. The fall
    // values run from 0 to 1 up to s = 255 and are negative below their starting points, so each
    // result that uses one is chosen only from that point on.
    const float p = (k >= 200) ? (float) (k - 200) * 0.018181818f : 0.0f;
    const float m = (k >= 183) ? 1.0f : (float) k * 0.0054644807f;
    const float h = (k >= 200) ? 1.0f : 0.005f * (float) k;
    const float fall127 = (float) (s - 127) / 128.0f;
    const float fall100 = (float) (s - 100) * 0.006451613f;
    const float fall110 = (float) (s - 110) * 0.0068965517f;
    if (up)
    {
        if (timeLaw == 0 && roomLaw == 0)
        {
            // e lowers the level as the reverb time grows, from 1 at s = 127 to 0.65 at 255. The
            // room knob gives a little back through m: with both knobs at 255 the result is (0.043
            // + 0.65) x 0.596, about 0.41.
            const float e = (s <= 126) ? 1.0f : 0.35f * (1.0f - fall127) * (1.0f - fall127) + 0.65f;
            return (m * m * cube(1.0f - e) + e) * ((k <= 199) ? 0.7f : 0.7f - 0.1043379f * p);
        }
        if (timeLaw == 0)
            return (s <= 126) ? 0.7f : 0.7f * (1.0f - 0.3f * fall127);
        if (roomLaw == 0)
        {
            const float e = (s <= 99) ? 1.0f : 0.45f * (1.0f - fall100) * (1.0f - fall100) + 0.55f;
            const float v = (e >= 0.9999999f) ? 1.0f : 0.6f * e + 0.4f * cube(h) * e;
            return v * ((k <= 199) ? 0.8f : 0.8f - 0.1f * p);
        }
        return (s <= 126) ? 0.61352944f : 0.61352944f * (1.0f - 0.3f * fall127);
    }
    if (timeLaw == 0 && roomLaw == 0)
    {
        // ReverbDown falls further, to e = 0.3 at s = 255. The seventh power of d then adds 0.08
        // once the knob has reached 183, for a level of about 0.27.
        const float e = (s <= 99) ? 1.0f : 0.7f * (1.0f - fall100) * (1.0f - fall100) + 0.3f;
        const float d = 1.0f - e, d2 = d * d;
        return 0.7f * (m * m * d2 * d2 * d2 * d + e);
    }
    if (timeLaw == 0)
        return (s <= 109) ? 0.7f : 0.7f * (0.6451867f * cube(1.0f - fall110) + 0.3548133f);
    if (roomLaw == 0)
    {
        const float e = (s <= 99) ? 1.0f : 0.6451866f * cube(1.0f - fall100) + 0.3548134f;
        return (e >= 0.9999999f) ? 0.7f : 0.7f * (0.7f * e + 0.3f * cube(h) * e);
    }
    const float f = 1.0f - fall110;
    return (s <= 109) ? 0.5f : 0.5f * (0.6451867f * f * f * f * f + 0.3548133f);
}

// Only prepares a straight glide; current is advanced by whoever uses the value. perSample is one
// over the glide's length in samples, and the caller's countdown has to cover the same time.
void glideTo(SceneGlide& g, float target, float perSample)
{
    g.target = target;
    g.step = (target - g.current) * perSample;
}

float* lineAt(PluginDSP& dsp, int line)
{
    return dsp.memf(tvqmem::kReverbLines + (uint32_t) line * tvqmem::kReverbLineBytes);
}
} // namespace

// Reads one frame from a delay line, length samples behind the write position. length is a
// reference: a gliding length is moved on by a whole frame here, so each line may be read only
// once per frame.
void SceneReverb::readLine(PluginDSP& dsp, int line, uint32_t writeOffset, float& length, float step,
                           short tap, float* out)
{
    const float* window = dsp.pv.revbTap[tap];
    auto fetch = [&](int from) {
        // The second modulo turns a negative remainder into a valid index: write index 0 and from
        // = -100 give kLineFloats - 100.
        const int64_t start = (((int64_t) (writeOffset / 4) + from) % kLineFloats + kLineFloats) % kLineFloats;
        dsp.pv.revb_sd_read(dsp, lineAt(dsp, line) + start, tap);
        dsp.qdma_chk();
    };
    if (step == 0.0f)
    {
        // A length at rest: the frame reads 32 consecutive samples.
        fetch(-(int) length);
        std::copy(window, window + kFrame, out);
        return;
    }
    // Read positions relative to the slot of sample 0; the window starts at the earliest.
    // The fastest glide spans well under its 64 floats (the clamp only keeps a read
    // inside it).
    int rel[kFrame];
    // The earliest read is not always that of sample 0. From length 1000, a step of +2 moves the
    // reads from -1000 back to -1031, while a step of -0.5 moves them forward to -953. Positions
    // are whole samples, without interpolation.
    int lo = std::numeric_limits<int>::max();
    for (int i = 0; i < kFrame; ++i)
    {
        rel[i] = i - (int) (length + (float) i * step);
        lo = std::min(lo, rel[i]);
    }
    // This must follow the loop above, which computes its positions from the length at the start
    // of the frame.
    length += (float) kFrame * step;
    fetch(lo);
    for (int i = 0; i < kFrame; ++i)
        out[i] = window[std::clamp(rel[i] - lo, 0, PitchVoices::kReverbTapFloats - 1)];
}

void SceneReverb::writeLine(PluginDSP& dsp, int line, uint32_t writeOffset, const float* in)
{
    dsp.qdma_copy(in, lineAt(dsp, line) + writeOffset / 4, kFrame * sizeof(float));
}

// Puts the room, the time and the level straight at their values for the present knobs, so the
// effect starts without a glide. The contents of the delay lines are left alone; the priming phase
// in scnfx_reverb writes them before the network runs.
void SceneSection::reverbStart(PluginDSP& dsp)
{
    SceneReverb& r = rvb;
    const bool up = running == kReverbUp;
    const int k = dsp.cmd.sceneVolume;
    r.roomLaw = column(kCenter, 1);
    r.timeLaw = column(kTime1, 2);
    r.filterType = column(kFilterType, 2);
    r.fade.start(dsp.fadeUpStep);
    r.filterFade.start(dsp.fadeUpStep);

    r.roomKnob = r.nextRoomKnob = r.slewedMain = k;
    r.wet = r.wetTarget = std::min(1.0f, 4.0f * knobX(k));
    r.gate = 0.0f;
    r.primed = false;
    r.primeCount = 0;
    r.timeKnob = dsp.cmd.sub1;
    r.slewedSub2 = dsp.cmd.sub2;
    std::fill(std::begin(r.inState), std::end(r.inState), 0.0f);
    std::fill(std::begin(r.lowState), std::end(r.lowState), 0.0f);
    std::fill(std::begin(r.highState), std::end(r.highState), 0.0f);
    for (auto& s : r.dcState) s[0] = s[1] = 0.0f;
    for (auto& s : r.outState) std::fill(std::begin(s), std::end(s), 0.0f);
    // The comb gains below depend on invT, so it has to be set first.
    r.invT = 1.0f / reverbTime(r.timeKnob, r.timeLaw);

    const float Q = roomScale(up, r.roomLaw, roomSize(up, k));
    for (int j = 0; j < SceneReverb::kPairs; ++j)
    {
        r.lenL[j].set(kReverbCombLeft[j] * Q);
        r.lenR[j].set(kReverbCombRight[j] * Q);
        // Each gain follows from its own length: 4800 samples at a reverb time of 48000 give 10 to
        // the power -0.3, about 0.5.
        r.gainL[j].set(combGain(r.lenL[j].current, r.invT));
        r.gainR[j].set(combGain(r.lenR[j].current, r.invT));
    }
    r.glideCountdown = 0;
    // The rate counts the frames of one room glide. It moves by one per glide towards a goal of 10
    // to 14, so the first knob steps after a start are slow: 59 frames, then 58 and so on.
    r.glideRate = r.glideGoal = 60;

    for (auto& w : dsp.pv.revbTap) std::fill(std::begin(w), std::end(w), 0.0f);
    r.writeOffset = 0;
    r.level = r.levelTarget = outputLevel(up, r.roomLaw, r.timeLaw, k, r.timeKnob);
    r.levelStep = 0.0f;
    r.levelCountdown = 0;

    startRequest = false;
    changeNotice = true;
}

// Runs one frame of the primed reverb from r.inL and r.inR into sceneWetFrame. The caller must
// already have advanced writeOffset, set the glide steps and filled outRow.
void SceneSection::reverbNetwork(PluginDSP& dsp)
{
    SceneReverb& r = rvb;
    const bool up = running == kReverbUp;
    const float* dc = tables().reverbDcBlocker;
    float* wetL = dsp.sceneWetFrame.L;
    float* wetR = dsp.sceneWetFrame.R;

    // Every comb pair is read first, then ReverbUp's DC blockers of all pairs run
    // together, then the pairs are written back: each pair has lines of its own, so the
    // order across pairs changes nothing.
    float gA[SceneReverb::kPairs][kFrame], gB[SceneReverb::kPairs][kFrame];
    for (int j = 0; j < SceneReverb::kPairs; ++j)
    {
        float* a = r.readL[j];
        float* b = r.readR[j];
        // All reads come before the writes at the same offset, so a length must be at least 32
        // samples; a shorter one would reach slots that this frame has not filled yet. Taps 0 and
        // 1 can serve every pair because readLine copies the window out.
        SceneReverb::readLine(dsp, kLeftComb + j, r.writeOffset, r.lenL[j].current, r.lenL[j].step, 0, a);
        SceneReverb::readLine(dsp, kRightComb + j, r.writeOffset, r.lenR[j].current, r.lenR[j].step, 1, b);
        // The gains step once per sample.
        const SceneGlide ga = r.gainL[j], gb = r.gainR[j];
        for (int i = 0; i < kFrame; ++i)
        {
            // Counting from i + 1 makes the last sample the gain after a full frame of steps,
            // which is then stored for the next frame.
            gA[j][i] = ga.current + (float) (i + 1) * ga.step;
            gB[j][i] = gb.current + (float) (i + 1) * gb.step;
        }
        r.gainL[j].current = gA[j][kFrame - 1];
        r.gainR[j].current = gB[j][kFrame - 1];
        // The first pair assigns instead of adding, which replaces whatever the wet frame held
        // before.
        if (j == 0)
            for (int i = 0; i < kFrame; ++i)
            {
                wetL[i] = gA[j][i] * a[i];
                wetR[i] = gB[j][i] * b[i];
            }
        else
            for (int i = 0; i < kFrame; ++i)
            {
                wetL[i] += gA[j][i] * a[i];
                wetR[i] += gB[j][i] * b[i];
            }
    }
    // ReverbUp blocks DC in the feedback path; the crossed write-back feeds each
    // channel's comb with the other's.
    float blockedL[SceneReverb::kPairs][kFrame], blockedR[SceneReverb::kPairs][kFrame];
    // Only ReverbUp fills the blocked buffers. The choice of backL and backR below must test the
    // same flag, or ReverbDown would read uninitialised values.
    if (up)
    {
        FirstOrderSection blockers[SceneReverb::kPairs];
        for (int j = 0; j < SceneReverb::kPairs; ++j)
            blockers[j] = { r.readL[j], r.readR[j], blockedL[j], blockedR[j], r.dcState[j] };
        first_order_sa_sections(dc, dc + 2, blockers, SceneReverb::kPairs, kFrame);
    }
    for (int j = 0; j < SceneReverb::kPairs; ++j)
    {
        const float* backL = up ? blockedL[j] : r.readL[j];
        const float* backR = up ? blockedR[j] : r.readR[j];
        for (int i = 0; i < kFrame; ++i)
        {
            // The left comb takes the right comb's output with the right comb's gain, and the
            // reverse. A full round trip therefore passes both lengths and both gains, which
            // together give the decay set by invT.
            r.writeL[i] = r.inL[i] + gB[j][i] * backR[i];
            r.writeR[i] = r.inR[i] + gA[j][i] * backL[i];
        }
        SceneReverb::writeLine(dsp, kLeftComb + j, r.writeOffset, r.writeL);
        SceneReverb::writeLine(dsp, kRightComb + j, r.writeOffset, r.writeR);
    }

    struct Stage { int line; int length; float* wet; };
    // The order matters: both stages of a channel work in place on its wet buffer, so the second
    // takes the output of the first.
    const Stage stages[4] = {
        { kLeftAllPass, kReverbAllPassLeft[0], wetL }, { kLeftAllPass + 1, kReverbAllPassLeft[1], wetL },
        { kRightAllPass, kReverbAllPassRight[0], wetR }, { kRightAllPass + 1, kReverbAllPassRight[1], wetR },
    };
    for (int s = 0; s < 4; ++s)
    {
        const Stage& st = stages[s];
        float delayed[kFrame];
        // A local copy is needed because readLine takes the length by reference; with step 0 it
        // comes back unchanged.
        float length = (float) st.length;
        SceneReverb::readLine(dsp, st.line, r.writeOffset, length, 0.0f, (short) (2 + (s & 1)), delayed);
        for (int i = 0; i < kFrame; ++i)
        {
            const float x = st.wet[i];
            // With the same coefficient g in both lines, the stage has the response (delay - g) /
            // (1 - g x delay). It smears the sound in time but passes all frequencies at equal
            // level.
            const float y = -kReverbAllPassGain * x + delayed[i];
            r.writeL[i] = x + kReverbAllPassGain * y;
            st.wet[i] = y;
        }
        SceneReverb::writeLine(dsp, st.line, r.writeOffset, r.writeL);
    }

    // The output filter: one or two biquads in series, run sample by sample together.
    biquad2a_sa_chain_in_place(wetL, wetR, r.outRow, r.outState, r.filterType != 2 ? 2 : 1, kFrame);
}

void SceneSection::scnfx_reverb(PluginDSP& dsp, float* left, float* right)
{
    SceneReverb& r = rvb;
    const SceneTables& t = tables();
    // In this function up is the fade step and rUp the direction; in reverbNetwork and the helpers
    // up is the direction.
    const float up = dsp.fadeUpStep;
    const bool rUp = running == kReverbUp;
    const int k = dsp.cmd.sceneVolume;
    const int sub1 = dsp.cmd.sub1;
    const int sub2 = dsp.cmd.sub2;

    if (startRequest)
        reverbStart(dsp);
    if (changeNotice)
    {
        dryA.counter = 0;
        dryRetarget = true;
        changeNotice = false;
    }

    // 1. The room and time laws restart the effect, the filter type only the filter.
    if (column(kCenter, 1) != r.roomLaw || column(kTime1, 2) != r.timeLaw)
        r.fade.step = -up;
    // A filter change has a fade of its own, so the combs and their tail keep running while the
    // output dips.
    if (column(kFilterType, 2) != r.filterType)
        r.filterFade.step = -up;

    // 2. - 4. Reverb time, the slewed knob, the wet amount.
    float T = reverbTime(r.timeKnob, r.timeLaw);
    if (r.slewedMain < k) ++r.slewedMain;
    else if (r.slewedMain > k) --r.slewedMain;
    // Uses the room the glides have reached, not the knob itself, so the input gain changes in
    // step with the comb lengths.
    float inputRoom = roomSize(rUp, r.roomKnob);
    if (! rUp)
        inputRoom = std::min(inputRoom, 55.0f);
    const float x = knobX(r.slewedMain);
    if (r.slewedMain <= 3)
    {
        // No new input, and an existing tail dies away within 8 s.
        T = std::min(T, kQuietTime);
        r.wetTarget = 0.0f;
    }
    else
        r.wetTarget = std::min(1.0f, 4.0f * x);
    r.invT = 1.0f / T;
    const float wetStepNow = (r.wetTarget - r.wet) * dsp.frameStep;

    // 5. Dry gain.
    const float dryTarget = (tailState == 2 || rUp || x <= 0.5f) ? 1.0f : 2.0f - 2.0f * x;
    dryTowards(dsp, dryTarget);

    // 6. - 9. Gated input through the input filters.
    float gateSeq[kFrame];
    gateSequence(dsp, r.gate, gateSeq);
    r.gate = gateSeq[kFrame - 1];
    float inGain = 0.189f;
    if (! rUp)
    {
        const float d = inputRoom - 55.0f;
        // The gain is 0.2 from room size 55 upwards and drops with the square of the distance
        // below it. At size 1 it would be only 0.007; the extra term below 17 adds 0.046 and
        // brings it to about 0.053.
        inGain = 0.2f - 0.2f * 0.0003305785f * d * d;
        if (inputRoom < 17.0f)
        {
            const float e = (inputRoom - 17.0f) * 0.1f;
            inGain += 0.018f * e * e;
        }
    }
    float w = r.wet;
    for (int i = 0; i < kFrame; ++i)
    {
        w += wetStepNow;
        // The wet amount scales the input and not the output, so turning the knob down stops new
        // sound while the existing tail rings on.
        r.inL[i] = inGain * left[i] * gateSeq[i] * w;
        r.inR[i] = inGain * right[i] * gateSeq[i] * w;
    }
    r.wet = r.wetTarget;
    if (rUp)
    {
        // With room law 1 the input filter stops following the knob at row 197.
        const int rowIn = (r.slewedMain > 197 && r.roomLaw == 1) ? 197 : r.slewedMain;
        const float* inRow = t.scene_rvb_bpf_in_t[rowIn];
        PluginDSP::DSPF_sp_biquad2a_sa(r.inL, inRow, inRow + 3, r.inL, r.inR, nullptr, nullptr, r.inR, r.inState, kFrame);
        const float x2 = x * x;
        // The fourth power keeps the boost small until late in the travel: 1.05 at x = 0.5 and 1.8
        // at the top.
        const float boost = 1.0f + 0.8f * x2 * x2;
        for (int i = 0; i < kFrame; ++i)
        {
            r.inL[i] *= boost;
            r.inR[i] *= boost;
        }
    }
    else
    {
        PluginDSP::DSPF_sp_1st_order_sa(r.inL, kReverbDownInputLowPass, kReverbDownInputLowPass + 2, r.inL, r.inR,
                                        nullptr, nullptr, r.inR, r.lowState, kFrame);
        PluginDSP::DSPF_sp_1st_order_sa(r.inL, t.reverbDownInputHighPass, t.reverbDownInputHighPass + 2, r.inL,
                                        r.inR, nullptr, nullptr, r.inR, r.highState, kFrame);
    }

    // 10. Glides: the room follows the knob one step at a time, else the time follows Sub1.
    if (r.glideCountdown == 0)
    {
        // A moving main knob has priority: Sub1 changes wait until the room has arrived, because
        // both use the same gain glides and the same countdown.
        if (k != r.roomKnob)
        {
            const int d = std::abs(k - r.roomKnob);
            r.nextRoomKnob = r.roomKnob + ((k > r.roomKnob) ? 1 : -1);
            // The last steps slow down: a distance of 5 or more asks for 10 frames per step, a
            // distance of 1 for 14.
            r.glideGoal = (uint16_t) ((d <= 5) ? 15 - d : 10);
            if (r.glideRate < r.glideGoal) ++r.glideRate;
            else if (r.glideRate > r.glideGoal) --r.glideRate;
            r.glideCountdown = r.glideRate;
            const float Q = roomScale(rUp, r.roomLaw, roomSize(rUp, r.nextRoomKnob));
            // The countdown falls once per frame of 32 samples, so the glide covers its whole
            // distance just as the countdown ends.
            const float perSample = 1.0f / (32.0f * (float) r.glideRate);
            for (int j = 0; j < SceneReverb::kPairs; ++j)
            {
                glideTo(r.lenL[j], kReverbCombLeft[j] * Q, perSample);
                glideTo(r.lenR[j], kReverbCombRight[j] * Q, perSample);
                // The gain is aimed at the target length set just above, so length and decay match
                // again when the glide ends.
                glideTo(r.gainL[j], combGain(r.lenL[j].target, r.invT), perSample);
                glideTo(r.gainR[j], combGain(r.lenR[j].target, r.invT), perSample);
            }
            r.levelCountdown = 5;
        }
        else if (sub1 != r.timeKnob)
        {
            const bool down = sub1 < r.timeKnob;
            r.timeKnob += down ? -1 : 1;
            // The level follows a time change slowly, over 2000 frames (1.33 s) when it gets
            // shorter and over 1500 (1 s) or 2600 (1.73 s) when longer. Each further step of Sub1
            // starts the count again.
            r.levelCountdown = down ? 2000 : (rUp ? 1500 : 2600);
            float T2 = reverbTime(r.timeKnob, r.timeLaw);
            if (r.slewedMain <= 3)
                T2 = std::min(T2, kQuietTime);
            r.invT = 1.0f / T2;
            r.glideCountdown = 5;
            for (int j = 0; j < SceneReverb::kPairs; ++j)
            {
                glideTo(r.gainL[j], combGain(r.lenL[j].target, r.invT), up);
                glideTo(r.gainR[j], combGain(r.lenR[j].target, r.invT), up);
            }
        }
        if (r.levelCountdown != 0)
        {
            // The target is recomputed while the level is still moving, and the remaining distance
            // is spread over the remaining frames, so a new target bends the ramp without a jump.
            r.levelTarget = outputLevel(rUp, r.roomLaw, r.timeLaw, r.nextRoomKnob, r.timeKnob);
            r.levelStep = (r.levelTarget - r.level) / (32.0f * (float) r.levelCountdown);
        }
    }

    // 11., 12. Write offset and the output filter rows.
    r.writeOffset = (r.writeOffset + 128) % tvqmem::kReverbLineBytes;
    if (r.slewedSub2 < sub2) ++r.slewedSub2;
    else if (r.slewedSub2 > sub2) --r.slewedSub2;
    r.slewedSub2 = std::clamp(r.slewedSub2, 0, 255);
    const int n = r.slewedSub2;
    // Type 0 sweeps the high-pass against a fixed low-pass row, type 1 the reverse. Type 2 sweeps
    // a band-pass alone; its second row is copied but the network then runs only one biquad.
    const float* row1 = (r.filterType == 0) ? t.scene_rvb_lpf_t[0]
                      : (r.filterType == 1) ? t.scene_rvb_lpf_t[n] : t.scene_rvb_bpf_t[n];
    const float* row2 = (r.filterType == 0) ? t.scene_rvb_hpf_t[n] : t.scene_rvb_hpf_t[0];
    std::copy(row1, row1 + 5, r.outRow[0]);
    std::copy(row2, row2 + 5, r.outRow[1]);
    // Make-up gain for the output filter, from 1 at n = 0 to 1.5 at 255.
    const float c = 1.0f + 0.003921568f * 0.5f * (float) n;

    // 13., 14. Priming fills the combs with the input; then the network runs.
    if (! r.primed)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            r.inL[i] *= gateSeq[i];
            r.inR[i] *= gateSeq[i];
        }
        const float zeros[kFrame] = {};
        for (int j = 0; j < SceneReverb::kPairs; ++j)
        {
            SceneReverb::writeLine(dsp, kLeftComb + j, r.writeOffset, r.inL);
            SceneReverb::writeLine(dsp, kRightComb + j, r.writeOffset, r.inR);
            // The glides must advance here as they do in the network, because the countdown runs
            // during priming too.
            for (SceneGlide* g : { &r.lenL[j], &r.lenR[j], &r.gainL[j], &r.gainR[j] })
                g->current += (float) kFrame * g->step;
        }
        for (int line : { kLeftAllPass, kLeftAllPass + 1, kRightAllPass, kRightAllPass + 1 })
            SceneReverb::writeLine(dsp, line, r.writeOffset, zeros);
        std::fill(dsp.sceneWetFrame.L, dsp.sceneWetFrame.L + kFrame, 0.0f);
        std::fill(dsp.sceneWetFrame.R, dsp.sceneWetFrame.R + kFrame, 0.0f);
        r.primeCount += kFrame;
        // 387 frames are exactly 12384 samples and do not exceed the limit, so priming ends with
        // frame 388 and the network first runs in the one after.
        if (r.primeCount > kPrimeSamples)
            r.primed = true;
    }
    else
        reverbNetwork(dsp);

    // 15. End of a glide.
    if (r.glideCountdown != 0 && --r.glideCountdown == 0)
    {
        // Putting every glide on its target removes the rounding left by the repeated steps.
        for (int j = 0; j < SceneReverb::kPairs; ++j)
            for (SceneGlide* g : { &r.lenL[j], &r.lenR[j], &r.gainL[j], &r.gainR[j] })
                g->set(g->target);
        // After a glide of the time alone, nextRoomKnob still equals roomKnob and this changes
        // nothing.
        r.roomKnob = r.nextRoomKnob;
    }

    // 16. Output.
    float fadeSeq[kFrame], filterSeq[kFrame];
    r.fade.sequence(fadeSeq);
    r.filterFade.sequence(filterSeq);
    float level = r.level;
    for (int i = 0; i < kFrame; ++i)
    {
        level += r.levelStep;
        const float g = c * fadeSeq[i] * filterSeq[i] * level;
        dsp.sceneWetFrame.L[i] *= g;
        dsp.sceneWetFrame.R[i] *= g;
    }
    r.level = level;

    // 17. End of frame.
    if (r.levelCountdown != 0 && --r.levelCountdown == 0)
    {
        r.level = r.levelTarget;
        r.levelStep = 0.0f;
    }
    // The restart happens at the top of the next frame, where reverbStart reads the new laws.
    if (r.fade.endFrame(fadeSeq[kFrame - 1], up))
        startRequest = true;
    if (r.filterFade.endFrame(filterSeq[kFrame - 1], up))
    {
        // The new output filter starts from rest and fades in; the tail goes on.
        r.filterFade.start(up);
        // The type is read only now, at the silent point, so a change made during the fade is
        // still picked up.
        r.filterType = column(kFilterType, 2);
        for (auto& s : r.outState) std::fill(std::begin(s), std::end(s), 0.0f);
    }
}
