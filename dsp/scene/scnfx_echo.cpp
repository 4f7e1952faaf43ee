// Echo: one beat-synced stereo echo whose level and, in the knob's upper half, feedback
// the main knob sets and whose time Sub1Volume chooses; scnfx_filtercolor then colours
// it with a high-pass that Sub2Volume raises. The dry signal stays at full level.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
constexpr uint32_t kMinDelay = 96;        // delay units: 48 samples
constexpr uint32_t kMaxDelay = 384000;    // 4 s

float levelLaw(int k)
{
    if (k <= 3) return 0.0f;
    if (k <= 191) return (float) (k - 3) * 0.005291005f;
    return 1.0f;
}

// With CenterFeedbackCb 0 the upper half of the knob raises the feedback; while the
// echo rings out at the top of the knob its repeats do not decay.
float feedbackLaw(int k, int law, int tail)
{
    if (law == 1 || k <= 127) return 0.7f;
    if (k <= 251) return 0.7f + (float) (k - 128) * ((tail == 2) ? 0.0024193549f : 0.0023629032f);
    return (tail == 2) ? 1.0f : 0.993f;
}

uint32_t echoDelay(const SceneSection& s, int sub1)
{
    const int zone = (sub1 <= 65) ? 0 : (sub1 <= 131) ? 1 : (sub1 <= 193) ? 2 : 3;
    const float T = gus_cstm_scnfx_echo_bt_tbl[s.column(kTime1 + zone, 8)];
    const uint32_t D = (uint32_t) ((float) s.beat * T);
    return std::clamp(D, kMinDelay, kMaxDelay);
}

void loadColour(SceneEcho& e, uint16_t colour)
{
    e.colour = colour;
    e.base = kEchoColour[colour].f0;
    e.ratio = kEchoColour[colour].v;
}
} // namespace

void SceneSection::echoStart(PluginDSP& dsp)
{
    SceneEcho& e = echo;
    const int k = dsp.cmd.sceneVolume;
    e.feedbackLaw = column(kCenter, 1);
    loadColour(e, column(kFilterType, 2));
    e.fade.start(dsp.fadeUpStep);

    e.writePos = 0;
    e.gate = 0.0f;
    e.fillCount = 0;
    e.fillFlag = e.lastFillFlag = 0;
    e.fill = FadeRamp { 0.0f, 0.0f, 0.0f, 0 };
    e.delayGain = 0.0f;
    e.lastMain = (uint16_t) k;
    e.level = FadeRamp { levelLaw(k), levelLaw(k), 0.0f, 0 };
    const float fb = feedbackLaw(k, e.feedbackLaw, tailState);
    e.feedback = FadeRamp { fb, fb, 0.0f, 0 };
    e.g = FadeRamp { 1.0f, 0.0f, dsp.fadeUpStep, 0 };
    e.countdown = 5;

    e.latched = echoDelay(*this, dsp.cmd.sub1);

    e.slewedSub2 = dsp.cmd.sub2;
    std::fill(e.colourState, e.colourState + 10, 0.0f);
    e.gains[0] = e.gains[1] = 0.0f;
    startRequest = false;
    changeNotice = true;
}

