// SpiralUp and SpiralDown: one feedback delay, the spiral loop, whose delay glides to
// the main knob's setting, so that what circulates is pitched up while the delay
// shortens (SpiralUp) and down while it lengthens (SpiralDown), again on every pass.
// The loop gain may exceed 1: the loop is hard-limited to a level that follows the
// input's average, so it builds into a sustained sound without running away. The loop
// output then passes the pitch voice (Sub2Volume shifts it) and the four-line echo
// (Sub1Volume picks its taps). SpiralDown fades the dry signal out over the knob's
// upper half.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
constexpr uint32_t kRingBytes = tvqmem::kSpiralRingEnd - tvqmem::kSpiralRing;
constexpr uint32_t kPitchRingBytes = tvqmem::kSpiralPitchRingEnd - tvqmem::kSpiralPitchRing;
constexpr uint32_t kSceneRingBytes = tvqmem::kSceneInputRingEnd - tvqmem::kSceneInputRing;
constexpr uint16_t kMinBeat = 10, kMaxBeat = 3990;
// The glide's beat (command word 5) within its range, so that a missing tempo can
// never divide by zero.
constexpr uint16_t kGlideBeatMin = 60, kGlideBeatMax = 1500;
constexpr int kMargin = 484;            // samples a ring must hold beyond the delay
constexpr float kOffsetStep = 1.0f / 480000.0f;
constexpr float kEchoMix = 0.70794576f;

float knobX(int k) { return (k > 3) ? (float) (k - 3) / 252.0f : 0.0f; }

// Delay target in whole milliseconds.
uint16_t delayTarget(bool up, int law, int k, float B)
{
    float d;
    if (up)
    {
        const float xp = (float) (255 - k) / 252.0f;
        if (law == 0)
            d = (k <= 3) ? 100.0f : 5.0f + 95.0f * xp;
        else if (law == 1)
            d = (k <= 3) ? B : B / 8.0f + (7.0f * B / 8.0f) * xp;
        else
            d = (k <= 3) ? B : 10.0f + (B - 10.0f) * xp;
    }
    else
    {
        const float x = knobX(k);
        if (law == 0)
            d = (k <= 3) ? 10.0f : 10.0f + (B - 10.0f) * x;
        else if (law == 1)
            d = (k <= 3) ? B / 4.0f : B / 8.0f + (7.0f * B / 8.0f) * x;
        else
            d = (k <= 3) ? 10.0f : 10.0f + 90.0f * x;
    }
    return (uint16_t) d;
}

float loopGain(bool up, int law, int tail, int ks)
{
    static constexpr float kScale[3][3] = {
        { 0.7f, 0.18f, 0.4f },       // SpiralUp
        { 0.4f, 0.18f, 0.7f },       // SpiralDown
        { 0.193f, 0.18f, 0.193f },   // ring-out
    };
    float m = 0.0f;
    if (ks > 3)
    {
        const float y = (float) (ks - 3) / 252.0f;
        m = (y < 0.1f) ? 10.0f * y : 1.0f;
    }
    return 0.8f + m * kScale[(tail == 2) ? 2 : up ? 0 : 1][law];
}

// Output level target: the higher the loop gain the lower, a longer delay raises it.
float outputLevel(bool up, int law, float f, double C)
{
    const float J0 = 1.0f - f * (0.32f + 0.181f * (1.0f - std::min(1.0f, (float) C / 96000.0f)));
    if (law == 1)
        return up ? J0 * 1.1220185f : J0;
    const float held = std::min(J0, 0.3f);
    if (law == 0)
        return held * 1.4125375f;
    return held * (up ? 1.650061f : 1.0411181f);
}

// Signed rate of the pitch voice from Sub2Volume.
float pitchRate(bool up, int type, int S)
{
    if (type == 1)
    {
        if (S <= 3)
            return 0.0f;
        const int n = (S - 4) / 21 + 1;   // semitones 1..12
        return up ? std::exp2((float) n / 12.0f) - 1.0f : -(1.0f - std::exp2(-(float) n / 12.0f));
    }
    if (up)
        return (S <= 129) ? (float) S * 0.0076923077f : (float) (S - 130) * 0.016f + 1.0f;
    return -(float) S * 0.003921569f;
}

bool longLead(bool up, int pitchType) { return up && pitchType == 0; }
} // namespace

