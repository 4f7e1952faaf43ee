// The Scene FX driver: keeps the customize row of the running effect, writes the
// section input into the scene input ring, runs the effect and mixes it into the FX
// bus with the effect's dry gain and a wet gain that fades on every start, switch,
// switch-off and cut.
#include "dsp/PluginDSP.h"
#include "dsp/RampLoop.h"

#include <algorithm>

#include "dsp/scene/SceneTables.h"

using namespace scene;

void SceneFade::sequence(float* out) const
{
    // Kept inside 0..1 so that a restart in the middle of a fade-in never turns the
    // effect's output upside down.
    float v = value;
    const float s = step;
    rampFrame(v, [s](float g) { return std::clamp(g + s, 0.0f, 1.0f); }, [out](int i, float g) { out[i] = g; });
}

bool SceneFade::endFrame(float last, float fadeStep)
{
    value = last;
    if (value < fadeStep)
        return true;
    if (value > 1.0f - fadeStep)
    {
        value = 1.0f;
        step = 0.0f;
    }
    return false;
}

void SceneSection::init(PluginDSP&)
{
    (void) tables();   // the computed tables are built here, never on the audio thread
    *this = SceneSection {};
    ringWrite = tvqmem::kSceneInputRing;
    for (float& g : dryGain) g = 1.0f;
    previousRequested = requested;
    previousRunning = running;
}

void SceneSection::latchRow(const PluginDSP& dsp)
{
    std::copy(dsp.cmd.sceneCustom, dsp.cmd.sceneCustom + kRowWords, row);
}

void SceneSection::scnfx_sub_buff_wr(PluginDSP& dsp, const float* left, const float* right)
{
    for (int i = 0; i < kFrame; ++i)
    {
        ringFrame[2 * i] = left[i];
        ringFrame[2 * i + 1] = right[i];
    }
    dsp.qdma_copy(ringFrame, dsp.memory() + ringWrite, sizeof(ringFrame));
    ringWrite += 256;
    if (ringWrite >= tvqmem::kSceneInputRingEnd)
        ringWrite = tvqmem::kSceneInputRing;
}

void SceneSection::readBehind(PluginDSP& dsp, uint8_t* ring, uint32_t ringBytes, uint32_t writePos,
                              uint32_t back, float* dst)
{
    uint32_t pos = (writePos >= back) ? writePos - back : writePos + ringBytes - back;
    if (pos >= ringBytes)
        pos -= ringBytes;
    const uint32_t toEnd = ringBytes - pos;
    if (toEnd >= 256)
        dsp.qdma_copy(ring + pos, dst, 256);
    else
    {
        dsp.qdma_copy(ring + pos, dst, toEnd);
        dsp.qdma_copy(ring, reinterpret_cast<uint8_t*>(dst) + toEnd, 256 - toEnd);
    }
}

void SceneSection::gateSequence(const PluginDSP& dsp, float gate, float* out) const
{
    const float step = (tailState == 2) ? -dsp.fadeUpStep : dsp.fadeUpStep;
    rampFrame(gate, [step](float g) { return std::clamp(g + step, 0.0f, 1.0f); }, [out](int i, float g) { out[i] = g; });
}

void SceneSection::writeDryGains()
{
    const float step = dryA.step;
    rampFrame(dryA.gain, [step](float g) { return g + step; }, [this](int i, float g) { dryGain[i] = g; });
}

void SceneSection::dryAtFullLevel(PluginDSP& dsp)
{
    dryA.target = 1.0f;
    if (dryA.counter == 0)
        dryA.fadeTo(1.0f, dsp.fadeUpStep);
    writeDryGains();
    dryA.endFrame();
}

void SceneSection::dryTowards(PluginDSP& dsp, float target)
{
    if (dryA.counter == 0)
    {
        if (dryRetarget)
            dryA.fadeTo(target, dsp.fadeUpStep);
        else
            dryA.rampTo(target, dsp.frameStep);
    }
    writeDryGains();
    if (dryA.endFrame())
        dryRetarget = false;
}

void SceneSection::bypass(PluginDSP& dsp)
{
    running = kNone;
    if (startRequest)
    {
        startRequest = false;
        dryA.counter = 0;
        dryRetarget = false;
    }
    dryAtFullLevel(dsp);
}

