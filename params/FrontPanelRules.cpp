/*
 * Decides what one changed panel row does to the others: which buttons of a group go off, how the
 * X-PAD position, OverDub, Hold and the sampler loops follow, and what has to wait for the release
 * lever. GroupExlusive holds the ordinary rules. The Release FX methods work with a running value
 * and a requested value for each element, and EndReleaseFX settles the difference between them.
 * The display methods turn rows, levels and overdub states into what the panel shows.
 */
#include "params/FrontPanelRules.h"

#include "core/beat/BeatOverDub.h"
#include "params/ParameterManager.h"

#include <algorithm>
#include <cmath>

using namespace tvqrow;

namespace
{
// The third Release FX reads 156 + 14 = 170, then 171 and 172.
constexpr int kReleaseInfoBase = 156;   // IsolateCb, SceneCb, XpadCb of VinylBrake; +7 per Release FX

bool isSlideSwitch(int row) { return (row >= VinylBrakeSwitch && row <= BackSpinSwitch) || row == DefaultSwitch || row == UserSwitch; }
bool isBankRow(int row) { return row >= BankLed1Button && row <= BankLed4Button; }
// The two effect sections whose switching off by the user waits for the lever to return.
bool isLatchedSection(int row) { return FrontPanelRules::CheckIsoIndex(row) || FrontPanelRules::CheckSceneIndex(row); }
} // namespace

int FrontPanelRules::raw(int row) const
{
    return manager.getParameterRaw(row);
}

void FrontPanelRules::switchOff(int row, bool viaMessage)
{
    // Posted, the change takes the host-notifying path when it lands; applied at once,
    // inside whatever change caused it (the host's too), the host is told here.
    if (viaMessage)
        manager.postToSelf(row, 0);
    else
    {
        manager.setParameter(row, 0.0f, false);
        manager.reportRuleChange(row);
    }
}

//==============================================================================
// Groups

void FrontPanelRules::getExclusiveGroupIndex(int row, int& first, int& last)
{
    // A row outside these groups leaves first and last untouched, so the caller presets them to
    // -1.
    static constexpr int groups[][2] = { { IsolatorButton, GateDriveButton }, { BpfEchoButton, ReverbDownButton },
                                         { VinylBrakeSwitch, BackSpinSwitch }, { DefaultSwitch, UserSwitch },
                                         { BankLed1Button, BankLed4Button } };
    for (const auto& g : groups)
        if (row >= g[0] && row <= g[1])
        {
            first = g[0];
            last = g[1];
            return;
        }
}

// Looks for the lowest lit row of the group and reports true if that is not the row itself; other
// is filled in either case. It relies on the group having at most one lit row before the change.
// With VinylBrakeSwitch still on and EchoSwitch asked about, it gives VinylBrakeSwitch.
bool FrontPanelRules::isNecessaryToExclusiveOff(int row, int& other)
{
    int first = -1, last = -1;
    getExclusiveGroupIndex(row, first, last);
    if (first < 0)
        return false;
    for (int i = first; i <= last; ++i)
        if (raw(i) != 0)
        {
            other = i;
            return i != row;
        }
    return false;
}

// Switches off at once each other lit row of the group, leaving slide switches to
// slideSwitchExclusive. For a bank the flag is up during the change: for that moment no bank may
// be lit, and CheckBankSelectedState would otherwise stop the loops.
void FrontPanelRules::JudgeButtonGroup(int row, int first, int last)
{
    for (int i = first; i <= last; ++i)
    {
        if (i == row || raw(i) == 0 || isSlideSwitch(i))
            continue;
        const bool bank = isBankRow(i);
        if (bank)
            bankChangeByGroup.store(true);
        switchOff(i, false);
        if (bank)
            bankChangeByGroup.store(false);
    }
}