void SceneSection::spiralStart(PluginDSP& dsp)
{
    SceneSpiral& p = spr;
    const bool up = running == kSpiralUp;
    const int k = dsp.cmd.sceneVolume;
    const SceneTables& t = tables();

    p.law = column(kCenter, 2);
    p.pitchType = column(kPitchType, 1);
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);
    p.fade.start(dsp.fadeUpStep);

    p.slewedMain = k;
    p.direction = up ? 1 : 0;
    p.D = delayTarget(up, p.law, k, (float) beat);
    p.wet = std::min(1.0f, 4.0f * knobX(k));

    p.writePos = 0;
    p.fillCount = 0;
    p.fill = 0.0f;
    p.gate = 1.0f;
    p.C = 48.0 * p.D;
    p.rate = p.rateStep = 0.0f;
    p.offset = 0.0f;
    p.offsetRising = true;
    for (float* s : { p.inState, p.hpState, p.lpState, p.outState })
        std::fill(s, s + 4, 0.0f);

    p.level = outputLevel(up, p.law, loopGain(up, p.law, tailState, k), p.C);
    p.levelStep = 0.0f;

    p.inAverage = 0.0f;
    p.limit = 0.0f;
    p.window = 120;
    p.quiet = 0;
    p.outAverage = 0.0f;
    p.outCount = 0;

    const int set = (! up && p.law == 2) ? 1 : 0;
    std::copy(t.spiralLoopHighPass[set], t.spiralLoopHighPass[set] + 5, p.hpRow);
    std::copy(t.spiralLoopLowPass[set], t.spiralLoopLowPass[set] + 5, p.lpRow);

    // The pitch voice starts 640 frames (1792 for the linear SpiralUp) behind the
    // pitch ring's write position.
    PitchVoice& v = dsp.pv.voice[PitchVoices::kSpiralVoice];
    p.pitchWrite = 0;
    v.ref = tvqmem::kSpiralPitchRing;
    const uint32_t lead = longLead(up, p.pitchType) ? 0x3800 : 0x1400;
    v.read = dsp.pv.wrap_position(PitchVoices::kSpiralVoice, (int64_t) tvqmem::kSpiralPitchRing - lead);
    v.cross = v.read;
    v.clearMotion();
    dsp.pv.spiralRate = 0.0f;
    p.pitchFade = longLead(up, p.pitchType) ? 117 : 48;
    p.fadeY = 1.0f;
    p.fadeZ = 0.0f;

    p.primeMix = 1.0f;
    p.primeStep = 0.0f;
    p.primeCount = 0;
    p.primed = false;

    echo4.startRequest = true;
    startRequest = false;
    changeNotice = true;
}

