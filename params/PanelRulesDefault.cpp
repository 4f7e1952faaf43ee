// A panel without interlocks: every control is independent, nothing is latched while the
// lever is out, and the displays show nothing. The selectors read the rows as they stand.
#include "params/PanelRules.h"

#include "params/ParameterManager.h"

namespace
{
class IndependentControls final : public PanelRules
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

    int JudgeBankLEDDisplayOKOrNG() override { return 1; }
    void NotifyToGuiIntoReleaseFX(int, int, bool) override {}
    void setDisplayParameter(int, float) override {}
    void showOverDubAnimationToGui(uint16_t, int) override {}

    int JudgeBankSw() override
    {
        for (int b = 0; b < 4; ++b)
            if (manager.getParameterRaw(tvqrow::BankLed1Button + b) != 0)
                return b + 1;
        return 0;
    }

    int JudgeReleaseFxSw() override
    {
        if (manager.getParameterRaw(tvqrow::VinylBrakeSwitch) != 0)
            return 2;
        if (manager.getParameterRaw(tvqrow::EchoSwitch) != 0)
            return 1;
        if (manager.getParameterRaw(tvqrow::BackSpinSwitch) != 0)
            return 3;
        return 0;
    }

    uint16_t GetOSCAndRollOFFRequest() override { return 0; }
    void ClearOSCAndRollOFFRequest() override {}
    int GetSamplerPlayState(int) override { return 0; }

private:
    ParameterManager& manager;
};
} // namespace

std::unique_ptr<PanelRules> createPanelRules(ParameterManager& manager)
{
    return std::make_unique<IndependentControls>(manager);
}
