// The audio road: host block -> 48 kHz -> 32-sample engine frames through a one-frame
// queue -> back to the host rate, in place.
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kConverterDelay = 14;   // input samples of c_src delay
constexpr int kLargestPiece = 8192;   // the largest piece of a host block processed at once
// Host samples of silence that the carry starts with when the rate is converted: a
// block whose converters come out a sample or two short is then still filled with
// real samples, so the stream never repeats or skips a sample and its delay is fixed.
constexpr int kCarryReserve = 4;

// Far above any real signal (+24 dB) and far below what overflows the rings and
// feedback loops; a sample that is not a number at all is silence.
constexpr float kInputLimit = 16.0f;
inline float boundedInput(float v) { return std::isfinite(v) ? std::clamp(v, -kInputLimit, kInputLimit) : 0.0f; }
} // namespace

int Tvq7700pluginAudioProcessor::latencyForRate(int rate)
{
    if (rate == kDspRate)
        return kDspFrame;
    if (rate <= 0 || rate % 100 != 0 || rate > c_src::kMaxOutRate)
        return 0;   // refused rates pass the input straight through
    // Input converter: 14 host samples; the frame and the output converter: 32 + 14 samples at 48 kHz.
    const double hostSamples = kConverterDelay + (double) (kDspFrame + kConverterDelay) * rate / kDspRate
                               + kCarryReserve;
    return (int) std::lround(hostSamples);
}

void Tvq7700pluginAudioProcessor::resetQueues()
{
    std::memset(inQueueL, 0, sizeof(inQueueL));
    std::memset(inQueueR, 0, sizeof(inQueueR));
    std::memset(outQueueL, 0, sizeof(outQueueL));
    std::memset(outQueueR, 0, sizeof(outQueueR));
    inFill = 0;
    outAvailable = kDspFrame;   // one frame of silence: the road's one-frame delay
    std::memset(carryL, 0, sizeof(carryL));
    std::memset(carryR, 0, sizeof(carryR));
    carryCount = 0;
}

void Tvq7700pluginAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const int rate = (sampleRate > 0.0 && sampleRate < 2.0e9) ? (int) sampleRate : 0;
    if (rate != hostRate)
    {
        hostRate = rate;
        bool ok = rate == kDspRate;
        if (! ok && rate > 0)
        {
            ok = srcInLeft->init(rate, kDspRate, 0.9f) == 1;
            ok = (srcOutLeft->init(kDspRate, rate, 0.9f) == 1) && ok;
            ok = (srcInRight->init(rate, kDspRate, 0.9f) == 1) && ok;
            ok = (srcOutRight->init(kDspRate, rate, 0.9f) == 1) && ok;
        }
        rateRefused = ! ok;
    }

    std::memset(carryL, 0, sizeof(carryL));
    std::memset(carryR, 0, sizeof(carryR));
    carryCount = (hostRate != kDspRate && ! rateRefused) ? kCarryReserve : 0;
    srcInLeft->clear();
    srcOutLeft->clear();
    srcInRight->clear();
    srcOutRight->clear();

    // Working arrays for the largest piece: the host's announced block, capped so
    // that a larger block than announced is processed in pieces without allocating.
    maxChunk = std::clamp(samplesPerBlock, 32, kLargestPiece);
    const double ratio = (hostRate > 0 && ! rateRefused) ? (double) kDspRate / hostRate : 1.0;
    const size_t n48 = (size_t) std::ceil(maxChunk * ratio) + 64;
    const size_t nOut = (size_t) maxChunk + 64;
    work48L.assign(n48, 0.0f);
    work48R.assign(n48, 0.0f);
    workOutL.assign(nOut, 0.0f);
    workOutR.assign(nOut, 0.0f);
    workInMono.assign((size_t) maxChunk, 0.0f);

    // Pad, roll and touch presses from before the pause are not played after it.
    for (int row : { tvqrow::RollButton, tvqrow::KickButton, tvqrow::SnareButton, tvqrow::ClapButton,
                     tvqrow::HihatButton, tvqrow::XpadTouch })
    {
        EdgeUp[row].store(0);
        frameEdgeUp[row] = 0;
    }
    // A playing loop of slot 1 restarts on the first frame.
    if (const int bank = JudgeBankSw(); bank != 0 && GetSamplerInfoIsLoop(bank - 1, 0) && GetSamplerPlayState(0) == 1)
        loopPlayCount[0] = (int64_t) ((double) GetSamplePlayTimeLength(bank - 1, 0) * 0.001 * 48000.0);

    meterFrames = 0;
    meterInputPeak = meterOutputPeak = 0.0f;
    dsp->input_level_meter = 0.0f;
    dsp->master_level_meter = 0.0f;

    beatManager->CalcNudgeConvertCoef(sampleRate);
    setLatencySamples(latencyForRate(hostRate));
    parameterManager.setProcessingPrepared(true);
    suspendProcessing(false);
}