// Moves the light, not the value: the rows' own parameters stay as they are, and the display
// parameter passes from one sound to the next.
void FrontPanelRules::JudgeButtonDisplayGroup(int row, int first, int last)
{
    if (auto* e = manager.getElement(row))
        e->setDisplayParameter(1);
    for (int i = first; i <= last; ++i)
    {
        auto* e = manager.getElement(i);
        if (i == row || e == nullptr || e->getDisplayParameter() == 0)
            continue;
        e->setDisplayParameter(0);
        if (raw(OverDubButton) == 1)
            continue;
        if (raw(ReleaseLever) == 0)
            manager.NotifyToGuiSetRequestValue(i, 0, false);
        else
            NotifyToGuiIntoReleaseFX(i, 0, false);
    }
}

// Switching on matters for the groups, switching off for OverDub, Hold and the touch alone. Slide
// switch rows go through JudgeButtonGroup without effect.
void FrontPanelRules::GroupExlusive(int row, int value)
{
    if (value != 0)
    {
        if (row == TapButton)
            ExclusiveTapOn(TapButton, false);
        else if (CheckIsoIndex(row))
            JudgeButtonGroup(row, IsolatorButton, GateDriveButton);
        else if (row >= RollButton && row <= HihatButton)
            ExclusiveRollToHiHatOn(row);
        else if (row == OverDubButton)
            ExclusiveOverDubOn(OverDubButton, false);
        else if (row == HoldButton)
            ExclusiveHoldOn();
        else if (CheckSceneIndex(row))
            JudgeButtonGroup(row, BpfEchoButton, ReverbDownButton);
        else if (row >= VinylBrakeSwitch && row <= BackSpinSwitch)
            JudgeButtonGroup(row, VinylBrakeSwitch, BackSpinSwitch);
        else if (row == DefaultSwitch || row == UserSwitch)
            JudgeButtonGroup(row, DefaultSwitch, UserSwitch);
        else if (isBankRow(row))
            ExclusiveBankShiftOn(row);
        else if (row == DeleteButton || row == MuteButton)
            JudgeButtonGroup(row, DeleteButton, MuteButton);
        return;
    }
    if (row == OverDubButton)
        ExclusiveOverDubOff();
    else if (row == HoldButton)
        ExclusiveHoldOff();
    else if (row == XpadTouch)
        ExclusiveXPadRelease();
}

void FrontPanelRules::slideSwitchExclusive(int row)
{
    int other = -1;
    if (! isSlideSwitch(row) || ! isNecessaryToExclusiveOff(row, other))
        return;
    auto* e = manager.getElement(other);
    e->setMidiOutRequest(false);   // the unit moves its own switch
    if (raw(ReleaseLever) > 0 && row != ReleaseLever)
        e->SetFromGroupExclusiveRequestFlag();
    manager.setParameterNotifyingHost(other, 0.0f, false);
}

//==============================================================================
// Tap, OverDub, Hold and the X-PAD

void FrontPanelRules::ExclusiveTapOn(int, bool viaMessage)
{
    // A tap switches AUTO off, but not while a nudge button is on.
    if (raw(AutoButton) != 1 || raw(NudgePlusButton) != 0 || raw(NudgeMinusButton) != 0)
        return;
    manager.sendToHardware(AutoButton, 0.0f);
    switchOff(AutoButton, viaMessage);
}

void FrontPanelRules::ExclusiveOverDubOn(int, bool viaMessage)
{
    // Hold's switching off goes to the unit as well; Delete and Mute have no message of their own,
    // as sendMidiRequest refuses their rows.
    if (raw(HoldButton) == 1)
    {
        manager.sendToHardware(HoldButton, 0.0f);
        switchOff(HoldButton, viaMessage);
    }
    if (raw(DeleteButton) == 1)
        switchOff(DeleteButton, viaMessage);
    if (raw(MuteButton) == 1)
        switchOff(MuteButton, viaMessage);
    for (auto& s : samplerPlayState)
        s.store(0);
}