void SceneSection::scnfx_spiral(PluginDSP& dsp, float* left, float* right)
{
    SceneSpiral& p = spr;
    const SceneTables& t = tables();
    const float up = dsp.fadeUpStep;
    const bool sUp = running == kSpiralUp;
    const int k = dsp.cmd.sceneVolume;

    // The beat length for the rest of the frame (the echo reads it too), clamped before
    // a start takes its delay from it.
    beat = std::clamp<uint16_t>(beat, kMinBeat, kMaxBeat);
    if (startRequest)
        spiralStart(dsp);

    // 1. - 3.
    if (changeNotice)
    {
        dryA.counter = 0;
        dryRetarget = true;
        changeNotice = false;
    }
    if (column(kCenter, 2) != p.law || column(kPitchType, 1) != p.pitchType)
        p.fade.step = -up;
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);
    echoSet.feedbackIndex = 0;

    // 5. A Spiral chosen again during its ring-out restarts its limiter's level.
    if ((requested == kSpiralUp || requested == kSpiralDown) && previousRequested == kNone)
        p.limit = std::min(1.0f, 1.5f * p.outAverage);

    // 6. - 9. Knob, delay target, wet amount and dry gain.
    if (p.slewedMain < k) ++p.slewedMain;
    else if (p.slewedMain > k) --p.slewedMain;
    p.D = delayTarget(sUp, p.law, k, (float) beat);
    const float x = knobX(p.slewedMain);
    const float wetStepNow = (std::min(1.0f, 4.0f * x) - p.wet) * dsp.frameStep;
    dryTowards(dsp, (tailState == 2 || sUp || x <= 0.5f) ? 1.0f : 2.0f - 2.0f * x);

    // 10. The stretch of the spiral ring that this frame's reads fall into: from five
    // frames before the frame at delay floor(C) of sample 0.
    const int64_t whole = (int64_t) std::floor(p.C);
    int64_t from = ((int64_t) p.writePos - (8 * whole + 40)) % (int64_t) kRingBytes;
    if (from < 0)
        from += kRingBytes;
    const float* ring = dsp.memf(tvqmem::kSpiralRing);
    PitchVoices::spiral_sd_read(dsp, ring + from / 4, p.readWin, ring, ring + kRingBytes / 4, 256);
    dsp.qdma_chk();

    // 11. Input average over a quarter beat (at least 120 frames); the limit follows it up.
    float peak = 0.0f;
    for (int i = 0; i < kFrame; ++i)
        peak = std::max(peak, std::fabs((left[i] + right[i]) * 0.5f));
    p.window = std::max<uint32_t>(120, (uint32_t) (0.375f * (float) beat));
    p.inAverage = ((float) (p.window - 1) * p.inAverage + peak) / (float) p.window;
    p.limit = std::max(p.limit, p.inAverage);

    // 12. Gated input through the input low-pass.
    float gateSeq[kFrame], w[kFrame];
    gateSequence(dsp, p.gate, gateSeq);
    p.gate = gateSeq[kFrame - 1];
    for (int i = 0; i < kFrame; ++i)
    {
        w[i] = p.wet + (float) (i + 1) * wetStepNow;
        p.inL[i] = left[i] * gateSeq[i] * w[i];
        p.inR[i] = right[i] * gateSeq[i] * w[i];
    }
    PluginDSP::DSPF_sp_biquad2a_sa(p.inL, t.g_secho_fil1_t, t.g_secho_fil1_t + 3, p.inL, p.inR, nullptr, nullptr,
                                   p.inR, p.inState, kFrame);

    // 13. Glide law: the delay position moves towards 48 x D samples. A shrinking delay
    // is approached at most 0.71 samples per sample (the read at 1.71 times normal
    // speed) and a growing one at 0.8; the clamp to -2..0.8 only bounds the rate.
    {
        const float beatSamples = 48.0f * (float) std::clamp(dsp.cmd.beatLength, kGlideBeatMin, kGlideBeatMax);
        const float divisor = (p.law == 1) ? 96.0f : 48.0f;
        const int64_t d = 48 * (int64_t) p.D - whole;
        if (d > 0)
        {
            const float u = 1.0f - std::max((float) d, beatSamples) / beatSamples;
            const float target = 0.01f + (sUp ? 0.1f : 0.17001048f) * (1.0f - u * u * u);
            p.rateStep = (target - p.rate) / divisor;
        }
        else if (d < 0)
        {
            const float dp = std::max((float) d, -beatSamples);
            if (p.rate < -0.01f && dp >= -47.0f)
                p.rateStep = (-0.01f - p.rate) / std::max(-dp, 32.0f);   // final approach
            else
            {
                const float u = 1.0f + dp / beatSamples;
                const float target = -0.01f - (sUp ? 0.7019171f : 0.17001048f) * (1.0f - u * u * u);
                p.rateStep = (target - p.rate) / divisor;
            }
        }
        else if (p.rate > -0.011f && p.rate < 0.011f)
        {
            // Arrived.
            p.C = 48.0 * p.D;
            p.rate = p.rateStep = 0.0f;
        }
    }
    double Ci[kFrame];
    double C = p.C;
    for (int i = 0; i < kFrame; ++i)
    {
        p.rate = std::clamp(p.rate + p.rateStep, -2.0f, 0.8f);
        C += p.rate;
        Ci[i] = C;
    }
    p.C = C;

    // 14. Fill: the loop's own output stays out until the ring holds a whole delay.
    float fillStep = up;
    if (p.fillCount < 384u * p.D)
    {
        fillStep = ((int64_t) p.fillCount < (int64_t) std::floor(C) + kMargin) ? 0.0f : up;
        p.fillCount += kFrame;
    }

    // 15. Slow offset (a triangle of +-1 sample over 40 s) and the read positions.
    for (int i = 0; i < kFrame; ++i)
    {
        p.offset += p.offsetRising ? kOffsetStep : -kOffsetStep;
        if (p.offset > 1.0f)
        {
            p.offset = 2.0f - p.offset;
            p.offsetRising = false;
        }
        else if (p.offset < -1.0f)
        {
            p.offset = -2.0f - p.offset;
            p.offsetRising = true;
        }
        const double R = Ci[i] + (double) p.offset;
        const double n = std::floor(R);
        p.posWhole[i] = (int) n;
        p.posFrac[i] = (float) (R - n);
    }

    // 16., 17. The section input of one delay ago primes the loop until the ring holds a
    // whole delay; then the loop feeds back on itself.
    readBehind(dsp, dsp.memory() + tvqmem::kSceneInputRing, kSceneRingBytes,
               ringWrite - tvqmem::kSceneInputRing, 384u * p.D, p.sceneWin);
    if (! p.primed)
    {
        p.primeCount += kFrame;
        if (p.primeCount >= 48u * p.D + kMargin)
        {
            p.primeStep = -up;
            p.primed = true;
        }
    }

    // 18., 19. The loop frame.
    const float f = loopGain(sUp, p.law, tailState, p.slewedMain);
    for (int i = 0; i < kFrame; ++i)
    {
        if (p.fill < 1.0f)
            p.fill = std::min(1.0f, p.fill + fillStep);
        const int j = std::clamp((int) (i - p.posWhole[i] + whole + 5), 1, 127);
        const float phi = p.posFrac[i];
        const float* y0 = p.readWin + 2 * j;
        const float* y1 = p.readWin + 2 * (j - 1);
        const float readL = p.fill * ((1.0f - phi) * y0[0] + phi * y1[0]);
        const float readR = p.fill * ((1.0f - phi) * y0[1] + phi * y1[1]);
        p.primeMix += p.primeStep;
        const float a = p.primeMix;
        p.loopL[i] = (1.0f - a) * readL + a * w[i] * p.sceneWin[2 * i] + p.inL[i];
        p.loopR[i] = (1.0f - a) * readR + a * w[i] * p.sceneWin[2 * i + 1] + p.inR[i];
    }

    // 20. - 23. Ends of the ramps, the limiter, the loop filters and the ring write.
    if (std::fabs(p.primeStep) > p.primeMix)
        p.primeMix = p.primeStep = 0.0f;
    const float wetMove = std::fabs(wetStepNow);
    p.wet = w[kFrame - 1];
    if (p.wet < wetMove) p.wet = 0.0f;
    else if (p.wet > 1.0f - wetMove) p.wet = 1.0f;
    for (int i = 0; i < kFrame; ++i)
    {
        p.loopL[i] = std::clamp(p.loopL[i], -p.limit, p.limit);
        p.loopR[i] = std::clamp(p.loopR[i], -p.limit, p.limit);
    }
    PluginDSP::DSPF_sp_biquad2a_sa(p.loopL, p.hpRow, p.hpRow + 3, p.loopL, p.loopR, nullptr, nullptr, p.loopR,
                                   p.hpState, kFrame);
    PluginDSP::DSPF_sp_biquad2a_sa(p.loopL, p.lpRow, p.lpRow + 3, p.loopL, p.loopR, nullptr, nullptr, p.loopR,
                                   p.lpState, kFrame);
    float* wetL = dsp.sceneWetFrame.L;
    float* wetR = dsp.sceneWetFrame.R;
    for (int i = 0; i < kFrame; ++i)
    {
        wetL[i] = p.loopL[i];
        wetR[i] = p.loopR[i];
        p.loopL[i] *= f;
        p.loopR[i] *= f;
    }
    PluginDSP::interleave(p.loopL, p.loopR, dsp.memory() + tvqmem::kSpiralRing + p.writePos, kFrame);
    p.writePos += 256;
    if (p.writePos >= kRingBytes)
        p.writePos = 0;

    // 24., 25. Output level (time constant 2 s) after the output low-pass.
    p.levelStep = (outputLevel(sUp, p.law, f, p.C) - p.level) * 1.0416667e-5f;
    PluginDSP::DSPF_sp_biquad2a_sa(wetL, t.g_secho_fil4_t, t.g_secho_fil4_t + 3, wetL, wetR, nullptr, nullptr, wetR,
                                   p.outState, kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        p.level += p.levelStep;
        wetL[i] *= 1.3f * p.level;
        wetR[i] *= 1.3f * p.level;
    }

    // 26. Output statistics: a quiet output lowers the limit by 1 dB every 4801 samples.
    float outPeak = 0.0f;
    for (int i = 0; i < kFrame; ++i)
    {
        const float q = std::fabs((wetL[i] + wetR[i]) * 0.5f);
        p.quiet = (q < 0.001f * p.limit) ? p.quiet + 1 : 0;
        outPeak = std::max(outPeak, q);
    }
    if (p.quiet > 4800)
    {
        p.limit *= 0.8912509f;
        p.quiet = 0;
    }
    if (p.outCount + 1 <= 1499)
    {
        p.outAverage = (p.outAverage * (float) p.outCount + outPeak) / (float) (p.outCount + 1);
        ++p.outCount;
    }
    else
    {
        p.outAverage = (p.outAverage * 1499.0f + outPeak) * 0.00066666666f;
        p.outCount = 1500;
    }

    // 27. - 29. The pitch ring and the pitch voice.
    for (int i = 0; i < kFrame; ++i)
    {
        p.ringFrame[2 * i] = wetL[i];
        p.ringFrame[2 * i + 1] = wetR[i];
    }
    dsp.qdma_copy(p.ringFrame, dsp.memory() + tvqmem::kSpiralPitchRing + p.pitchWrite, 256);
    p.pitchWrite = (p.pitchWrite + 256) % kPitchRingBytes;

    PitchJumps& jumps = dsp.pv.jumps;
    jumps.forward = 0x400;
    jumps.backward = 0x800;
    jumps.slowTrigger = 0x880;
    jumps.fastTrigger = 0x400;
    jumps.fasterStep = jumps.slowerStep = 1.0f / 448.0f;
    jumps.fasterLength = jumps.slowerLength = 14;
    if (longLead(sUp, p.pitchType))
    {
        jumps.backward = 0xE00;
        jumps.fastTrigger = 0xC00;
        jumps.fasterStep = 1.0f / 384.0f;
        jumps.fasterLength = 12;
    }
    PitchVoice& v = dsp.pv.voice[PitchVoices::kSpiralVoice];
    v.ref = tvqmem::kSpiralPitchRing + p.pitchWrite;
    v.code = 255;
    dsp.pv.spiralRate = pitchRate(sUp, p.pitchType, dsp.cmd.sub2);
    if (p.pitchFade >= 9)
    {
        dsp.pv.spiralRate = 0.0f;
        v.code = 0;
    }
    dsp.pv.spiralKeepFaster = p.direction;
    dsp.pv.pitch1_fx(dsp, PitchVoices::kSpiralVoice);
    std::copy(dsp.pv.out[0], dsp.pv.out[0] + kFrame, p.pL);
    std::copy(dsp.pv.out[1], dsp.pv.out[1] + kFrame, p.pR);

    // 30. For the first frames the unpitched loop, then a 160-sample crossfade to the
    // pitched one.
    if (p.pitchFade != 0)
    {
        if (p.pitchFade > 5)
        {
            std::copy(wetL, wetL + kFrame, p.pL);
            std::copy(wetR, wetR + kFrame, p.pR);
            p.fadeY = 1.0f;
            p.fadeZ = 0.0f;
        }
        else
        {
            for (int i = 0; i < kFrame; ++i)
            {
                p.fadeZ += up;
                p.fadeY -= up;
                p.pL[i] = wetL[i] * p.fadeY + p.pL[i] * p.fadeZ;
                p.pR[i] = wetR[i] * p.fadeY + p.pR[i] * p.fadeZ;
            }
        }
        --p.pitchFade;
    }

    // 31. - 33. Echo, output and the customize fade.
    scnfx_4_order_echo(dsp, p.pL, p.pR, p.eL, p.eR);
    float fadeSeq[kFrame];
    p.fade.sequence(fadeSeq);
    for (int i = 0; i < kFrame; ++i)
    {
        wetL[i] = (kEchoMix * p.eL[i] + p.pL[i]) * fadeSeq[i];
        wetR[i] = (kEchoMix * p.eR[i] + p.pR[i]) * fadeSeq[i];
    }
    if (p.fade.endFrame(fadeSeq[kFrame - 1], up))
        startRequest = true;
}
