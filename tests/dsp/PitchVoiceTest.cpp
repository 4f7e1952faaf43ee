// Delay-memory window readers and the pitch voice: 1:1 copies, octave-up reading with
// crossfaded jumps, ring-end windows, the end of a one-shot sample, the Spiral's fastest read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/PluginDSP.h"

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// The voice's output band filter, six-float form.
constexpr float kBand[6] = { 0.7878031f, 0.0f, -0.7878031f, 1.0f, -0.42026737f, -0.5756063f };

struct Fixture
{
    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();
    Fixture() { dsp->init_buffer(); }
    PitchVoices& pv() { return dsp->pv; }

    // Writes stereo frame k of an area as (f(k), g(k)).
    template <class F, class G>
    void fill(uint32_t start, uint32_t end, F f, G g)
    {
        float* p = dsp->memf(start);
        const size_t frames = (end - start) / 8;
        for (size_t k = 0; k < frames; ++k)
        {
            p[2 * k] = f(k);
            p[2 * k + 1] = g(k);
        }
    }

    // Runs `calls` calls of a voice, advancing its reference by 16 frames before each.
    std::vector<float> run(unsigned v, int calls, std::vector<float>* right = nullptr)
    {
        std::vector<float> out;
        for (int c = 0; c < calls; ++c)
        {
            PitchVoice& pvv = pv().voice[v];
            pvv.ref = pv().wrap_position(v, (int64_t) pvv.ref + 128);
            pv().pitch1_fx(*dsp, (short) v);
            out.insert(out.end(), pv().out[0], pv().out[0] + 16);
            if (right) right->insert(right->end(), pv().out[1], pv().out[1] + 16);
        }
        return out;
    }
};

// Band-filters a sequence the way the voice does (fresh state).
std::vector<float> bandFiltered(const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    std::vector<float> silent(x.size(), 0.0f), dummy(x.size());
    float state[4] = {};
    for (size_t o = 0; o < x.size(); o += 16)
        PluginDSP::DSPF_sp_biquad2a_sa(&x[o], kBand, kBand + 4, &y[o], &silent[o], nullptr, nullptr, &dummy[o], state, 16);
    return y;
}

float sine(size_t k, double hz, float amp) { return amp * (float) std::sin(kTwoPi * hz * (double) k / 48000.0); }
} // namespace

TEST(PitchVoice, CodeZeroIsTheBandFilteredInputOneToOneWithNoJump)
{
    Fixture fx;
    const uint32_t begin = tvqmem::kRollCopyBuffer;
    fx.fill(begin, begin + 0x20000, [](size_t k) { return sine(k, 440.0, 0.5f); },
            [](size_t k) { return sine(k, 1250.0, 0.25f); });
    PitchVoice& v = fx.pv().voice[5];
    v.read = v.ref = begin + 8;
    v.code = 0;
    fx.pv().set_standard_jumps();
    std::vector<float> right;
    const std::vector<float> left = fx.run(5, 400, &right);
    EXPECT_EQ(v.xfadeCount, 0);
    EXPECT_EQ(v.read, v.ref);

    std::vector<float> inL, inR;
    for (size_t k = 1; k <= left.size(); ++k)
    {
        inL.push_back(sine(k, 440.0, 0.5f));
        inR.push_back(sine(k, 1250.0, 0.25f));
    }
    const std::vector<float> expL = bandFiltered(inL), expR = bandFiltered(inR);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR(left[i], expL[i], 1e-6) << i;
        ASSERT_NEAR(right[i], expR[i], 1e-6) << i;
    }
}