void FrontPanelRules::ExclusiveOverDubOff()
{
    // A linked unit gets the mute control of the lit X-PAD sound (the last lit in row order).
    int lit = -1;
    for (int row = RollButton; row <= HihatButton; ++row)
        if (manager.getElementsDisplayParameter(row) == 1)
            lit = row;
    if (lit >= 0 && manager.link().isSending())
        manager.link().sendAdditionalMidiRequest(kMuteRollMidi + lit - RollButton, 127);
    // One slot shared by three causes: 1 from EndReleaseFX, 2 from here, 3 from a stopped loop. A
    // newer request replaces one not yet read.
    oscAndRollOffRequest.store(2);
}

// A position of -1 means none. It goes to the element directly, not through manager.setParameter.
void FrontPanelRules::lapseXpadPosition()
{
    if (auto* e = manager.getElement(XpadDspPosition))
        e->setParameter(-1);
    manager.setValueRequestToGui(XpadDspPosition, -1);
}

// The position lives as long as the pad is touched or Hold is on; the two methods after this one
// each check the other condition before dropping it. Here a position left over without a touch is
// dropped, so Hold starts with none.
void FrontPanelRules::ExclusiveHoldOn()
{
    if (raw(XpadTouch) == 0 && raw(XpadDspPosition) >= 0)
        lapseXpadPosition();
}

void FrontPanelRules::ExclusiveHoldOff()
{
    if (raw(XpadTouch) == 0)
        lapseXpadPosition();
}

void FrontPanelRules::ExclusiveXPadRelease()
{
    if (raw(HoldButton) == 0)
        lapseXpadPosition();
}

void FrontPanelRules::ExclusiveRollToHiHatOn(int row)
{
    // KickButton and the three rows after it are slots 0..3 and RollButton gives -1; a bank switch
    // of 0 gives bank -1. Either one skips the loop handling.
    const int slot = row - KickButton;
    const int bank = JudgeBankSw() - 1;
    if (slot >= 0 && bank >= 0 && raw(OverDubButton) != 1 && manager.GetSamplerInfoIsLoop(bank, slot))
    {
        if (samplerPlayState[slot].load() != 0)
        {
            // A second press stops the playing loop, and sounds nothing.
            samplerPlayState[slot].store(0);
            manager.ClearEdgeUp(row);
            oscAndRollOffRequest.store(3);
            return;
        }
        // The edge is taken once through GetAndClearSamplerPlayEdgeUp; the play state follows at
        // once only without Quantize.
        samplerPlayEdgeUp[slot].store(1);
        if (raw(QuantizeButton) == 1)
            manager.ClearEdgeUp(row);   // the processor starts it on the beat
        else
            samplerPlayState[slot].store(1);
    }
    JudgeButtonDisplayGroup(row, RollButton, HihatButton);
}

//==============================================================================
// Banks

void FrontPanelRules::ExclusiveBankShiftOn(int row)
{
    JudgeButtonGroup(row, BankLed1Button, BankLed4Button);
    CheckBankLoopEnd(row - BankLed1Button);
}

// With Bank Shift on, the sound buttons select banks. RollButton switches the lit bank off; the
// next four rows toggle banks 1 to 4, so KickButton + 1 gives BankLed2Button. Letting go posts the
// button's own 0. True means the change is dealt with here; false means it is not a bank
// selection.
bool FrontPanelRules::ConvertBankShiftModeForSetParameter(int row, int newValue, int oldValue)
{
    if (row < RollButton || row > HihatButton || raw(BankShiftButton) != 1 || newValue == oldValue)
        return false;
    // Stored at once, so the next change of this button is compared with its present state even
    // when a bank is what gets posted.
    manager.getElement(row)->setParameter(newValue);

    int mapped = row;
    int value = newValue;
    if (newValue != 0)
    {
        if (row == RollButton)
        {
            mapped = -1;
            for (int i = BankLed1Button; i <= BankLed4Button && mapped < 0; ++i)
                if (raw(i) != 0)
                    mapped = i;
            if (mapped < 0)
                return true;   // no bank lit: nothing to switch off
            value = 0;
        }
        else
        {
            mapped = BankLed1Button + (row - KickButton);
            value = raw(mapped) != 0 ? 0 : 1;
            if (! manager.getBankEnableState(mapped - BankLed1Button))
                value = 0;   // a bank without a loaded sample cannot be lit
        }
    }

    int other = -1;
    if (isBankRow(mapped) && value != 0 && isNecessaryToExclusiveOff(mapped, other))
    {
        if (raw(ReleaseLever) > 0)
            manager.getElement(mapped)->SetFromGroupExclusiveRequestFlag();
        // Stays set after this method, because the new bank is posted and lands later: until then
        // no bank is lit, and CheckBankSelectedState must not stop the loops.
        bankChangeByMessage.store(true);
        manager.getElement(other)->setMidiOutRequest(false);
        manager.setParameterNotifyingHost(other, 0.0f, false);
    }
    manager.getElement(mapped)->setMidiOutRequest(true);
    manager.postToSelf(mapped, value);
    return true;
}

