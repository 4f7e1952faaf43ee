#pragma once
// Drives a PluginDSP frame by frame the way the processor does: a command block is
// written (valid flag last), then the engine stages run in their fixed order.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/CommandBlock.h"
#include "dsp/PluginDSP.h"

struct EngineHarness
{
    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();
    std::array<uint16_t, cmdw::MainCount> main {};
    std::array<uint16_t, cmdw::SamplerCount> sampler {};
    bool writeBlocks = true;   // false: the frame carries no valid block

    EngineHarness()
    {
        dsp->init_buffer();
        dsp->init_edma();
        // Idle values of a fresh instance at 120 BPM: beat 500 ms, knobs at rest.
        using namespace cmdw;
        for (int w : { BeatLength, BeatLength6, IsoBeatLength, BeatLength22, SceneBeatLength,
                       ReleaseBeatLength, BeatLength48, BeatLength49, BeatLength50, BeatLength51, BeatLength52 })
            main[(size_t) w] = 500;
        main[IsoHi] = main[IsoMid] = main[IsoLow] = 128;
        main[XpadLevel] = 128;
        main[Pitch] = 128;
        main[SceneVolume] = 0;
        main[RollMute] = 1;
        for (int k = 0; k < 4; ++k) main[(size_t) (Pad1Mute + k)] = 1;
    }

    void set(int word, uint16_t value) { main[(size_t) word] = value; }

    // Runs one frame on the given input; the output frame is left in dsp->outputFrame.
    void frame(const float* inL, const float* inR, float* outL = nullptr, float* outR = nullptr)
    {
        PluginDSP& d = *dsp;
        d.clear_buffer();
        if (writeBlocks)
        {
            d.cmd_block_main[0] = 0;
            for (int w = 1; w < cmdw::MainCount; ++w) d.cmd_block_main[w] = main[(size_t) w];
            d.cmd_block_main[0] = 1;
            d.cmd_block_sampler[0] = 0;
            for (int w = 1; w < cmdw::SamplerCount; ++w) d.cmd_block_sampler[w] = sampler[(size_t) w];
            d.cmd_block_sampler[0] = 1;
            // One-shot words are sent once; the caller sets them again for another event.
            for (int w : cmdw::kOnceWords) main[(size_t) w] = 0;
        }
        d.command_read();
        d.copy_input_buf(inL, inR);
        d.check_input_level_meter();
        d.rbnfx_subproc();
        d.rbnfx_level();
        d.source_select();
        d.isofx_subproc();
        d.scnfx_subproc();
        d.relfx_subproc();
        d.mix_master_data();
        d.calc_master_level();
        float l[kDspFrame], r[kDspFrame];
        d.copy_output_buf(outL ? outL : l, outR ? outR : r);
        d.check_master_level_meter();
        d.etc_set_level_meter();
    }

    // Renders a whole stereo signal (length a multiple of 32) and returns the output.
    void render(const std::vector<float>& inL, const std::vector<float>& inR,
                std::vector<float>& outL, std::vector<float>& outR)
    {
        const size_t frames = inL.size() / kDspFrame;
        outL.assign(frames * kDspFrame, 0.0f);
        outR.assign(frames * kDspFrame, 0.0f);
        for (size_t f = 0; f < frames; ++f)
            frame(&inL[f * kDspFrame], &inR[f * kDspFrame], &outL[f * kDspFrame], &outR[f * kDspFrame]);
    }
};
