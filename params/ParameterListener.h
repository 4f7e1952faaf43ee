#pragma once
// The interface through which the ParameterManager drives a panel (ParameterManager::Listener).
// Every call arrives on the message thread: changes made on other threads reach it through
// the manager's notification queue. Registration is message-thread only as well, so a panel
// that unregisters in its destructor can never be called afterwards.
#include <JuceHeader.h>

class ParameterManager;

class ParameterManagerListener
{
public:
    virtual ~ParameterManagerListener() = default;

    // A row's value (buttons 0 off, 1 on, 2 dimmed; knobs and switches the raw value).
    virtual void setValueRequest(ParameterManager*, int row, int value) = 0;
    virtual void setBlinkRequest(ParameterManager*, int row, bool on) = 0;
    virtual void setStringRequest(ParameterManager*, int row, const juce::String& text) = 0;
    virtual void setParameterStringRequest(ParameterManager*, int row, const juce::String& text) = 0;
    virtual void setDisplayValueRequest(ParameterManager*, int display, int value) = 0;
    virtual void setDisplayBlinkRequest(ParameterManager*, int display, bool on) = 0;
    virtual void NotifyMidiStatusChanged(ParameterManager*, bool connected, int colour) = 0;
    virtual void showOverDubAnimationRequest(ParameterManager*, unsigned short pads, int kind) = 0;
    virtual void showLoopAnimationRequest(ParameterManager*, unsigned short slots, int kind) = 0;
    virtual void showBankShiftDisplayAnimationRequest(ParameterManager*, int row, int value) = 0;
    virtual void setValueRequestIntoReleaseFX(ParameterManager*, int row, int value) = 0;
    virtual void setBlinkRequestIntoReleaseFX(ParameterManager*, int row, bool on) = 0;
    virtual void updateGUIForLoadedCustomizeDataIntoReleaseFX(ParameterManager*, int a, int b) = 0;
    virtual void sendShowGfxRequest(ParameterManager*, int id, bool show) = 0;
    virtual void NotifyLinkOff(ParameterManager*) = 0;
};