void Tvq7700pluginAudioProcessor::releaseResources()
{
    suspendProcessing(true);
    parameterManager.setProcessingPrepared(false);
    resetQueues();
    lastSelectedSceneFx = 0;
    srcInLeft->clear();
    srcInRight->clear();
    dsp->init_buffer();
    dsp->clear_buffer();
    srcOutLeft->clear();
    srcOutRight->clear();
    meterFrames = 0;
    meterInputPeak = meterOutputPeak = 0.0f;
    dsp->input_level_meter = 0.0f;
    dsp->master_level_meter = 0.0f;
}

void Tvq7700pluginAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the whole block: a tail decaying into
    // silence must not cost more than silence. The host's own modes come back after.
    const juce::ScopedNoDenormals noDenormals;
    // The block is the rows' writer from here to its end (what other threads queued lands
    // first), unless another thread holds the gate: then it queues its own writes.
    struct BlockWrites
    {
        ParameterManager& m;
        explicit BlockWrites(ParameterManager& pm) : m(pm) { m.beginAudioBlock(); }
        ~BlockWrites() { m.endAudioBlock(); }
    } blockWrites { parameterManager };
    if (isSuspended())
        return;

    const int n = buffer.getNumSamples();
    blockCount48 = hostSamplesAt48k(n);
    UpdatePlayInfo();

    if (maxChunk <= 0)
    {
        // Never prepared: nothing to convert with; hand back silence.
        buffer.clear();
        ProcessBlockEndPhase();
        return;
    }

    for (int start = 0; start < n; start += maxChunk)
        processChunk(buffer, start, std::min(maxChunk, n - start));

    ProcessBlockEndPhase();

    // Clear the output channels that have no input.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear(ch, 0, n);
}

