#pragma once
// The effect engine of one plug-in instance: a software model of the unit's effect
// processor, running at 48 000 Hz on frames of 32 stereo float samples. It owns every
// frame buffer, the working state of the four effect sections and a byte array that
// stands for the unit's external memory (delay memory plus command area). Nothing is
// allocated after construction; the frame entry points run on the audio thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/CommandBlock.h"
#include "dsp/EngineConstants.h"
#include "dsp/MemoryMap.h"
#include "dsp/isolate/IsolateSection.h"
#include "dsp/reader/PitchVoices.h"
#include "dsp/release/ReleaseSection.h"
#include "dsp/scene/SceneSection.h"
#include "dsp/xpad/SamplerBankGate.h"
#include "dsp/xpad/XpadSection.h"

// One stereo frame: 32 left samples, then 32 right samples.
struct DspFrame
{
    float L[kDspFrame];
    float R[kDspFrame];
};

enum class EngineSection { Xpad, Isolate, Scene, Release };

class PluginDSP
{
public:
    PluginDSP();
    ~PluginDSP();
    PluginDSP(const PluginDSP&) = delete;
    PluginDSP& operator=(const PluginDSP&) = delete;

    //==== construction and reset
    void init_buffer();
    void init_edma();
    // bank 0..3 names sampler bank bank+1.
    void GetSamplerBankAddressInfo(unsigned bank, float** base, unsigned* size,
                                   float*** start1, float*** start2, float*** start3, float*** start4,
                                   float*** end1, float*** end2, float*** end3, float*** end4);

    //==== per frame, in this order
    void clear_buffer();
    void command_read();
    void copy_input_buf(const float* left, const float* right);
    void check_input_level_meter();
    void rbnfx_subproc();
    void rbnfx_level();
    void source_select();
    void isofx_subproc();
    void scnfx_subproc();
    void relfx_subproc();
    void mix_master_data();
    void calc_master_level();
    void copy_output_buf(float* left, float* right) const;
    void check_master_level_meter();
    void etc_set_level_meter();
    void set_level_meter();

    // At the end of a section's frame: a section whose output has overflowed is reset and
    // its output silenced.
    void recover_section(EngineSection section, DspFrame& out);

    //==== filter kernels (stereo IIR, transposed direct form II, double inside)
    // Coefficient rows: b -> {b0, b1, b2} (first order {b0, b1}), a -> {a1, a2} ({a1}), a subtracted.
    static void DSPF_sp_biquad2_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n);
    static void DSPF_sp_biquad2a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                    float* state, int n);
    static void DSPF_sp_biquad4_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n);
    static void DSPF_sp_biquad4a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                    float* state, int n);
    static void DSPF_sp_1st_order_sa(const float* xL, const float* b, const float* a, float* yL,
                                     const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                     float* state, int n);

    //==== QDMA: the memory-copy engine. Program the registers, then qdma_chk copies.
    struct QdmaRegisters
    {
        uint32_t options = 0;
        const void* source = nullptr;
        uint32_t count = 0;        // rows in the high 16 bits, bytes per row in the low 16 bits
        void* destination = nullptr;
        uint32_t index = 0;        // destination row step (high 16), source row step (low 16), bytes
        uint32_t link = 0;
        uint32_t countReload = 0;
        uint32_t thirdCount = 0;
    };
    QdmaRegisters qdma;
    void qdma_chk();
    void prefetchFollowing(uintptr_t s, uintptr_t sEnd, uintptr_t d, uintptr_t dEnd) const;
    // Programs a copy of `rows` rows of `bytesPerRow` bytes (does not perform it).
    void qdma_program(const void* src, void* dst, uint32_t rows, uint32_t bytesPerRow,
                      uint32_t dstStep = 0, uint32_t srcStep = 0);
    // Programs and performs a contiguous copy of `bytes` bytes (one row; bytes < 65536).
    void qdma_copy(const void* src, void* dst, uint32_t bytes);
    // The two one-float strided copies between channel buffers and a line of interleaved
    // (left, right) pairs, as plain loops.
    static void interleave(const float* left, const float* right, uint8_t* pairs, int n);
    static void deinterleave(const uint8_t* pairs, float* left, float* right, int n);

    //==== external memory
    uint8_t* memory() { return mem.get(); }
    float* memf(uint32_t byteOffset) { return reinterpret_cast<float*>(mem.get() + byteOffset); }
    uint16_t* cmd_block_main = nullptr;     // 103 words
    uint16_t* cmd_block_sampler = nullptr;  // 26 words

    //==== engine copy of the command words
    DspCommand cmd;
    uint16_t releaseHold = 0;

    //==== frame buffers
    DspFrame inputFrame {};
    DspFrame thruInputFrame {};
    DspFrame thruXpadFrame {};
    DspFrame fxBus {};
    DspFrame xpadOutFrame {};
    DspFrame isoWetFrame {};
    DspFrame sceneWetFrame {};
    DspFrame releaseWetFrame {};
    DspFrame fxCue[5] {};
    DspFrame sceneColourFrame[2] {};
    DspFrame masterMix {};
    DspFrame outputFrame {};

    //==== level meters
    float inputMeterAcc = 0.0f;
    float masterMeterAcc = 0.0f;
    float input_level_meter = 0.0f;
    float master_level_meter = 0.0f;
    uint16_t meterPeriod = 0;

    //==== routing (source_select)
    struct Routing
    {
        int inputButton = 0, xpadButton = 0;
        int lastInput = 2, lastXpad = 2;
        FadeRamp gain[4] {};    // input->thru, input->fx, xpad->thru, xpad->fx
    } routing;

    //==== input level (rbnfx_level)
    FadeRamp inputLevel;

    //==== shared gain rules
    float fadeUpStep = kFadeStep;
    float fadeDownStep = -kFadeStep;
    float frameStep = kFrameRampStep;

    //==== sampler banks: DSP bank 0 is the ROLL copy buffer, 1..4 the sampler banks
    float* bankStart[5] {};
    float* bankEnd[5] {};
    // [bank][pad][k]: k = 0 sample start, 1 sample end, 2 read pointer, 3 second read pointer, 4 spare
    float* samplerSlot[5][5][5] {};
    // Between the loader and the pads of a bank; kept through init_buffer.
    SamplerBankGate samplerGate;

    //==== sections
    IsolateSection iso;
    SceneSection scn;
    XpadSection xpad;
    ReleaseSection rel;
    PitchVoices pv;

private:
    void clear_memory(uint32_t from, uint32_t to);

    struct FreeDeleter { void operator()(uint8_t* p) const; };
    std::unique_ptr<uint8_t[], FreeDeleter> mem;
    bool firstInit = true;
};
