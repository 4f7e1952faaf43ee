// The X-PAD section command: pad and roll triggers from the sound buttons, the touch
// strip and the beat clock in normal mode, the overdub sequencer's input and the Delete
// and Mute buttons in overdub mode, and the sampler loop lengths and their animation.
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>

using namespace tvqrow;

namespace
{
// Turns button edges, the strip and beat flags into trigger words, with bit 0 for the roll and
// bits 1 to 4 for the sounds. NormalModeXPadSectionProcess builds the word, and the two
// SetNormalRoll methods add bit 0 to a word passed in. With Quantize on, a vector of 1 fires at
// once, while -1 leaves a request in headRequest or normalRollQuantizeFlag for a later grid line.
// CreateOverDubCommand instead feeds the overdub sequencer or collects bits in
// overdubInputCommand. Edges, the vector and headRequest are cleared by the code that uses them,
// so the order of calls matters.
constexpr int kDefaultPositionValues[5] = { 12, 14, 0, 3, 5 };   // 1/8, 1/4, 1/2, 1, 2 beats
constexpr int kCustomizeRollType = 173;
constexpr int kCustomizePositions = 268;
constexpr int kQuarter = 12;
} // namespace

int Tvq7700pluginAudioProcessor::xpadPos() const
{
    const int p = getParameterRaw(XpadDspPosition);
    return p >= 0 && p <= 4 ? p : -1;
}

int Tvq7700pluginAudioProcessor::rollType() const
{
    return JudgeDefaultUserSw() == 1 ? getCustomizeData(kCustomizeRollType) : 0;
}

// The other methods read the converted xpadDivision, so this has to run again after the user
// switch or the customize positions change.
void Tvq7700pluginAudioProcessor::SetDirectXpadPos()
{
    const bool user = JudgeDefaultUserSw() == 1;
    for (int i = 0; i < 5; ++i)
        xpadDivision[i] = (uint16_t) BeatManager::ConvertXPadToBeatIndex(
            user ? getCustomizeData(kCustomizePositions + i) : kDefaultPositionValues[i]);
}

uint16_t Tvq7700pluginAudioProcessor::GetNowSelectXPadFxButton() const
{
    uint16_t bits = 0;
    for (int k = 0; k < 5; ++k)
        if (isLit(RollButton + k))
            bits |= (uint16_t) (1u << k);
    return bits;
}

void Tvq7700pluginAudioProcessor::CreateOverDubCommand()
{
    // Delete and Mute consume the edges, so that the same press does not act again later in the
    // frame. Plain overdub input leaves them in place; GetOverDubSlipRollCommand still reads the
    // roll button's edge.
    const auto takeSoundEdges = [this](bool consume) {
        uint16_t bits = 0;
        for (int k = 0; k < 5; ++k)
            if (frameEdgeUp[RollButton + k] != 0)
            {
                bits |= (uint16_t) (1u << k);
                if (consume)
                    frameEdgeUp[RollButton + k] = 0;
            }
        return bits;
    };
    const bool touchedNow = frameEdgeUp[XpadTouch] != 0;

    if (isOn(DeleteButton))
    {
        uint16_t bits = takeSoundEdges(true);
        if ((bits & 1) != 0)
            DirectRollStopFlag.store(1);
        if (touchedNow)
            bits |= 0xFF00;
        overDub->DeleteNow(bits);
    }
    else if (isOn(MuteButton))
    {
        uint16_t bits = takeSoundEdges(true);
        if (touchedNow)
        {
            postQueue(0.0f, 0.0f, 0, 4, OverDubAnimationMessage);
            bits |= 0xFF00;
        }
        overDub->ToggleMuteNow(bits);
    }
    else
    {
        overdubInputCommand |= takeSoundEdges(false);
        if (touchedNow)
            overdubInputCommand |= 0x3000;
        // Replaces the position bits instead of adding to them, or two positions would mix:
        // position 2 gives 0x0300, and no position (-1) gives 0.
        if (isOn(XpadTouch))
            overdubInputCommand = (uint16_t) ((overdubInputCommand & ~0x0F00) | ((xpadPos() + 1) << 8));
    }
}

