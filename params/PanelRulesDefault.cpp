/*
 * Answers the selectors of a panel without interlocks straight from the stored rows, and makes
 * FrontPanelRules the rules a new manager starts with.
 */
#include "params/PanelRules.h"

#include "params/FrontPanelRules.h"

#include "params/ParameterManager.h"

int IndependentControls::JudgeBankSw()
{
    // Banks are not exclusive here: the lowest lit one wins, so 2 and 4 together give 2.
    for (int b = 0; b < 4; ++b)
        if (manager.getParameterRaw(tvqrow::BankLed1Button + b) != 0)
            return b + 1;
    return 0;
}

int IndependentControls::JudgeReleaseFxSw()
{
    // The test order decides when several switches are on.
    if (manager.getParameterRaw(tvqrow::VinylBrakeSwitch) != 0)
        return 2;
    if (manager.getParameterRaw(tvqrow::EchoSwitch) != 0)
        return 1;
    if (manager.getParameterRaw(tvqrow::BackSpinSwitch) != 0)
        return 3;
    return 0;
}

int IndependentControls::UpdateCustomizeDataReleaseFXInfo()
{
    return manager.getParameterRaw(tvqrow::UserSwitch);
}

int IndependentControls::getParameterIntoReleaseFX(int row)
{
    return manager.getParameterRaw(row);
}

std::unique_ptr<PanelRules> createPanelRules(ParameterManager& manager)
{
    return std::make_unique<FrontPanelRules>(manager);
}
