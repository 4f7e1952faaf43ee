#pragma once
// The blink state of one widget. The editor flips every blinking widget between the dark
// and the bright phase from one timer, so that all of them blink in step.
#include <JuceHeader.h>

class BlinkControlInterface
{
public:
    enum BlinkState : int
    {
        notBlinking = 0,
        blinkDark = 1,
        blinkBright = 2
    };

    explicit BlinkControlInterface(BlinkState initialState = notBlinking) : blinkState(initialState) {}
    virtual ~BlinkControlInterface() = default;

    bool isBlink() const { return blinkState != notBlinking; }
    bool isBlinkDark() const { return blinkState == blinkDark; }
    bool isBlinkBright() const { return blinkState == blinkBright; }

    void setComponent(juce::Component* owner) { ownerComponent = owner; }

    // A state above 2, or the state already held, is ignored; a change repaints the owner.
    void setBlinkState(BlinkState state);

    BlinkState getBlinkState() const { return blinkState; }

protected:
    juce::Component* ownerComponent = nullptr;
    BlinkState blinkState;
};