void Tvq7700pluginAudioProcessor::OverDubInit()
{
    overdubStartState = 0;
    overdubInputCommand = 0;
    if (muteReleaseFlag)
        overDub->ClearMuteSequence();
    overDub->ClearExclusiveSequence();
}

uint16_t Tvq7700pluginAudioProcessor::NormalModeXPadSectionProcess()
{
    const int pos = xpadPos();
    const int d = pos < 0 ? 0 : xpadDivision[pos];
    uint16_t f = 0;
    if (pos >= 0)
    {
        f |= EachProcXPadTouchStateForRoll(isLit(RollButton), d);
        for (int k = 0; k < 4; ++k)
            f |= (uint16_t) (EachProcXPadTouchState(isLit(KickButton + k), d) << (k + 1));
        if (isOn(HoldButton))
            for (int row = KickButton; row <= HihatButton; ++row)
                frameEdgeUp[row] = 0;
    }
    if (isLit(RollButton))
        f |= GetHeadRequestEndForRoll(d);
    for (int k = 0; k < 4; ++k)
        if (isLit(KickButton + k))
            f |= (uint16_t) (GetHeadRequestEnd(d) << (k + 1));
    return f;
}

uint16_t Tvq7700pluginAudioProcessor::EachProcXPadTouchState(bool lit, int d)
{
    if (! lit)
        return 0;
    const uint16_t a = (isOn(XpadTouch) || isOn(HoldButton)) ? beatManager->GetDirectBeatFlag(d) : 0;
    if (! isOn(QuantizeButton))
    {
        // A fresh touch triggers at once, unless the roll button is lit and a roll is already
        // running; then the beat flag decides.
        if (frameEdgeUp[XpadTouch] != 0)
            return (! isLit(RollButton) || RollIndex.load() == 1) ? 1 : a;
        return a;
    }
    const int v = beatManager->GetQuantizeVector();
    if (v == 1)
    {
        beatManager->SetQuantizeVector(0);
        return 1;
    }
    if (v == -1)
    {
        beatManager->SetQuantizeVector(0);
        const int old = headRequest;
        headRequest = 1;
        return old != 0 ? 1 : 0;
    }
    return a;
}

uint16_t Tvq7700pluginAudioProcessor::EachProcXPadTouchStateForRoll(bool lit, int d)
{
    if (! lit)
        return 0;
    const uint16_t a = (isOn(XpadTouch) || isOn(HoldButton)) ? beatManager->GetSlipReRecOffsetDirectBeatFlag(d) : 0;
    if (! isOn(QuantizeButton))
    {
        if (frameEdgeUp[XpadTouch] != 0)
            return RollIndex.load() == 1 ? 1 : a;
        return a;
    }
    // The vector is cleared once read as 1 or -1, so it serves a single call. Unlike the sound
    // version, -1 returns the beat flag here, whatever headRequest held.
    const int v = beatManager->GetQuantizeVector();
    if (v == 1)
    {
        beatManager->SetQuantizeVector(0);
        return 1;
    }
    if (v == -1)
    {
        headRequest = 1;
        beatManager->SetQuantizeVector(0);
    }
    return a;
}

uint16_t Tvq7700pluginAudioProcessor::GetHeadRequestEnd(int d)
{
    // The request waits for a line of division 12 or a higher index: d = 3 waits on 12, d = 14 on
    // 14. Clearing it makes the answer a single one, even with several buttons lit.
    if (headRequest == 0 || beatManager->GetDirectBeatFlag(std::max(d, kQuarter)) == 0)
        return 0;
    headRequest = 0;
    beatManager->SetQuantizeReWriteBlockFlag(1);
    return 1;
}