// A playing loop carries over to the new bank if the same slot there is a loop too. Slot 0 also
// decides whether the loop animation ends.
void FrontPanelRules::CheckBankLoopEnd(int bank)
{
    for (int slot = 0; slot < 4; ++slot)
        if (! manager.GetSamplerInfoIsLoop(bank, slot))
            samplerPlayState[slot].store(0);
    if (! manager.GetSamplerInfoIsLoop(bank, 0))
        manager.showLoopAnimationToGui(0, 2);
}

// Loops go on while a bank is lit or a change of bank is under way; they stop once no bank is
// left.
void FrontPanelRules::CheckBankSelectedState()
{
    for (int i = BankLed1Button; i <= BankLed4Button; ++i)
        if (raw(i) == 1)
            return;
    if (bankChangeByPanel.load() || bankChangeByMessage.load() || bankChangeByGroup.load())
        return;
    stopAllSamplerLoops(true);
}

// The exchange reads and clears in one step, so an ended loop is not shown as ending twice.
void FrontPanelRules::stopAllSamplerLoops(bool showEnd)
{
    for (auto& s : samplerPlayState)
        if (s.exchange(0) == 1 && showEnd)
            manager.showLoopAnimationToGui(0, 2);
}

int FrontPanelRules::GetSamplerPlayState(int slot)
{
    return slot >= 0 && slot < 4 ? samplerPlayState[slot].load() : 0;
}

// Reading clears the edge, so one press is reported once.
bool FrontPanelRules::GetAndClearSamplerPlayEdgeUp(int slot)
{
    return slot >= 0 && slot < 4 && samplerPlayEdgeUp[slot].exchange(0) != 0;
}

void FrontPanelRules::SetSamplerLoopPlayState(int slot, int state)
{
    if (slot >= 0 && slot < 4)
        samplerPlayState[slot].store(state);
}

//==============================================================================
// Overdub and the position

bool FrontPanelRules::ConvertXPadExclusiveForSetParameter(int row, int newValue, int oldValue)
{
    // A sound newly pressed while OverDub is on and the X-PAD is touched is handed to the overdub
    // as one bit counted from RollButton, so RollButton + 2 gives 0x0004. A release or an
    // unchanged value returns false.
    if (newValue == oldValue || raw(OverDubButton) != 1 || row < RollButton || row > HihatButton
        || raw(XpadTouch) == 0 || newValue == 0)
        return false;
    manager.getElement(row)->setParameter(newValue);
    if (auto* od = manager.getOverDub())
        od->SetXPadExclusiveSequence((uint16_t) (1u << (row - RollButton)));
    manager.showOverDubAnimationRequestToGui(0, 2);
    return true;
}

bool FrontPanelRules::CheckIsMuteOrDeleteOn(int row, int newValue, int oldValue)
{
    return newValue != oldValue && (raw(DeleteButton) == 1 || raw(MuteButton) == 1) && row == XpadDspPosition;
}

