#pragma once
// The front panel's interlocks: exclusive groups, bank shift, the X-PAD sound buttons as
// radio buttons with sampler loop starts and stops, Tap switching AUTO off, OverDub
// releasing Hold, Delete and Mute, the latching of the Isolate and Scene sections while
// the Release lever is out, the end of a Release FX, and the values of the displays.
//
// Threads: every hook that changes a row or a rule flag runs on the manager's one writer
// (the audio thread while the host processes, otherwise the thread of the change; see
// ParameterManager.h), so the rules take no lock and stay real-time safe. The flags the
// processor and the panel read are atomics.
#include <atomic>
#include <cstdint>

#include "params/PanelRules.h"
#include "params/ParameterTable.h"

class FrontPanelRules : public IndependentControls
{
public:
    explicit FrontPanelRules(ParameterManager& m) : IndependentControls(m) {}

    //==== PanelRules
    bool ConvertBankShiftModeForSetParameter(int row, int newValue, int oldValue) override;
    bool ConvertXPadExclusiveForSetParameter(int row, int newValue, int oldValue) override;
    bool CheckIsMuteOrDeleteOn(int row, int newValue, int oldValue) override;
    bool SetParameterIntoReleaseFXMain(int row, int newValue, float hostValue, bool fromPanel) override;
    void GroupExlusive(int row, int value) override;
    void CheckBankSelectedState() override;
    void SetReleaseFXStartPhase() override;
    void ExclusiveTapOn(int row, bool viaMessage) override;
    void ExclusiveOverDubOn(int row, bool viaMessage) override;
    void EndReleaseFX(bool viaMessage) override;
    bool CheckSpecialProcess(int row) override;
    bool isNecessaryToExclusiveOff(int row, int& other) override;
    void slideSwitchExclusive(int row) override;
    void setBankChangeByPanel(bool on) override { bankChangeByPanel.store(on); }
    void clearBankChangeByMessage() override { bankChangeByMessage.store(false); }
    int JudgeBankLEDDisplayOKOrNG() override;
    void NotifyToGuiIntoReleaseFX(int row, int value, bool fromPanel) override;
    void setDisplayParameter(int display, float value) override;
    void showOverDubAnimationToGui(uint16_t pads, int kind) override;
    uint16_t GetOSCAndRollOFFRequest() override { return oscAndRollOffRequest.load(); }
    void ClearOSCAndRollOFFRequest() override { oscAndRollOffRequest.store(0); }
    int GetSamplerPlayState(int slot) override;
    bool GetAndClearSamplerPlayEdgeUp(int slot) override;
    void SetSamplerLoopPlayState(int slot, int state) override;

    //==== the rest of the rules, for the panel and the unit
    static void getExclusiveGroupIndex(int row, int& first, int& last);
    void JudgeButtonGroup(int row, int first, int last);
    void JudgeButtonDisplayGroup(int row, int first, int last) override;
    void ExclusiveOverDubOff();
    void ExclusiveHoldOn();
    void ExclusiveHoldOff();
    void ExclusiveXPadRelease();
    void ExclusiveRollToHiHatOn(int row);
    void ExclusiveBankShiftOn(int row);
    void CheckBankLoopEnd(int bank);
    int UpdateCustomizeDataReleaseFXInfo() override;
    int GetCustomizeDataReleaseFXInfo(int index) const;
    void AllClearCustomizeDataReleaseFXInfo();
    bool CheckIndexSpecialProcessIntoReleaseFX(int row);
    int getParameterIntoReleaseFX(int row) override;
    int GetGroupIndexIsOnIntoReleaseFX(int first, int last) override;
    int GetGroupIndexIsOn(int first, int last);
    int JudgeXPadSectionUpDateOKOrNG() override;
    int JudgeXPadSectionUpDateOKOrNGFromRelFXChanged();
    int GetReleaseFXIAnimationNowFlag() const override { return releaseFxAnimationFlag.load(); }
    void SetReleaseFXIAnimationNowFlag() { releaseFxAnimationFlag.store(1); }
    void SetReleaseFXIAnimationEndFlag() override { releaseFxAnimationFlag.store(0); }
    static bool CheckIsoIndex(int row) { return row >= tvqrow::IsolatorButton && row <= tvqrow::GateDriveButton; }
    static bool CheckSceneIndex(int row) { return row >= tvqrow::BpfEchoButton && row <= tvqrow::ReverbDownButton; }
    uint16_t GetExclusiveCommand() override;
    uint16_t GetOverDubAnimationCommand() override;
    uint16_t GetMuteCommand() override;
    void SendOSCAndRollOFFRequest(uint16_t v) { oscAndRollOffRequest.store(v); }
    static int ConvertLevelMeterValue(float x);
    static int ConvertSceneIlluminationValue(float x);

private:
    // What the chosen Release FX keeps running (Isolate, Scene, X-PAD), worked out from the
    // rows and the customize data. The writer's rules use their own copy: the panel stores
    // the shared one too, at its own time.
    struct ReleaseInfo
    {
        int isolate = 0, scene = 0, xpad = 0;
    };
    ReleaseInfo releaseInfoNow() const;
    void storeReleaseInfo(const ReleaseInfo& info);
    int raw(int row) const;
    // Sets a row to 0: at once through the main path, the host told of it, or later on the
    // message thread through the host-notifying path.
    void switchOff(int row, bool viaMessage);
    void lapseXpadPosition();
    void JudgeButtonGroupIntoReleaseFX(int row, int first, int last);
    void GroupExlusiveIntoReleaseFX(int row, int value);
    void SetParameterIntoReleaseFX(int row, int value);
    void CheckGroupOffSpecificIntoReleaseFX(int row, int value);
    void SetJittaiParameterIntoReleaseFX(int row, int value, bool fromPanel);
    void stopAllSamplerLoops(bool showEnd);

    std::atomic<int> releaseFxAnimationFlag { 0 };
    std::atomic<int> releaseIsolateInfo { 0 }, releaseSceneInfo { 0 }, releaseXpadInfo { 0 };
    std::atomic<bool> bankChangeByPanel { false }, bankChangeByMessage { false }, bankChangeByGroup { false };
    std::atomic<int> samplerPlayState[4] {};
    std::atomic<int> samplerPlayEdgeUp[4] {};
    std::atomic<uint16_t> oscAndRollOffRequest { 0 };
};
