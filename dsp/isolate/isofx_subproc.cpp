// Isolate FX driver: the work done in every frame whatever the mode, the mode
// dispatch, and the 5 + 5-frame crossfade when the mode changes.
#include "dsp/PluginDSP.h"
#include "dsp/RampLoop.h"
#include "dsp/isolate/ShaveRollTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr int32_t kGridStop = 20000;   // the grid counter stops here without ticks
} // namespace

void IsolateSection::init(PluginDSP&)
{
    // Line offsets are kept; everything else returns to its reset value.
    *this = IsolateSection {};
    for (int b = 0; b < kBands; ++b)
    {
        cpy.start[b] = tvqmem::kIsolateCopyLine0 + (uint32_t) b * tvqmem::kIsolateLineBytes;
        cpy.end[b] = cpy.start[b] + tvqmem::kIsolateLineBytes;
        cpy.writePos[b] = cpy.start[b];

        det.reference[b] = 0.05f;
        det.held[b] = 0.05f;
        det.firstBlock[b] = 1;
        std::fill(std::begin(det.history[b]), std::end(det.history[b]), 0.05f);

        band[b].reference.target = band[b].reference.gain = 0.05f;
    }
    // The kick detector starts with type 0 and no cut.
    (void) isotab::shaveAddTables();
    loadKickoffSet(0);
    std::fill(std::begin(kick.gainFrame), std::end(kick.gainFrame), 1.0f);
}

void PluginDSP::isofx_subproc()
{
    IsolateSection& s = iso;
    float* left = fxBus.L;
    float* right = fxBus.R;

    // Mode request. The range selections stay frozen while a fade-out runs.
    s.requestedMode = cmd.isoSelect;
    if (s.requestedMode != s.runningMode)
    {
        s.modeFadeStep = -kFadeStep;
        s.modeFadeState = 1;
    }
    else
    {
        std::memcpy(s.rangeSel, cmd.isoCustom, sizeof(s.rangeSel));
        if (s.modeFadeState == 2)
            s.modeFadeStep = kFadeStep;
    }

    // Every frame: the band levels and the band-split copies for Trans/Roll.
    s.isofx_gate_comp_level_detect(left, right);
    s.smoth_isofx_3band_cpy(*this, left, right);
    // The Scene FX side-chain modulation follows the Low band's level.
    std::memcpy(scn.lowBandPeak, s.det.rect[IsolateSection::Low], sizeof(scn.lowBandPeak));
    scn.lowBandLevel = s.det.reference[IsolateSection::Low];

    // Grid counter.
    if (cmd.sixteenthTick == 1)
    {
        s.gridCounter = 0;
        cmd.sixteenthTick = 0;
    }
    else if (s.gridCounter < kGridStop)
    {
        s.gridCounter += kDspFrame;
    }

    // The kick detector runs in every frame, so Shave/Add starts with it settled.
    s.isofx_cut_thresh(left, right);
    s.isofx_genon_fade_isolator(*this, left, right);

    // Dispatch on the running mode; each mode writes isoWetFrame.
    switch (s.runningMode)
    {
        case IsolateSection::Isolator:
            s.isofx_isolator(*this, left, right);
            break;
        case IsolateSection::ShaveAdd:
            s.isofx_shave_multitap(*this, left, right);
            break;
        case IsolateSection::TransRoll:
            s.isofx_roll_trans(*this, left, right);
            break;
        case IsolateSection::GateComp:
            s.isofx_gatecomp(*this, left, right);
            break;
        default:
            s.runningMode = IsolateSection::None;
            s.restart = 1;
            break;
    }

    // Crossfade in place on the FX bus. The gain is held inside 0..1: a new request
    // in the frame right after a switch starts a fade-out from 0 and must stay there.
    const bool wetIsBus = s.runningMode == IsolateSection::None;
    const bool dryIsKnobWeighted = s.requestedMode == IsolateSection::Isolator
                                   || s.requestedMode == IsolateSection::ShaveAdd;
    const float* wetL = wetIsBus ? left : isoWetFrame.L;
    const float* wetR = wetIsBus ? right : isoWetFrame.R;
    const float* dryL = dryIsKnobWeighted ? s.dryFrame.L : left;
    const float* dryR = dryIsKnobWeighted ? s.dryFrame.R : right;
    const float step = s.modeFadeStep;
    rampFrame(
        s.modeFadeGain, [step](float g) { return std::min(1.0f, std::max(0.0f, g + step)); },
        [&](int i, float gain) {
            const float l = gain * wetL[i] + (1.0f - gain) * dryL[i];
            const float r = gain * wetR[i] + (1.0f - gain) * dryR[i];
            left[i] = l;
            right[i] = r;
        });

    // Fade-in complete.
    if (s.modeFadeGain > 1.0f - kFadeStep)
    {
        s.modeFadeGain = 1.0f;
        s.modeFadeStep = 0.0f;
        s.modeFadeState = 0;
    }

    // Fade-out complete: switch to the requested mode and fade it in from the next frame.
    if (s.modeFadeGain < kFadeStep)
    {
        std::memset(s.divState, 0, sizeof(s.divState));
        s.modeFadeStep = 0.0f;
        s.modeFadeGain = 0.0f;
        s.runningMode = s.requestedMode;
        std::memcpy(s.rangeSel, cmd.isoCustom, sizeof(s.rangeSel));
        s.modeFadeState = 2;
        s.restart = 1;
    }

    // The detector's split belongs to this frame only.
    s.det.inputL = nullptr;
    s.det.inputR = nullptr;

    recover_section(EngineSection::Isolate, fxBus);
}
