/*
 * Changes a widget's blink state and repaints its owner, if one is set.
 */
#include "widgets/BlinkControlInterface.h"

void BlinkControlInterface::setBlinkState(BlinkState state)
{
    if (static_cast<int>(state) > blinkBright || state == blinkState)
        return;

    blinkState = state;
    if (ownerComponent != nullptr)
        ownerComponent->repaint();
}