TEST(PitchVoice, OctaveUpReadsTwoFramesPerSampleAndJumpsBack1344FloatsWithA448SampleCrossfade)
{
    Fixture fx;
    const uint32_t begin = tvqmem::kRollCopyBuffer;
    fx.fill(begin, tvqmem::kRollCopyBufferEnd, [](size_t k) { return sine(k, 300.0, 0.5f); },
            [](size_t k) { return sine(k, 300.0, 0.5f); });
    PitchVoice& v = fx.pv().voice[5];
    v.read = v.ref = begin + 8;
    v.code = 32736;
    fx.pv().set_standard_jumps();

    std::vector<float> out;
    int crossfades = 0, callsInFade = 0;
    for (int c = 0; c < 1500; ++c)
    {
        const uint32_t before = v.read;
        const int fadeBefore = v.xfadeCount;
        v.ref += 128;
        fx.pv().pitch1_fx(*fx.dsp, 5);
        out.insert(out.end(), fx.pv().out[0], fx.pv().out[0] + 16);
        if (fadeBefore == 0 && v.xfadeCount == 0)
        {
            ASSERT_EQ(v.read - before, 32u * 8u) << c;   // two frames per output sample
        }
        if (fadeBefore == 0 && v.xfadeCount == 1)
        {
            ++crossfades;
            callsInFade = 1;
            // The lead has just passed 1344 floats; the second reader starts 1344 floats
            // behind the main read (and has read its own 32 frames since).
            const int64_t lead = ((int64_t) v.read - (int64_t) v.ref) / 4;
            EXPECT_GT(lead, 0x540);
            EXPECT_LE(lead, 0x540 + 64);
            EXPECT_EQ((int64_t) v.cross - (int64_t) v.read, -0x540 * 4 + 256);
        }
        else if (fadeBefore != 0)
        {
            ++callsInFade;
            if (v.xfadeCount == 0)
            {
                EXPECT_EQ(callsInFade, 28);   // 28 calls of 16 samples: 448 samples
                EXPECT_EQ(v.read, v.cross);
            }
        }
    }
    EXPECT_GE(crossfades, 30);
    // The output is the input an octave up.
    const double hz = [&] {
        double first = -1, last = -1;
        int n = 0;
        for (size_t i = 2000; i < out.size(); ++i)
            if (out[i - 1] < 0 && out[i] >= 0) { if (first < 0) first = (double) i; else ++n; last = (double) i; }
        return 48000.0 * n / (last - first);
    }();
    EXPECT_NEAR(hz, 600.0, 12.0);
}

TEST(PitchVoice, WindowsAtARingEndContinueAtThatRingsStart)
{
    // Each frame holds its own index, so a window shows where it was read from.
    struct Case { unsigned voice; uint32_t start, end; bool spiral; };
    const Case cases[] = {
        { 5, tvqmem::kRollCopyBuffer, tvqmem::kRollCopyBufferEnd, false },
        { 6, tvqmem::kStretchRing, tvqmem::kStretchRingEnd, false },
        { 4, tvqmem::kSpiralPitchRing, tvqmem::kSpiralPitchRingEnd, true },
    };
    for (const Case& c : cases)
    {
        Fixture fx;
        fx.fill(c.start, c.end, [](size_t k) { return (float) k; }, [](size_t k) { return -(float) k; });
        const int64_t frames = (c.end - c.start) / 8;
        PitchVoice& v = fx.pv().voice[c.voice];
        v.setArea(c.start, c.end, true);
        const int windowFrames = (c.spiral ? PitchVoices::kSpiralWindowFloats : PitchVoices::kVoiceWindowFloats) / 2;
        // Near the end, right at the start (the frame before it is the ring's last) and mid-ring.
        for (const int64_t posFrame : { frames - 5, (int64_t) 0, frames - 40, (int64_t) 1000 })
        {
            const uint32_t pos = c.start + (uint32_t) posFrame * 8;
            if (c.spiral)
                fx.pv().pitch_sd_read(*fx.dsp, c.voice, pos);
            else
                fx.pv().pitch_sd_read2(*fx.dsp, c.voice, pos);
            const int64_t windowFrame = (v.window - c.start) / 8;
            EXPECT_EQ(windowFrame % 32, 0);
            const int64_t back = ((posFrame - 1 - windowFrame) % frames + frames) % frames;
            EXPECT_LE(back, 31) << c.voice << " at " << posFrame;
            for (int j = 0; j < windowFrames; ++j)
            {
                const float expected = (float) ((windowFrame + j) % frames);
                ASSERT_EQ(fx.pv().window[0][2 * j], expected) << c.voice << " at " << posFrame << " frame " << j;
                ASSERT_EQ(fx.pv().window[0][2 * j + 1], -expected);
            }
        }
    }
}

