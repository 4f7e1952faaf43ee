#pragma once
// The hardware unit as the ParameterManager sees it: whether values go out to a linked
// unit, sending them, plug-and-play registration with the process-wide link, the LINK
// identity the unit reports, and the keep-alive tick (the manager's timer 112). The manager
// starts with NoUnit; the processor hands it the link to the real unit.

// Indices of sendAdditionalMidiRequest: the first entries of the unit's delete and mute
// controls (Roll first, then the four pads) and the two "all" entries.
constexpr int kDeleteRollMidi = 0, kDeleteAllMidi = 5, kMuteRollMidi = 6, kMuteAllMidi = 11;

class HardwareLink
{
public:
    virtual ~HardwareLink() = default;

    // Message thread. The manager joins a link once it holds it and leaves it before it
    // lets it go, so nothing arrives from the unit while the manager has no link in place.
    virtual void joinLink() {}
    virtual void leaveLink() {}

    // True while a change would be sent (LINK held or requested, unit connected,
    // plug-and-play on). Any thread; the manager only queues sends when this is true.
    virtual bool isSending() const = 0;
    // Any thread: what is not sent on the message thread is handed to it.
    virtual void sendMidiRequestToHardware(int row, float hostValue) = 0;
    virtual void sendMidiRequest(int row, int value) = 0;
    virtual void sendAdditionalMidiRequest(int index, int value) = 0;
    virtual void SendBpmToHardware() = 0;
    // Message thread.
    virtual void setPlugAndPlay(bool on) = 0;
    virtual bool IsConnect() const = 0;
    // The unit named the instance that now holds the LINK (at most 32 characters).
    virtual void NotifyLinkIdentity(const char* identity) = 0;
    virtual void keepAliveTick() = 0;

    //==== panel (message thread)
    // Claims (1) or releases (0) the LINK, or records 2; nothing without a process-wide link.
    virtual void ReqLinkOff(int status) = 0;
    virtual void ReqDeviceColor() = 0;
    // The state of the panel's buttons and the tempo, sent to a linked unit.
    virtual void sendSnapShot() = 0;
};

// No unit: nothing is connected, nothing is sent.
class NoUnit : public HardwareLink
{
public:
    bool isSending() const override { return false; }
    void sendMidiRequestToHardware(int, float) override {}
    void sendMidiRequest(int, int) override {}
    void sendAdditionalMidiRequest(int, int) override {}
    void SendBpmToHardware() override {}
    void setPlugAndPlay(bool) override {}
    bool IsConnect() const override { return false; }
    void NotifyLinkIdentity(const char*) override {}
    void keepAliveTick() override {}
    void ReqLinkOff(int) override {}
    void ReqDeviceColor() override {}
    void sendSnapShot() override {}
};
