#pragma once
// The hardware unit as the ParameterManager sees it: whether values go out to a linked
// unit, sending them, plug-and-play registration with the process-wide link, the LINK
// identity the unit reports, and the keep-alive tick (the manager's timer 112).
#include <memory>

class ParameterManager;

class HardwareLink
{
public:
    virtual ~HardwareLink() = default;

    // True while a change would be sent (LINK held or requested, unit connected,
    // plug-and-play on). Any thread; the manager only queues sends when this is true.
    virtual bool isSending() const = 0;
    // Message thread.
    virtual void sendMidiRequestToHardware(int row, float hostValue) = 0;
    virtual void SendBpmToHardware() = 0;
    virtual void setPlugAndPlay(bool on) = 0;
    virtual bool IsConnect() const = 0;
    // The unit named the instance that now holds the LINK (32 characters).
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
    void SendBpmToHardware() override {}
    void setPlugAndPlay(bool) override {}
    bool IsConnect() const override { return false; }
    void NotifyLinkIdentity(const char*) override {}
    void keepAliveTick() override {}
    void ReqLinkOff(int) override {}
    void ReqDeviceColor() override {}
    void sendSnapShot() override {}
};

std::unique_ptr<HardwareLink> createHardwareLink(ParameterManager& manager);