TEST(PitchVoice, ReadingAcrossTheRingEndSoundsLikeAnUnwrappedRead)
{
    // The same signal read once across the copy buffer's end and once from its middle.
    const int64_t ringFrames = (tvqmem::kRollCopyBufferEnd - tvqmem::kRollCopyBuffer) / 8;
    auto play = [&](int64_t startFrame, uint16_t code) {
        Fixture fx;
        const uint32_t begin = tvqmem::kRollCopyBuffer;
        fx.fill(begin, tvqmem::kRollCopyBufferEnd,
                [&](size_t k) { return sine((size_t) ((((int64_t) k - startFrame) % ringFrames + ringFrames) % ringFrames), 700.0, 0.5f); },
                [&](size_t k) { return sine((size_t) ((((int64_t) k - startFrame) % ringFrames + ringFrames) % ringFrames), 90.0, 0.5f); });
        PitchVoice& v = fx.pv().voice[5];
        v.read = v.ref = begin + (uint32_t) (startFrame + 1) * 8;
        v.code = code;
        fx.pv().set_standard_jumps();
        std::vector<float> right;
        std::vector<float> left = fx.run(5, 300, &right);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    for (const uint16_t code : { (uint16_t) 0, (uint16_t) 20000, (uint16_t) (0x8000 | 9000) })
    {
        const std::vector<float> wrapped = play(ringFrames - 300, code);
        const std::vector<float> straight = play(200000, code);
        ASSERT_EQ(wrapped.size(), straight.size());
        for (size_t i = 0; i < wrapped.size(); ++i)
            ASSERT_EQ(wrapped[i], straight[i]) << "code " << code << " sample " << i;
    }
}

TEST(PitchVoice, AFinishedSampleReadsSilenceAndStaysPastItsEnd)
{
    Fixture fx;
    // A 3000-frame sample in bank 1 followed by loud material that must never be heard.
    const uint32_t start = tvqmem::kSamplerBanks;
    const uint32_t end = start + 3000 * 8;
    fx.fill(start, end, [](size_t k) { return sine(k, 200.0, 0.5f); }, [](size_t k) { return sine(k, 200.0, 0.5f); });
    fx.fill(end, end + 20000 * 8, [](size_t) { return 1.0f; }, [](size_t) { return 1.0f; });
    for (const uint16_t code : { (uint16_t) 0, (uint16_t) 32736, (uint16_t) (0x8000 | 8000) })
    {
        PitchVoice& v = fx.pv().voice[7];
        v = PitchVoice {};
        v.setArea(start, end, false);
        v.read = v.ref = start + 8;
        v.code = code;
        fx.pv().set_standard_jumps();
        const std::vector<float> out = fx.run(7, 700);
        EXPECT_EQ(v.read, end + 32) << code;
        EXPECT_EQ(v.xfadeCount, 0) << code;
        float late = 0.0f;
        for (size_t i = out.size() - 2000; i < out.size(); ++i) late = std::max(late, std::fabs(out[i]));
        EXPECT_LT(late, 1e-3f) << code;
    }
}

TEST(PitchVoice, SpiralVoiceAtItsFastestRateReadsEveryFrameFromItsWindow)
{
    // Rate 3 (four frames per sample) is the fastest the Spiral asks for; a faster rate
    // is held at it, so the window always holds what a call reads.
    auto render = [](float rate) {
        Fixture fx;
        const double cycles = 7.0;   // whole cycles over the 4096-frame ring: it wraps smoothly
        fx.fill(tvqmem::kSpiralPitchRing, tvqmem::kSpiralPitchRingEnd,
                [&](size_t k) { return 0.5f * (float) std::sin(kTwoPi * cycles * (double) k / 4096.0); },
                [&](size_t k) { return 0.5f * (float) std::cos(kTwoPi * cycles * (double) k / 4096.0); });
        PitchVoices& pv = fx.pv();
        PitchVoice& v = pv.voice[4];
        v.read = tvqmem::kSpiralPitchRing + 100 * 8;
        v.code = 255;
        pv.spiralKeepFaster = 1;
        pv.jumps.fastTrigger = 0x400;
        std::vector<float> out;
        for (int c = 0; c < 40; ++c)
        {
            // The write position stays 3000 frames ahead: no jump.
            v.ref = pv.wrap_position(4, (int64_t) v.read + 3000 * 8);
            pv.spiralRate = rate;
            pv.pitch_sd_read(*fx.dsp, 4, v.read);
            pv.pitch1_fx(*fx.dsp, 4);
            out.insert(out.end(), pv.out[0], pv.out[0] + 32);
        }
        EXPECT_EQ(v.xfadeCount, 0);
        return out;
    };
    const std::vector<float> out = render(3.0f);
    std::vector<float> expected;
    for (size_t i = 0; i < out.size(); ++i)
        expected.push_back(0.5f * (float) std::sin(kTwoPi * 7.0 * (double) (100 + 4 * i) / 4096.0));
    const std::vector<float> exp = bandFiltered(expected);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], exp[i], 2e-5) << i;
    EXPECT_EQ(render(5.0f), out);
}

