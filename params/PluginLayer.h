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

    // A host that reads the plug-in's own changes from the audio stream (a VST3 host that
    // gave the plug-in its component handler) hears what the audio thread changes with the
    // block that changed it, not whenever the message thread gets to it.
    // Any thread, no lock: whether this host does.
    virtual bool hostReadsValuesFromStream() const noexcept { return false; }
    // Audio thread, inside a block: the row's value goes out with this block. False, and
    // nothing sent, when another thread is telling the host of that row just now.
    virtual bool sendValueToHostInStream(int /*row*/, float /*value*/) noexcept { return false; }
    // Message thread: asks the host to take every value from the plug-in again (after
    // values went out in the stream, which such a host may not put into its own).
    virtual void askHostToReadValues() {}
};
