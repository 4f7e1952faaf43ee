// The section selectors as the command writer reads them from the rows.
#include "core/PluginProcessor.h"

// Turns selector rows into small numbers: where several rows of a group are on, the lowest one
// wins, and customizeValue follows JudgeDefaultUserSw to the user or the default data.
int Tvq7700pluginAudioProcessor::JudgeDefaultUserSw() const
{
    return getParameterRaw(tvqrow::UserSwitch) != 0 ? 1 : 0;
}

int Tvq7700pluginAudioProcessor::JudgeIsoFxSw() const
{
    for (int k = 0; k < 4; ++k)
        if (getParameterRaw(tvqrow::IsolatorButton + k) != 0)
            return k + 1;
    return 0;
}

int Tvq7700pluginAudioProcessor::JudgeSceneFxSw() const
{
    for (int k = 0; k < 10; ++k)
        if (getParameterRaw(tvqrow::BpfEchoButton + k) != 0)
            return k + 1;
    return 0;
}

// Counts from 0, so "none" needs the separate value 99; the scans above count from 1 and use 0 for
// it.
int Tvq7700pluginAudioProcessor::GetCustomizeReleaseFxNo() const
{
    for (int k = 0; k < 3; ++k)
        if (getParameterRaw(tvqrow::VinylBrakeSwitch + k) != 0)
            return k;
    return 99;
}

bool Tvq7700pluginAudioProcessor::CheckOSCAndRollOFF(int row)
{
    switch (GetOSCAndRollOFFRequest())
    {
        case 1: return true;
        // RollButton owns bit 0, so RollButton + 2 tests bit 2; a clear bit gives true.
        case 2: return ((GetMuteSequence() >> (row - tvqrow::RollButton)) & 1) == 0;
        case 3: return row == tvqrow::KickButton;
        default: return false;
    }
}

int Tvq7700pluginAudioProcessor::customizeValue(int index) const
{
    return JudgeDefaultUserSw() == 1 ? getCustomizeData(index) : getDefaultCustomizeData(index);
}
