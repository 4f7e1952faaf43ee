#pragma once
// The plug-in as the parameter model sees it: the calls the manager makes into the
// processor. The processor implements it and hands itself to its manager; the model never
// knows the processor class.
class PluginLayer
{
public:
    virtual ~PluginLayer() = default;

    // Any thread, no lock: whether the host's transport was playing at the last block.
    virtual bool getPlayState() const = 0;
    // The panel's and the unit's road: stores the value as not-from-host, then tells the host.
    virtual void setParameterNotifyingHost(int row, float value) = 0;
    // Each row's gesture reaches the host exactly once however the callers nest.
    virtual void beginParameterChangeGesture(int row) = 0;
    virtual void endParameterChangeGesture(int row) = 0;
    // Message thread: tells the host the value of a row.
    virtual void sendValueToHost(int row, float value) = 0;

};
