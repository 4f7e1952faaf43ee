// The section selectors as the command writer reads them from the rows.
#include "core/PluginProcessor.h"

int Tvq7700pluginAudioProcessor::JudgeDefaultUserSw() const
{
    return getParameterRaw(45) != 0 ? 1 : 0;
}

int Tvq7700pluginAudioProcessor::JudgeIsoFxSw() const
{
    for (int k = 0; k < 4; ++k)
        if (getParameterRaw(11 + k) != 0)
            return k + 1;
    return 0;
}

int Tvq7700pluginAudioProcessor::JudgeSceneFxSw() const
{
    for (int k = 0; k < 10; ++k)
        if (getParameterRaw(30 + k) != 0)
            return k + 1;
    return 0;
}

int Tvq7700pluginAudioProcessor::GetCustomizeReleaseFxNo() const
{
    for (int k = 0; k < 3; ++k)
        if (getParameterRaw(40 + k) != 0)
            return k;
    return 99;
}

bool Tvq7700pluginAudioProcessor::CheckOSCAndRollOFF(int row)
{
    switch (GetOSCAndRollOFFRequest())
    {
        case 1: return true;
        case 2: return ((GetMuteSequence() >> (row - 16)) & 1) == 0;
        case 3: return row == 17;
        default: return false;
    }
}

int Tvq7700pluginAudioProcessor::customizeValue(int index) const
{
    return JudgeDefaultUserSw() == 1 ? getCustomizeData(index) : getDefaultCustomizeData(index);
}