uint16_t Tvq7700pluginAudioProcessor::GetHeadRequestEndForRoll(int d)
{
    if (headRequest == 0 || beatManager->GetSlipReRecOffsetDirectBeatFlag(std::max(d, kQuarter)) == 0)
        return 0;
    headRequest = 0;
    beatManager->SetQuantizeReWriteBlockFlag(1);
    return 1;
}

// Covers the roll button pressed while the strip is already touched or held. With a vector of -1
// the start is put off, and SetNormalRollSampleAfterQuantize adds bit 0 on the next matching line.
uint16_t Tvq7700pluginAudioProcessor::SetNormalRollButtonEvent(uint16_t f)
{
    if (RollIndex.load() != 1 || ! (isOn(XpadTouch) || isOn(HoldButton)) || xpadPos() < 0
        || frameEdgeUp[RollButton] == 0)
        return f;
    beatManager->SetNormalRollOffset(getParameterRaw(QuantizeButton));
    if (! isOn(QuantizeButton) || beatManager->GetQuantizeVector() == 1)
        return (uint16_t) (f | 1);   // the roll starts now
    if (beatManager->GetQuantizeVector() == -1)
    {
        normalRollQuantizeFlag = true;
        beatManager->SetQuantizeVector(0);
    }
    return f;
}

uint16_t Tvq7700pluginAudioProcessor::SetNormalRollSampleAfterQuantize(uint16_t f)
{
    const int pos = xpadPos();
    const int d = pos < 0 ? 0 : xpadDivision[pos];
    if (normalRollQuantizeFlag && beatManager->GetSlipReRecOffsetDirectBeatFlag(std::max(d, kQuarter)) != 0)
    {
        normalRollQuantizeFlag = false;
        return (uint16_t) (f | 1);
    }
    return f;
}

void Tvq7700pluginAudioProcessor::PostCueOverDubAnimationInfo(uint16_t animation)
{
    if (isOn(OverDubButton))
        postQueue(0.0f, 0.0f, animation, kOverDubSequenceAnimation, OverDubAnimationMessage);
}

// The sampler tempo is in hundredths of a BPM, and the length is rounded to quarter beats, at
// least one. 48000 frames at 12000 are 1000 ms of 500 ms beats, so 2 beats; at an internal 100 BPM
// the result is 1200. A zero tempo returns 0 before it can divide.
int Tvq7700pluginAudioProcessor::GetSamplePlayTimeLength(int bank, int slot) const
{
    const double frames = (double) (GetSamplerInfoEnd(bank, slot) - GetSamplerInfoStart(bank, slot));
    const double tempo = (double) GetSamplerBPM(bank, slot) / 100.0;
    if (! (tempo > 0.0))
        return 0;
    const double beats = (frames / 48000.0 * 1000.0) / (60.0 / tempo * 1000.0);
    const double q = std::max(0.25, std::floor(4.0 * beats + 0.5) * 0.25);
    return (int) (uint16_t) msOfBeats(q);
}

// Gives 0 only with the kick button lit and a valid position that is touched or held.
int Tvq7700pluginAudioProcessor::CheckLoopFlagOut() const
{
    if (! isLit(KickButton))
        return 1;
    if (isOn(HoldButton) && xpadPos() >= 0)
        return 0;
    if (isOn(XpadTouch))
        return xpadPos() < 0 ? 1 : 0;
    return 1;
}

void Tvq7700pluginAudioProcessor::SetLoopAnimation(int64_t count, int64_t previous, int slot)
{
    const double beatMs = 60.0 / GetInternalBPM() * 1000.0;
    const auto beatFraction = [beatMs](int64_t n) {
        const double beats = (double) n / 48000.0 * 1000.0 / beatMs;
        return beats - std::floor(beats);
    };
    // A fraction that does not grow marks a new beat: at 120 BPM a beat is 24000 samples, so going
    // from 23990 to 24010 falls from about 0.9996 to 0.0004 and posts. Slot 0 sends bit 1, value
    // 2.
    if (beatFraction(previous) >= beatFraction(count))
        postQueue(0.0f, 0.0f, (uint16_t) (1u << (slot + 1)), 1, LoopAnimationMessage);
}