TEST(PitchVoice, RingReadersWrapWithinTheirOwnRingAndLeaveTheRestProgrammed)
{
    Fixture fx;
    PluginDSP& d = *fx.dsp;
    // Reverb lines 3 and 4 hold different values: a tap at the end of line 3 wraps to
    // line 3's start, never into line 4.
    const uint32_t line3 = tvqmem::kReverbLines + 3 * tvqmem::kReverbLineBytes;
    const uint32_t line4 = line3 + tvqmem::kReverbLineBytes;
    float* l3 = d.memf(line3);
    float* l4 = d.memf(line4);
    const size_t lineFloats = tvqmem::kReverbLineBytes / 4;
    for (size_t i = 0; i < lineFloats; ++i)
    {
        l3[i] = 3000.0f + (float) (i % 1000);
        l4[i] = 4000.0f + (float) (i % 1000);
    }
    fx.pv().revb_sd_read(d, l3 + lineFloats - 10, 2);
    d.qdma_chk();
    const float* tap = fx.pv().revbTap[2];
    for (int i = 0; i < PitchVoices::kReverbTapFloats; ++i)
    {
        const size_t idx = (lineFloats - 10 + (size_t) i) % lineFloats;
        ASSERT_EQ(tap[i], 3000.0f + (float) (idx % 1000)) << i;
    }

    // The Spiral's ring reader: the part up to the end is copied at once, the rest only
    // when the caller runs the pending transfer.
    float* ring = d.memf(tvqmem::kSpiralRing);
    float* ringEnd = d.memf(tvqmem::kSpiralRingEnd);
    for (int i = 0; i < 64; ++i)
    {
        ring[i] = 100.0f + (float) i;
        ringEnd[-64 + i] = 200.0f + (float) i;
    }
    float dst[80] = {};
    PitchVoices::spiral_sd_read(d, ringEnd - 30, dst, ring, ringEnd, 80);
    EXPECT_EQ(dst[0], 234.0f);
    EXPECT_EQ(dst[29], 263.0f);
    EXPECT_EQ(dst[30], 0.0f);
    d.qdma_chk();
    EXPECT_EQ(dst[30], 100.0f);
    EXPECT_EQ(dst[79], 149.0f);
}