void SceneSection::runEffect(PluginDSP& dsp, float* left, float* right)
{
    switch (running)
    {
        case kBpfEcho: scnfx_bpf_echo(dsp, left, right); break;
        case kEcho:
            scnfx_echo(dsp, left, right);
            scnfx_filtercolor(dsp);
            break;
        case kNoise: scnfx_noise(dsp, left, right); break;
        case kSpiralUp:
        case kSpiralDown: scnfx_spiral(dsp, left, right); break;
        case kReverbUp:
        case kReverbDown: scnfx_reverb(dsp, left, right); break;
        case kHpfEcho: scnfx_hpf_echo(dsp, left, right); break;
        case kLpfEcho: scnfx_lpf_echo(dsp, left, right); break;
        case kCrushEcho: scnfx_crush_echo(dsp, left, right); break;
        default: bypass(dsp); break;
    }
}

void PluginDSP::scnfx_subproc()
{
    SceneSection& s = scn;
    s.requested = cmd.sceneSelect;
    s.leverReleased = cmd.leverReleased;
    s.beat = cmd.sceneBeatLength;

    // During a switch, and during the ring-out of any effect but Echo, the running
    // effect keeps the customize values it started with.
    if (s.running == s.requested || (s.tailState == 2 && s.running == kEcho))
        s.latchRow(*this);

    s.scnfx_sub_buff_wr(*this, fxBus.L, fxBus.R);
    s.runEffect(*this, fxBus.L, fxBus.R);

    const bool change = s.requested != s.previousRequested || s.running != s.previousRunning
                        || s.leverReleased == 1;
    s.previousRequested = s.requested;
    s.previousRunning = s.running;
    if (change)
    {
        s.targetFlag = false;
        s.changeNotice = true;
    }
    if (! s.targetFlag)
    {
        s.targetFlag = true;
        bool newStep = true;
        if (s.running == s.requested)
        {
            s.wetTarget = (s.running != kNone) ? 1.0f : 0.0f;
            s.tailState = 1;
        }
        else if (s.requested == kNone)
        {
            if (s.leverReleased == 1)
            {
                // Cut: the effect fades out and stops, without a ring-out.
                s.wetTarget = 0.0f;
                s.leverReleased = 0;
            }
            else
            {
                s.tailState = 2;
                s.wetTarget = 1.0f;
            }
        }
        else if (s.running == kNone)
        {
            // Switched on from bypass. The effect renders from the next frame; its wet
            // ramp is computed then, so it rises from 0 to 1 in exactly 160 samples of
            // rendered sound.
            s.tailState = 1;
            s.wetTarget = 1.0f;
            s.running = s.requested;
            s.startRequest = true;
            s.targetFlag = false;
            s.latchRow(*this);
            newStep = false;
        }
        else
        {
            // Switch: the old effect fades out while it keeps running.
            s.wetTarget = 0.0f;
        }
        if (newStep)
            s.wetStep = (s.wetTarget - s.wetCurrent) * fadeUpStep;
    }

    const float wetStep = s.wetStep;
    rampFrame(
        s.wetCurrent, [wetStep](float g) { return g + wetStep; },
        [&](int i, float wet) {
            fxBus.L[i] = fxBus.L[i] * s.dryGain[i] + sceneWetFrame.L[i] * wet;
            fxBus.R[i] = fxBus.R[i] * s.dryGain[i] + sceneWetFrame.R[i] * wet;
        });

    if (s.wetCurrent > 1.0f - fadeUpStep)
    {
        s.wetCurrent = 1.0f;
        s.wetStep = 0.0f;
    }
    if (s.wetCurrent < fadeUpStep)
    {
        s.wetStep = 0.0f;
        s.wetCurrent = 0.0f;
        if (s.running != s.requested)
        {
            // A switch, a cut or a fade-out has ended: the requested effect (or the
            // bypass) starts on the next frame.
            s.running = s.requested;
            s.startRequest = true;
            s.latchRow(*this);
            s.tailState = 1;
        }
    }

    recover_section(EngineSection::Scene, fxBus);
}