// Without an overdub object the result is 0xFFFF here and for the mute command, but 0 for the
// animation.
uint16_t FrontPanelRules::GetExclusiveCommand()
{
    auto* od = manager.getOverDub();
    return od != nullptr ? od->GetExclusiveSequence() : (uint16_t) 0xFFFF;
}

uint16_t FrontPanelRules::GetOverDubAnimationCommand()
{
    auto* od = manager.getOverDub();
    return od != nullptr ? od->GetOverDubAnimationCommand() : (uint16_t) 0;
}

uint16_t FrontPanelRules::GetMuteCommand()
{
    auto* od = manager.getOverDub();
    return od != nullptr ? od->GetMuteSequence() : (uint16_t) 0xFFFF;
}

//==============================================================================
// Release FX

FrontPanelRules::ReleaseInfo FrontPanelRules::releaseInfoNow() const
{
    // UserSwitch with an effect chosen reads that effect's own three customize values; any other
    // state reads the default values at 156 to 158, whichever effect is on.
    int fx = -1;
    for (int k = 0; k < 3 && fx < 0; ++k)
        if (raw(VinylBrakeSwitch + k) != 0)
            fx = k;
    const bool user = raw(UserSwitch) == 1;
    const int base = kReleaseInfoBase + 7 * (user && fx >= 0 ? fx : 0);
    const auto value = [&](int i) { return user && fx >= 0 ? manager.getCustomizeData(i) : manager.getDefaultCustomizeData(i); };
    return { value(base), value(base + 1), value(base + 2) };
}

void FrontPanelRules::storeReleaseInfo(const ReleaseInfo& info)
{
    releaseIsolateInfo.store(info.isolate);
    releaseSceneInfo.store(info.scene);
    releaseXpadInfo.store(info.xpad);
}

int FrontPanelRules::UpdateCustomizeDataReleaseFXInfo()
{
    storeReleaseInfo(releaseInfoNow());
    return raw(UserSwitch);
}

int FrontPanelRules::GetCustomizeDataReleaseFXInfo(int index) const
{
    switch (index)
    {
        case 0: return releaseIsolateInfo.load();
        case 1: return releaseSceneInfo.load();
        case 2: return releaseXpadInfo.load();
        default: return 0;
    }
}

void FrontPanelRules::AllClearCustomizeDataReleaseFXInfo()
{
    releaseIsolateInfo.store(0);
    releaseSceneInfo.store(0);
    releaseXpadInfo.store(0);
}

void FrontPanelRules::SetReleaseFXStartPhase()
{
    // While this flag is 1, panel updates of the latched sections, the bank LEDs and the X-PAD
    // section are held back.
    releaseFxAnimationFlag.store(1);
    const auto info = releaseInfoNow();
    storeReleaseInfo(info);
    // Clears the request, not the value: the lit effect runs on, and EndReleaseFX switches it off
    // if nothing in its section is requested by then. One row is enough, as a section has at most
    // one lit.
    const auto latchOff = [this](int first, int last) {
        for (int i = first; i <= last; ++i)
            if (raw(i) != 0)
            {
                manager.getElement(i)->SetReleaseFXRequestParam(0);
                return;
            }
    };
    if (info.isolate == 0)
        latchOff(IsolatorButton, GateDriveButton);
    if (info.scene == 0)
        latchOff(BpfEchoButton, ReverbDownButton);
    manager.getElement(OverDubButton)->SetReleaseFXRequestParam(info.xpad);
}

// OverDub counts among the deferred rows only while XpadButton is on.
bool FrontPanelRules::CheckIndexSpecialProcessIntoReleaseFX(int row)
{
    return isLatchedSection(row) || (row == OverDubButton && raw(XpadButton) != 0);
}

bool FrontPanelRules::CheckSpecialProcess(int row)
{
    return raw(ReleaseLever) > 0 && CheckIndexSpecialProcessIntoReleaseFX(row);
}

