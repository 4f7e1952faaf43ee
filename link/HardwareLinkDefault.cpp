/*
 * Supplies a NoUnit whichever manager is passed; the caller owns it.
 */
#include "link/HardwareLink.h"

std::unique_ptr<HardwareLink> createHardwareLink(ParameterManager&)
{
    return std::make_unique<NoUnit>();
}
