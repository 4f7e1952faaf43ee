// No unit: nothing is connected, nothing is sent.
#include "link/HardwareLink.h"

namespace
{
class NoUnit final : public HardwareLink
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
} // namespace

std::unique_ptr<HardwareLink> createHardwareLink(ParameterManager&)
{
    return std::make_unique<NoUnit>();
}