int FrontPanelRules::getParameterIntoReleaseFX(int row)
{
    auto* e = manager.getElement(row);
    return e != nullptr ? e->GetReleaseFXRequestParam() : 0;
}

// A result of 0 stands for none, so a group passed in must not contain row 0.
int FrontPanelRules::GetGroupIndexIsOnIntoReleaseFX(int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (getParameterIntoReleaseFX(i) != 0)
            return i;
    return 0;
}

int FrontPanelRules::GetGroupIndexIsOn(int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (raw(i) != 0)
            return i;
    return 0;
}

// A result of 1 allows the X-PAD section to be updated. The animation forbids it; after that it is
// refused only with XpadButton on and the lever away from 0.
int FrontPanelRules::JudgeXPadSectionUpDateOKOrNG()
{
    UpdateCustomizeDataReleaseFXInfo();
    if (releaseFxAnimationFlag.load() != 0)
        return 0;
    if (raw(XpadButton) == 0)
        return 1;
    return raw(ReleaseLever) == 0 ? 1 : 0;
}

int FrontPanelRules::JudgeXPadSectionUpDateOKOrNGFromRelFXChanged()
{
    const auto info = releaseInfoNow();
    storeReleaseInfo(info);
    if (releaseFxAnimationFlag.load() != 0)
        return 0;
    if (raw(XpadButton) == 0 || info.xpad != 0)
        return 1;
    return raw(ReleaseLever) == 0 ? 1 : 0;
}

// Compares a change with two values: the request, which decides what remains once the lever
// returns, and the actual value, which runs now. If the user switches off an effect that has both
// at 1, the request becomes 0, the value stays 1 and the panel shows it dimmed once no animation
// runs. A null element counts as handled.
bool FrontPanelRules::SetParameterIntoReleaseFXMain(int row, int newValue, float f, bool fromPanel)
{
    auto* e = manager.getElement(row);
    if (e == nullptr)
        return true;
    const int request = e->GetReleaseFXRequestParam();
    const int actual = e->getParameter();

    // At most one message to the unit.
    const bool firstAgainstRequest = ! (row == OverDubButton && raw(XpadButton) == 0);
    if (e->isNecessaryToMidiOut(f, firstAgainstRequest) || e->isNecessaryToMidiOut(f, true))
        manager.sendToHardware(row, f);
    // After a change on the panel, the unit's control must pick up the value again.
    if (fromPanel)
        e->setTakeOverFlag(false);

    if (newValue != request)
    {
        if (row != OverDubButton)
            manager.SetEdge(row, newValue);
        GroupExlusiveIntoReleaseFX(row, newValue);
        SetParameterIntoReleaseFX(row, newValue);
        NotifyToGuiIntoReleaseFX(row, newValue, fromPanel);
    }
    if (newValue != actual)
    {
        CheckGroupOffSpecificIntoReleaseFX(row, newValue);
        SetJittaiParameterIntoReleaseFX(row, newValue, fromPanel);
    }
    return true;
}

// The flag has to be raised before switchOff: SetParameterIntoReleaseFX reads it to tell a
// switch-off by the group, which stops at once, from one by the user, which waits for the lever.
void FrontPanelRules::JudgeButtonGroupIntoReleaseFX(int row, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (i != row && raw(i) != 0)
        {
            manager.getElement(i)->SetFromGroupExclusiveRequestFlag();
            switchOff(i, false);
        }
}

// A section row going off leaves its neighbours alone, OverDub's rules run in
// SetJittaiParameterIntoReleaseFX, and the other rows keep their ordinary rules.
void FrontPanelRules::GroupExlusiveIntoReleaseFX(int row, int value)
{
    if (CheckIsoIndex(row))
    {
        if (value != 0)
            JudgeButtonGroupIntoReleaseFX(row, IsolatorButton, GateDriveButton);
        return;
    }
    if (CheckSceneIndex(row))
    {
        if (value != 0)
            JudgeButtonGroupIntoReleaseFX(row, BpfEchoButton, ReverbDownButton);
        return;
    }
    if (row == OverDubButton)
        return;
    GroupExlusive(row, value);
}

