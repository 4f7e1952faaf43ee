#pragma once
// The front panel's rules as the ParameterManager's change paths consult them: exclusive
// groups, bank shift, the latching while the Release lever is out, the start and end of a
// Release FX, and the display values. The manager calls these hooks at fixed points of its
// paths; an implementation reaches the rows through the manager's public interface.
//
// Threads: the main-path hooks run on the thread of the change (the audio thread for host
// automation) and must stay real-time safe; what they want the panel, the host or the unit
// to see goes through the manager's notify functions, which queue it for the message thread.
#include <cstdint>
#include <memory>

class ParameterManager;

class PanelRules
{
public:
    virtual ~PanelRules() = default;

    //==== main change path (in this order; a rule that returns true has taken the change)
    virtual bool ConvertBankShiftModeForSetParameter(int row, int newValue, int oldValue) = 0;
    virtual bool ConvertXPadExclusiveForSetParameter(int row, int newValue, int oldValue) = 0;
    virtual bool CheckIsMuteOrDeleteOn(int row, int newValue, int oldValue) = 0;
    // The latched path while the lever is out; false leaves the change to the plain path.
    virtual bool SetParameterIntoReleaseFXMain(int row, int newValue, float hostValue, bool fromPanel) = 0;
    // Interlocks of an accepted change, after its edge flags and before it is stored.
    virtual void GroupExlusive(int row, int value) = 0;
    // End of every main-path change.
    virtual void CheckBankSelectedState() = 0;
    // The edge rule saw the lever leave 0.
    virtual void SetReleaseFXStartPhase() = 0;

    //==== host-notifying path, before the value is stored
    virtual void ExclusiveTapOn(int row, bool viaMessage) = 0;
    virtual void ExclusiveOverDubOn(int row, bool viaMessage) = 0;
    virtual void EndReleaseFX(bool viaMessage) = 0;

    //==== panel paths (run by the manager's one writer: the audio thread while the host
    // processes, otherwise the message thread)
    virtual bool CheckSpecialProcess(int row) = 0;
    // The lit other row of the row's exclusive group, when there is one.
    virtual bool isNecessaryToExclusiveOff(int row, int& other) = 0;
    virtual void slideSwitchExclusive(int row) = 0;
    virtual void setBankChangeByPanel(bool on) = 0;
    // A deferred change of a bank row has been applied.
    virtual void clearBankChangeByMessage() = 0;
    // Lights the row's display value among first..last and unlights the others.
    virtual void JudgeButtonDisplayGroup(int row, int first, int last) = 0;

    //==== displays
    virtual int JudgeBankLEDDisplayOKOrNG() = 0;
    // The panel's report of a row while the lever is out.
    virtual void NotifyToGuiIntoReleaseFX(int row, int value, bool fromPanel) = 0;
    virtual void setDisplayParameter(int display, float value) = 0;
    virtual void showOverDubAnimationToGui(uint16_t pads, int kind) = 0;

    //==== selectors and requests the processor reads on the audio thread
    virtual int JudgeBankSw() = 0;
    virtual int JudgeReleaseFxSw() = 0;
    virtual uint16_t GetOSCAndRollOFFRequest() = 0;
    virtual void ClearOSCAndRollOFFRequest() = 0;
    virtual int GetSamplerPlayState(int slot) = 0;
    // A slot's loop was asked to start since the last call (the flag is taken).
    virtual bool GetAndClearSamplerPlayEdgeUp(int slot) = 0;
    // The processor started a quantized loop on its beat line.
    virtual void SetSamplerLoopPlayState(int slot, int state) = 0;

    //==== what the panel's animations read (message thread)
    // 1 from the lever leaving 0 until the panel's Release FX animation ends.
    virtual int GetReleaseFXIAnimationNowFlag() const = 0;
    virtual void SetReleaseFXIAnimationEndFlag() = 0;
    // Refreshes the latching choices of the running Release FX; returns UserSwitch.
    virtual int UpdateCustomizeDataReleaseFXInfo() = 0;
    // Whether the X-PAD section may show its own state now (0 while the lever latches it).
    virtual int JudgeXPadSectionUpDateOKOrNG() = 0;
    // The first row of first..last latched on for after the Release FX, or 0.
    virtual int GetGroupIndexIsOnIntoReleaseFX(int first, int last) = 0;
    // The value a row takes once the Release FX ends.
    virtual int getParameterIntoReleaseFX(int row) = 0;
    // The overdub sequencer's pad masks (bit 0 ROLL, bits 1..4 the sound pads, bits 8..11
    // an X-PAD position + 1).
    virtual uint16_t GetMuteCommand() = 0;
    virtual uint16_t GetExclusiveCommand() = 0;
    virtual uint16_t GetOverDubAnimationCommand() = 0;
};

// A panel without interlocks: every control is independent, nothing is latched while the
// lever is out, and the displays show nothing. The selectors read the rows as they stand.
class IndependentControls : public PanelRules
{
public:
    explicit IndependentControls(ParameterManager& m) : manager(m) {}

    bool ConvertBankShiftModeForSetParameter(int, int, int) override { return false; }
    bool ConvertXPadExclusiveForSetParameter(int, int, int) override { return false; }
    bool CheckIsMuteOrDeleteOn(int, int, int) override { return false; }
    bool SetParameterIntoReleaseFXMain(int, int, float, bool) override { return false; }
    void GroupExlusive(int, int) override {}
    void CheckBankSelectedState() override {}
    void SetReleaseFXStartPhase() override {}

    void ExclusiveTapOn(int, bool) override {}
    void ExclusiveOverDubOn(int, bool) override {}
    void EndReleaseFX(bool) override {}

    bool CheckSpecialProcess(int) override { return false; }
    bool isNecessaryToExclusiveOff(int, int&) override { return false; }
    void slideSwitchExclusive(int) override {}
    void setBankChangeByPanel(bool) override {}
    void clearBankChangeByMessage() override {}
    void JudgeButtonDisplayGroup(int, int, int) override {}

    int JudgeBankLEDDisplayOKOrNG() override { return 1; }
    void NotifyToGuiIntoReleaseFX(int, int, bool) override {}
    void setDisplayParameter(int, float) override {}
    void showOverDubAnimationToGui(uint16_t, int) override {}

    int JudgeBankSw() override;
    int JudgeReleaseFxSw() override;
    uint16_t GetOSCAndRollOFFRequest() override { return 0; }
    void ClearOSCAndRollOFFRequest() override {}
    int GetSamplerPlayState(int) override { return 0; }
    bool GetAndClearSamplerPlayEdgeUp(int) override { return false; }
    void SetSamplerLoopPlayState(int, int) override {}

    int GetReleaseFXIAnimationNowFlag() const override { return 0; }
    void SetReleaseFXIAnimationEndFlag() override {}
    int UpdateCustomizeDataReleaseFXInfo() override;
    int JudgeXPadSectionUpDateOKOrNG() override { return 1; }
    int GetGroupIndexIsOnIntoReleaseFX(int, int) override { return 0; }
    int getParameterIntoReleaseFX(int row) override;
    uint16_t GetMuteCommand() override { return 0xFFFF; }
    uint16_t GetExclusiveCommand() override { return 0xFFFF; }
    uint16_t GetOverDubAnimationCommand() override { return 0; }

protected:
    ParameterManager& manager;
};

// The rules a new manager starts with.
std::unique_ptr<PanelRules> createPanelRules(ParameterManager& manager);
