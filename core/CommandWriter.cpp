// Fills the engine's two command blocks once per frame from the rows, the customize
// values and the beat state. Word 0 of each block is written 0 first and 1 last.
#include "core/PluginProcessor.h"

#include "dsp/CommandBlock.h"

// Needs the edges DSPStartPhase collected and must run before DSPEndPhase clears them. The
// loopStartNow marks have to be up to date as well.
void Tvq7700pluginAudioProcessor::CommandWrite(uint16_t* mainBlock, uint16_t* samplerBlock, uint16_t t, uint16_t xpad)
{
    using namespace cmdw;
    // Leaving here consumes nothing: the roll stop flag and the panel's stop requests stay pending
    // for a later call.
    if (mainBlock == nullptr || samplerBlock == nullptr)
        return;

    // One consistent copy of the loaded customize values for this frame; if a load keeps
    // overlapping, the previous frame's copy stays in force. While nothing was written
    // since the copy in force was taken, it is still the current one.
    if (! customizeFrameTaken || parameterManager.customizeSequence() != customizeFrameSeq)
    {
        // The copy lands in a local array and replaces customizeFrame only on success, so a failed
        // attempt cannot leave the values in force half changed.
        int32_t fresh[tvqcustomize::kNumValues];
        uint32_t seq = 0;
        if (parameterManager.copyCustomizeData(fresh, &seq))
        {
            std::copy(std::begin(fresh), std::end(fresh), std::begin(customizeFrame));
            customizeFrameSeq = seq;
            customizeFrameTaken = true;
        }
    }
    const bool user = JudgeDefaultUserSw() == 1;
    auto cust = [&](int i) -> uint16_t {
        if (i < 0 || i >= tvqcustomize::kNumValues)
            return 0;
        return (uint16_t) (user ? customizeFrame[i] : getDefaultCustomizeData(i));
    };
    auto p = [&](int row) -> uint16_t { return (uint16_t) getParameterRaw(row); };

    const int iso = JudgeIsoFxSw();
    const int scene = JudgeSceneFxSw();
    const int rel = GetCustomizeReleaseFxNo();
    const double bpm = GetInternalBPM();

    // Roll code and the front-quantize mark.
    uint16_t r = 0, q = 0, qt = 0;
    // A direct stop replaces the roll state machine for this frame: ConvertBeatFlagRollCommand is
    // not called, and the quantize words stay 0.
    if (DirectRollStopFlag.load(std::memory_order_relaxed) != 0)
    {
        RollIndex.store(1, std::memory_order_relaxed);
        DirectRollStopFlag.store(0, std::memory_order_relaxed);
        lengthChangePending = 0;
        r = kStop;
    }
    else
    {
        r = ConvertBeatFlagRollCommand(xpad);
        // The mark is added after the roll conversion, which therefore sees xpad as it was passed
        // in. Bits 1..4, used for the pads below, are not touched.
        if (p(tvqrow::OverDubButton) != 0 && beatManager->GetQuantizeVector() == 1)
            xpad |= 0x20;
        if ((xpad & 0x20) != 0 && r == kPadPress && bpm > 0.0)
        {
            q = 1;
            const double ms = 60.0 / bpm * 1000.0 * beatManager->GetQuantizeValue();
            // Length of the quantize value in ms, limited to what a 16-bit word holds. At 120 BPM
            // a value of 0.25 gives 60 / 120 * 1000 * 0.25 = 125.
            qt = (uint16_t) (ms > 0.0 ? (ms < 65535.0 ? (int) ms : 65535) : 0);
        }
    }

    // Slot enables: a sampler bank plays only the slots that hold a sample.
    const int bank = JudgeBankSw();
    // Bank numbers start at 1 here but at 0 in the manager. With no bank selected all four slots
    // stay enabled.
    bool enabled[4] = { true, true, true, true };
    if (bank >= 1 && bank <= 4)
        for (int k = 0; k < 4; ++k)
            enabled[k] = parameterManager.getEachSlotEnableState(bank - 1, k);

    // Letting go of the lever forgets the remembered Scene FX, so its customize words go out as 0
    // in this frame. If a scene is still selected, the end of this method remembers it again and
    // the next frame carries its values.
    if (frameEdgeDown[tvqrow::ReleaseLever] != 0)
        lastSelectedSceneFx = 0;

    uint16_t* m = mainBlock;
    m[Valid] = 0;
    m[Status] = 0;
    m[Zero2] = 0;
    m[SixteenthTick] = beatManager->GetDirectBeatFlag(19);
    m[Zero4] = 0;
    m[BeatLength] = t;
    m[BeatLength6] = t;
    m[Zero7] = 0;
    m[InputButton] = p(tvqrow::InputButton);
    m[XpadButton] = p(tvqrow::XpadButton);
    m[IsoSelect] = (uint16_t) iso;
    m[IsoHi] = p(tvqrow::IsoHiVolume);
    m[IsoMid] = p(tvqrow::IsoMidVolume);
    m[IsoLow] = p(tvqrow::IsoLowVolume);
    m[IsoBeatLength] = t;
    m[DefaultSwitch] = (uint16_t) JudgeDefaultUserSw();
    m[Zero16] = 0;
    m[XpadLevel] = p(tvqrow::XpadLevelVolume);
    m[Zero18] = 0;
    m[Pitch] = p(tvqrow::PitchVolume);
    m[Zero20] = 0;
    m[Hold] = p(tvqrow::HoldButton);
    m[BeatLength22] = t;
    m[SamplerBank] = (uint16_t) bank;
    m[OverDub] = p(tvqrow::OverDubButton);
    m[Zero25] = 0;
    m[SceneSelect] = (uint16_t) scene;
    m[SceneVolume] = p(tvqrow::SceneVolume);
    m[Sub1] = p(tvqrow::Sub1Volume);
    m[Sub2] = p(tvqrow::Sub2Volume);
    m[SceneBeatLength] = t;
    m[Zero31] = m[Zero32] = m[Zero33] = 0;
    m[ReleaseSelect] = (uint16_t) JudgeReleaseFxSw();
    m[ReleaseLever] = (uint16_t) (p(tvqrow::ReleaseLever) * 85);
    m[ReleaseBeatLength] = t;
    m[LeverReleased] = (uint16_t) (frameEdgeDown[tvqrow::ReleaseLever] != 0 ? 1 : 0);
    m[Zero38] = m[Zero39] = m[Zero40] = m[Zero41] = 0;

    // A stop request from the panel wins over the roll code worked out above.
    if (CheckOSCAndRollOFF(tvqrow::RollButton))
    {
        RollIndex.store(1, std::memory_order_relaxed);
        m[Roll] = kStop;
    }
    else
    {
        m[Roll] = r;
    }
    for (int k = 0; k < 4; ++k)
    {
        // Relies on the four pad rows following KickButton without a gap, in slot order.
        const int row = tvqrow::KickButton + k;
        if (CheckOSCAndRollOFF(row))
            m[Pad1 + k] = kStop;
        else
            m[Pad1 + k] = (uint16_t) ((enabled[k] ? 1 : 0)
                                      & ((((xpad >> (k + 1)) & 1) | (frameEdgeUp[row] != 0 ? 1 : 0) | (loopStartNow[k] != 0 ? 1 : 0))));
    }
    m[Zero47] = 0;
    for (int w = BeatLength48; w <= BeatLength52; ++w)
        m[w] = t;

    const uint16_t mutes = GetMuteSequence();
    m[RollMute] = (uint16_t) (mutes & 1);
    m[PitchOff] = GetPitchOffFlag();
    m[RollPeriod] = rollLength;
    m[Quantize] = q;
    m[QuantizeTime] = qt;
    // Pad k takes bit k + 1, as bit 0 belongs to ROLL: mutes of 0x1D gives 1 for ROLL, 0 for the
    // first pad and 1 for the other three.
    for (int k = 0; k < 4; ++k)
        m[Pad1Mute + k] = (uint16_t) ((mutes >> (k + 1)) & 1);
    m[PitchRangeDown] = cust(234);
    m[PitchRangeUp] = cust(235);
    // The crossover choice is a USER setting only.
    m[IsoCrossLow] = (user && iso != 0) ? (uint16_t) customizeFrame[8 * iso - 2] : 0;
    m[IsoCrossHigh] = (user && iso != 0) ? (uint16_t) customizeFrame[8 * iso - 1] : 0;
    // 99 means that no Release FX is chosen. Otherwise each one has a stride of seven values, so
    // number 2 reads 166..169.
    for (int k = 0; k < 4; ++k)
        m[RelZone1 + k] = rel == 99 ? 0 : cust(7 * rel + 152 + k);
    for (int k = 0; k < 12; ++k)
        m[KickGain + k] = cust(196 + k);

    // The Scene customize row follows the selected Scene FX and stays on the last one.
    const int s = scene != 0 ? scene : lastSelectedSceneFx;
    // Twelve values per scene: scene 1 covers indexes 32..43. The test is on the remembered scene,
    // so a first selection sends zeros for one frame.
    auto S = [&](int k) -> uint16_t { return lastSelectedSceneFx != 0 ? cust(12 * s + k) : 0; };
    m[SceneCustom + 0] = S(20);
    m[SceneCustom + 1] = 0;
    m[SceneCustom + 2] = 0;
    for (int k = 0; k < 7; ++k)
        m[SceneCustom + 3 + k] = S(21 + k);
    m[SceneCustom + 10] = S(29);
    m[SceneCustom + 11] = S(30);
    m[SceneCustom + 12] = S(31);
    m[SceneCustom + 13] = S(31);
    // Offset 28 goes behind 29..31, so the words do not follow the order of the values.
    m[SceneCustom + 14] = S(28);
    for (int k = 0; k < kIsoCustomCount; ++k)
        m[IsoCustom + k] = iso != 0 ? cust(8 * iso - 8 + k) : 0;
    m[Valid] = 1;

    uint16_t* sb = samplerBlock;
    sb[SValid] = 0;
    for (int w = 1; w <= 5; ++w)
        sb[w] = 0;
    // The sequence is read before the slot infos, so a load that changes it during the loop causes
    // another pass next frame.
    if (const uint32_t seq = parameterManager.samplerInfoSequence(); ! samplerInfoTaken || seq != samplerInfoSeq)
    {
        for (int a = 0; a < 4; ++a)
        {
            // The stored BPM is in hundredths: 12000 stands for 120.0.
            for (int k = 0; k < 4; ++k)
                samplerBeatLengths[4 * a + k] = CalcTimeParam((float) GetSamplerBPM(a, k) / 100.0f);
            samplerLoopFlags[a] = GetSamplerInfoIsLoop(a, 0) ? 1 : 0;
        }
        samplerInfoSeq = seq;
        samplerInfoTaken = true;
    }
    for (int w = 0; w < 16; ++w)
        sb[SBeatLength + w] = samplerBeatLengths[w];
    for (int a = 0; a < 4; ++a)
        sb[SLoopFlag + a] = samplerLoopFlags[a];
    sb[SValid] = 1;

    // Updated only after the customize words are built; scene 0 leaves the last choice in place.
    if (scene != 0)
        lastSelectedSceneFx = scene;
    // Cleared last, because the roll and pad checks above all read the same requests.
    ClearOSCAndRollOFFRequest();
}