void FrontPanelRules::SetParameterIntoReleaseFX(int row, int value)
{
    auto* e = manager.getElement(row);
    if (isLatchedSection(row))
    {
        if (value != 0)
        {
            e->setParameter(value);   // switched on: works at once
            return;
        }
        // Switched off by the user: keeps running until the lever returns; switched off by
        // choosing another effect of the group: stops at once.
        e->SetReleaseFXRequestParam(0);
        if (e->GetFromGroupExclusiveRequestFlag())
        {
            e->SetParameterJittai(0);
            e->ClearFromGroupExclusiveRequestFlag();
        }
        return;
    }
    if (row == OverDubButton)
    {
        if (raw(XpadButton) == 1)
            e->SetReleaseFXRequestParam(value);
        return;
    }
    e->setParameter(value);
}

// Covers an effect whose request was already 0 while it kept running:
// SetParameterIntoReleaseFXMain then skips SetParameterIntoReleaseFX, yet choosing another effect
// must still stop this one. If that method has run, the flag is already clear and nothing happens
// here.
void FrontPanelRules::CheckGroupOffSpecificIntoReleaseFX(int row, int value)
{
    auto* e = manager.getElement(row);
    if (isLatchedSection(row) && value == 0 && e->GetFromGroupExclusiveRequestFlag())
    {
        e->SetParameterJittai(0);
        e->ClearFromGroupExclusiveRequestFlag();
    }
}

// Sets OverDub's running value. With XpadButton on, switching on acts at once and switching off
// waits; without it both act at once.
void FrontPanelRules::SetJittaiParameterIntoReleaseFX(int row, int value, bool fromPanel)
{
    if (row != OverDubButton)
        return;
    auto* e = manager.getElement(row);
    if (raw(XpadButton) == 1)
    {
        if (value == 0 || value == e->getParameter())
            return;   // switched off, OverDub waits for the lever
        manager.SetEdge(row, value);
        GroupExlusive(row, value);
        e->SetParameterJittai(value);
        NotifyToGuiIntoReleaseFX(row, value, fromPanel);
        return;
    }
    manager.SetEdge(row, value);
    GroupExlusive(row, value);
    e->SetParameterJittai(value);
    if (releaseFxAnimationFlag.load() == 0)
        manager.NotifyToGuiSetRequestValue(row, value, fromPanel);
}

// Settles what was deferred: a section with no request left has its lit effect switched off, while
// one with a request keeps it. viaMessage posts these changes instead of applying them here.
void FrontPanelRules::EndReleaseFX(bool viaMessage)
{
    UpdateCustomizeDataReleaseFXInfo();
    const auto endSection = [&](int first, int last) {
        if (GetGroupIndexIsOnIntoReleaseFX(first, last) != 0)
            return;
        if (const int lit = GetGroupIndexIsOn(first, last); lit != 0)
            switchOff(lit, viaMessage);
    };
    endSection(IsolatorButton, GateDriveButton);
    endSection(BpfEchoButton, ReverbDownButton);

    // A finger on the pad or an OverDub request keeps the X-PAD section running. With OverDub
    // already off there is nothing to switch off, so the position is dropped directly.
    if (raw(XpadButton) == 1 && raw(XpadTouch) != 1 && getParameterIntoReleaseFX(OverDubButton) == 0)
    {
        if (raw(OverDubButton) != 0)
            switchOff(OverDubButton, viaMessage);
        else
            lapseXpadPosition();
        stopAllSamplerLoops(false);
        oscAndRollOffRequest.store(1);
    }
}

//==============================================================================
// Displays

int FrontPanelRules::JudgeBankLEDDisplayOKOrNG()
{
    UpdateCustomizeDataReleaseFXInfo();
    return releaseFxAnimationFlag.load() == 1 ? 0 : 1;
}