void Tvq7700pluginAudioProcessor::processChunk(juce::AudioBuffer<float>& buffer, int start, int n)
{
    // At a rate the converters refuse (or before a real rate is known) the input is
    // passed through as it is.
    if (rateRefused)
        return;
    const int numIn = std::min(getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOut = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    if (numIn <= 0 || numOut <= 0)
        return;
    const bool mono = numIn == 1;

    const float* in[2] = { buffer.getReadPointer(0, start),
                           buffer.getReadPointer(numIn > 1 ? 1 : 0, start) };
    float* out[2] = { buffer.getWritePointer(0, start),
                      numOut > 1 ? buffer.getWritePointer(1, start) : nullptr };

    float* left48 = work48L.data();
    float* right48 = work48R.data();
    int count48 = 0;
    int outCount = n;

    BeforeSRC(in, numIn, n, left48, right48, &count48);
    DSPProcess(left48, right48, count48);
    AfterSRC(out, numOut, mono, count48, left48, right48, n, &outCount);

    if (outCount < n)
    {
        // Fewer samples than the block needs: repeat the last one, or silence when none came.
        for (int ch = 0; ch < std::min(numOut, 2); ++ch)
        {
            const float fill = outCount > 0 ? out[ch][outCount - 1] : 0.0f;
            std::fill(out[ch] + outCount, out[ch] + n, fill);
        }
    }
}

void Tvq7700pluginAudioProcessor::BeforeSRC(const float* const* in, int numIn, int n,
                                            float* left48, float* right48, int* count48)
{
    const float* srcL = in[0];
    const float* srcR = numIn > 1 ? in[1] : in[0];

    if (hostRate == kDspRate)
    {
        for (int i = 0; i < n; ++i)
        {
            left48[i] = boundedInput(srcL[i]);
            right48[i] = boundedInput(srcR[i]);
        }
        *count48 = n;
        return;
    }

    // A bad sample must not poison the converters' history: clean the input first.
    float* clean = workInMono.data();
    for (int i = 0; i < n; ++i)
        clean[i] = boundedInput(srcL[i]);
    int countL = 0, countR = 0;
    srcInLeft->convert(n, clean, left48, &countL);
    if (numIn > 1)
        for (int i = 0; i < n; ++i)
            clean[i] = boundedInput(srcR[i]);
    srcInRight->convert(n, clean, right48, &countR);
    *count48 = std::min(countL, countR);
}

void Tvq7700pluginAudioProcessor::DSPProcess(float* left48, float* right48, int count48)
{
    int r = 0, w = 0;
    while (r < count48)
    {
        // Input into the queue.
        const int k = count48 - r;
        const int takeIn = std::min(k, kDspFrame - inFill);
        std::memcpy(inQueueL + inFill, left48 + r, sizeof(float) * (size_t) takeIn);
        std::memcpy(inQueueR + inFill, right48 + r, sizeof(float) * (size_t) takeIn);
        inFill += takeIn;
        r += takeIn;

        // Output out of the queue, at positions already read.
        const int m = count48 - w;
        const int takeOut = std::min(m, outAvailable);
        const int head = kDspFrame - outAvailable;
        std::memcpy(left48 + w, outQueueL + head, sizeof(float) * (size_t) takeOut);
        std::memcpy(right48 + w, outQueueR + head, sizeof(float) * (size_t) takeOut);
        outAvailable -= takeOut;
        w += takeOut;

        if (inFill == kDspFrame)
        {
            runDspFrame();
            inFill = 0;
            outAvailable = kDspFrame;
        }
    }
}

void Tvq7700pluginAudioProcessor::runDspFrame()
{
    DSPStartPhase();
    dsp->clear_buffer();
    const float bpm = (float) AutoTapMain(blockCount48);
    const uint16_t xpad = CreateXPadFXCommand(beatStep);
    if (overDub->GetShowOverDubAnimationFlag() != 0)
        PostCueOverDubAnimationInfo(overDub->GetOverDubAnimationCommand());
    SetBankSamplerIsLoopFlag();
    const uint16_t time = CalcTimeParam(bpm);
    CommandWrite(dsp->cmd_block_main, dsp->cmd_block_sampler, time, xpad);

    dsp->command_read();
    dsp->copy_input_buf(inQueueL, inQueueR);
    dsp->check_input_level_meter();
    dsp->rbnfx_subproc();
    dsp->rbnfx_level();
    dsp->source_select();
    dsp->isofx_subproc();
    dsp->scnfx_subproc();
    dsp->relfx_subproc();
    dsp->mix_master_data();
    dsp->calc_master_level();
    dsp->copy_output_buf(outQueueL, outQueueR);
    dsp->check_master_level_meter();
    dsp->etc_set_level_meter();

    meterInputPeak = std::max(meterInputPeak, dsp->input_level_meter);
    meterOutputPeak = std::max(meterOutputPeak, dsp->master_level_meter);
    if (meterFrames < 450)
        ++meterFrames;
    else
    {
        postLevelMeters(meterInputPeak, meterOutputPeak);
        meterInputPeak = meterOutputPeak = 0.0f;
        meterFrames = 0;
    }

    DSPEndPhase();
}

void Tvq7700pluginAudioProcessor::AfterSRC(float* const* out, int numOut, bool mono, int count48,
                                           float* left48, float* right48, int n, int* outCount)
{
    float* left = workOutL.data();
    float* right = workOutR.data();
    int produced = 0;

    if (hostRate == kDspRate)
    {
        const int m = std::min(count48, (int) workOutL.size());
        std::memcpy(left, left48, sizeof(float) * (size_t) m);
        if (! mono)
            std::memcpy(right, right48, sizeof(float) * (size_t) m);
        produced = m;
    }
    else
    {
        int countL = 0, countR = 0;
        srcOutLeft->convert(count48, left48, left, &countL);
        if (! mono)
            srcOutRight->convert(count48, right48, right, &countR);
        else
            countR = countL;
        produced = std::min(countL, countR);
    }

    *outCount = produced;
    CopySampleAfterSRC(out, numOut, n, left, mono ? left : right, outCount);
}

void Tvq7700pluginAudioProcessor::CopySampleAfterSRC(float* const* out, int numOut, int n,
                                                     const float* left, const float* right, int* outCount)
{
    const bool two = numOut >= 2 && out[1] != nullptr;
    const int c = carryCount;
    const int m = *outCount;

    const int fromCarry = std::min(c, n);
    std::memcpy(out[0], carryL, sizeof(float) * (size_t) fromCarry);
    if (two)
        std::memcpy(out[1], carryR, sizeof(float) * (size_t) fromCarry);
    // Samples of the carry that do not fit (only possible with tiny blocks) move up.
    const int carryLeft = c - fromCarry;
    std::memmove(carryL, carryL + fromCarry, sizeof(float) * (size_t) carryLeft);
    std::memmove(carryR, carryR + fromCarry, sizeof(float) * (size_t) carryLeft);
    carryCount = carryLeft;

    const int room = n - fromCarry;
    const int direct = std::min(m, room);
    std::memcpy(out[0] + fromCarry, left, sizeof(float) * (size_t) direct);
    if (two)
        std::memcpy(out[1] + fromCarry, right, sizeof(float) * (size_t) direct);
    *outCount = fromCarry + direct;

    // What is left goes into the carry, which never grows past its capacity.
    const int extra = std::min(m - direct, kCarryCapacity - carryCount);
    if (extra > 0)
    {
        std::memcpy(carryL + carryCount, left + direct, sizeof(float) * (size_t) extra);
        std::memcpy(carryR + carryCount, right + direct, sizeof(float) * (size_t) extra);
        carryCount += extra;
    }
}

void Tvq7700pluginAudioProcessor::ProcessBlockEndPhase()
{
    prevHostPpq = hostPpq;
    prevHostPlaying = hostIsPlaying;
}