void SceneSection::scnfx_echo(PluginDSP& dsp, float* left, float* right)
{
    SceneEcho& e = echo;
    const float up = dsp.fadeUpStep;
    const int k = dsp.cmd.sceneVolume;
    uint8_t* line = dsp.memory() + tvqmem::kEchoLines;

    if (startRequest)
        echoStart(dsp);
    if (changeNotice)
    {
        dryA.counter = 0;
        dryRetarget = false;
        changeNotice = false;
    }

    // 1. Only the colour restarts (through the customize fade).
    if (column(kFilterType, 2) != e.colour)
        e.fade.step = -up;

    // 2., 3. Gate and the targets of level and feedback.
    e.gateStep = (tailState == 2) ? -up : up;
    e.level.target = levelLaw(k);
    e.feedback.target = feedbackLaw(k, e.feedbackLaw, tailState);
    e.g.target = 1.0f;

    // 4., 5. Delay and the read at the latched delay.
    const uint32_t D = echoDelay(*this, dsp.cmd.sub1);
    e.delayStep = (e.latched == D) ? up : -up;
    readBehind(dsp, line, tvqmem::kEchoLineBytes, e.writePos, 4u * e.latched, e.line);

    // 6. Fill gate: silent until the line has been written for as long as the delay.
    if (e.fillCount < 0x180000u)
    {
        e.fillFlag = (e.fillCount >= D) ? 1 : 0;
        e.fillCount += 64;
    }
    else
        e.fillFlag = 1;
    if (e.fillFlag != e.lastFillFlag)
    {
        e.lastFillFlag = e.fillFlag;
        e.fill.fadeTo((float) e.fillFlag, up);
    }
    for (int i = 0; i < kFrame; ++i)
    {
        e.fill.gain += e.fill.step;
        e.line[2 * i] *= e.fill.gain;
        e.line[2 * i + 1] *= e.fill.gain;
    }
    e.fill.endFrame();

    // 7. Level, feedback and input fades.
    auto fadeAll = [&]() {
        e.level.step = (e.level.target - e.level.gain) * up;
        e.feedback.step = (e.feedback.target - e.feedback.gain) * up;
        e.g.step = (e.g.target - e.g.gain) * up;
        e.countdown = 5;
    };
    if (column(kCenter, 1) != e.feedbackLaw || requested != previousRequested)
    {
        e.feedbackLaw = column(kCenter, 1);
        e.feedback.target = feedbackLaw(k, e.feedbackLaw, tailState);
        fadeAll();
    }
    if (k != e.lastMain)
    {
        fadeAll();
        e.lastMain = (uint16_t) k;
    }

    // 8. The dry stays at full level.
    dryA.target = 1.0f;
    if (dryA.counter == 0)
        dryA.fadeTo(1.0f, up);

    // 9. - 11. Echo input, the repeats and the line write.
    float* inL = dsp.sceneColourFrame[0].L;
    float* inR = dsp.sceneColourFrame[0].R;
    float* wetL = dsp.sceneWetFrame.L;
    float* wetR = dsp.sceneWetFrame.R;
    float gate = e.gate;
    for (int i = 0; i < kFrame; ++i)
    {
        gate = std::clamp(gate + e.gateStep, 0.0f, 1.0f);
        e.g.gain += e.g.step;
        inL[i] = left[i] * gate * e.g.gain;
        inR[i] = right[i] * gate * e.g.gain;
    }
    for (int i = 0; i < kFrame; ++i)
    {
        float dg = e.delayGain + e.delayStep;
        if (dg < 0.0f)
        {
            dg = 0.0f;
            e.latched = D;
        }
        else if (dg > 1.0f)
            dg = 1.0f;
        e.delayGain = dg;
        wetL[i] = e.line[2 * i] * dg;
        wetR[i] = e.line[2 * i + 1] * dg;
    }
    for (int i = 0; i < kFrame; ++i)
    {
        e.feedback.gain += e.feedback.step;
        e.line[2 * i] = inL[i] + e.feedback.gain * wetL[i];
        e.line[2 * i + 1] = inR[i] + e.feedback.gain * wetR[i];
    }
    dsp.qdma_copy(e.line, line + e.writePos, 256);
    e.writePos += 256;
    if (e.writePos >= tvqmem::kEchoLineBytes)
        e.writePos = 0;
}

void SceneSection::scnfx_filtercolor(PluginDSP& dsp)
{
    SceneEcho& e = echo;
    const float up = dsp.fadeUpStep;
    const int sub2 = dsp.cmd.sub2;

    // 1. Colour high-pass of each half frame.
    for (int b = 0; b < 2; ++b)
    {
        if (e.slewedSub2 < sub2) ++e.slewedSub2;
        else if (e.slewedSub2 > sub2) --e.slewedSub2;
        e.slewedSub2 = std::clamp(e.slewedSub2, 0, 255);
        const double f = (e.slewedSub2 < 4) ? e.base : e.base * std::pow(e.ratio, e.slewedSub2 - 4);
        double rowIn[5];
        butterworthHighPass(f, rowIn);
        for (int c = 0; c < 5; ++c)
            e.rows[b][c] = (float) rowIn[c];
        for (int c = 0; c < 3; ++c)
            e.rows1[b][c] = 0.0f;
        e.gains[b] = 0.0f;
    }

    // 2. The wet frame through the colour filter.
    float* colL = dsp.sceneColourFrame[1].L;
    float* colR = dsp.sceneColourFrame[1].R;
    scnfx_iir_filter21_fb11(e.rows, e.rows1, e.gains, e.colourState,
                            dsp.sceneWetFrame.L, dsp.sceneWetFrame.R, colL, colR);

    // 3. Level, fade and the dry gain.
    float fadeSeq[kFrame];
    e.fade.sequence(fadeSeq);
    float gate = e.gate;
    for (int i = 0; i < kFrame; ++i)
    {
        e.level.gain += e.level.step;
        dryA.gain += dryA.step;
        dsp.sceneWetFrame.L[i] = colL[i] * e.level.gain * fadeSeq[i];
        dsp.sceneWetFrame.R[i] = colR[i] * e.level.gain * fadeSeq[i];
        dryGain[i] = dryA.gain;
        gate = std::clamp(gate + e.gateStep, 0.0f, 1.0f);
    }
    e.gate = gate;

    // 4. Ends of the fades.
    dryA.endFrame();
    if (e.countdown != 0 && --e.countdown == 0)
    {
        e.level.gain = e.level.target;
        e.feedback.gain = e.feedback.target;
        e.g.gain = e.g.target;
        e.level.step = e.feedback.step = e.g.step = 0.0f;
    }

    // 5. A new colour starts when the old one has faded out; the repeats go on.
    if (e.fade.endFrame(fadeSeq[kFrame - 1], up))
    {
        loadColour(e, column(kFilterType, 2));
        e.fade.start(up);
        e.slewedSub2 = sub2;
        std::fill(e.colourState, e.colourState + 10, 0.0f);
    }
}