void FrontPanelRules::NotifyToGuiIntoReleaseFX(int row, int value, bool fromPanel)
{
    UpdateCustomizeDataReleaseFXInfo();
    const bool animating = releaseFxAnimationFlag.load() == 1;
    auto* e = manager.getElement(row);
    if (e == nullptr)
        return;
    // Latched rows are shown by their request, not by the value passed in, because an effect may
    // run on after its request has gone.
    const bool lit = row >= RollButton && row <= HihatButton ? e->getDisplayParameter() != 0
                                                              : e->GetReleaseFXRequestParam() != 0;
    const auto showLatched = [&] {
        manager.setValueRequestToGuiIntoReleaseFX(row, lit ? 1 : 2);   // 2: dimmed, still running
        manager.setBlinkRequestToGuiIntoReleaseFX(row, lit);
    };

    if (row == XpadButton)
    {
        manager.NotifyToGuiSetRequestValue(XpadButton, value, fromPanel);
        manager.setValueRequestToGuiIntoReleaseFX(XpadButton, value);
    }
    else if (isLatchedSection(row))
    {
        if (! animating)
            showLatched();
    }
    else if ((row >= RollButton && row <= HihatButton) || row == HoldButton)
    {
        if (! animating && raw(XpadButton) == 0)
            manager.NotifyToGuiSetRequestValue(row, value, fromPanel);
    }
    else if (row == OverDubButton)
    {
        if (! animating && raw(XpadButton) == 1)
            showLatched();
    }
    else if ((row >= VinylBrakeSwitch && row <= BackSpinSwitch) || row == DefaultSwitch || row == UserSwitch)
        manager.setValueRequestToGuiIntoReleaseFX(row, value);
    else
        manager.NotifyToGuiSetRequestValue(row, value, fromPanel);
}

// Counts the thresholds reached: 0.5 reaches four of them, 1.0 nine and 2.9 all eleven.
int FrontPanelRules::ConvertLevelMeterValue(float x)
{
    static constexpr float steps[] = { 0.1f, 0.19952624f, 0.2818383f, 0.39810717f, 0.5011872f, 0.56234133f,
                                       0.63095737f, 0.7943282f, 1.0f, 1.5848932f, 2.818383f };
    int n = 0;
    for (const float s : steps)
        if (x >= s)
            ++n;
    return n;
}

// Level 0 gives 50 and 0.5 gives 153 before the limits of the row are applied.
int FrontPanelRules::ConvertSceneIlluminationValue(float x)
{
    // 206 steps above a floor of 50; a full level would give 256, one past the row's 255.
    const int v = (int) (std::min(x, 1.0f) * 206.0f + 50.0f);
    return std::clamp(v, gDispParaTable[SceneLed].minValue, gDispParaTable[SceneLed].maxValue);
}

void FrontPanelRules::setDisplayParameter(int display, float x)
{
    auto* e = manager.getDisplayElement(display);
    // A NaN is dropped here because converting it to an int has no defined result.
    if (e == nullptr || std::isnan(x))
        return;
    int value = 0;
    switch (display)
    {
        case InputLevelMeter: case OutputLevelMeter: value = ConvertLevelMeterValue(x); break;
        case SceneLed: value = ConvertSceneIlluminationValue(x); break;
        default: value = e->convertDawToRawScaling(x); break;
    }
    e->setParameter(value);
    manager.setDisplayValueRequestToGui(display, value);
}

void FrontPanelRules::showOverDubAnimationToGui(uint16_t pads, int kind)
{
    // Kind 3 lights a single sound, the highest of bits 0 to 4: pads 0x0006 gives RollButton + 2.
    // Without such a bit the display values stay as they are.
    if (kind == 3)
        for (int bit = 4; bit >= 0; --bit)
            if ((pads >> bit) & 1)
            {
                for (int k = 0; k < 5; ++k)
                    manager.getElement(RollButton + k)->setDisplayParameter(k == bit ? 1 : 0);
                break;
            }
    manager.showOverDubAnimationRequestToGui(pads, kind);
}
