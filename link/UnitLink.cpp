/*
 * Passes values between the unit and the ParameterManager in both directions. Incoming messages
 * are matched to a row, scaled, checked for take-over and posted to the manager. Outgoing values
 * become channel messages, written at once on the message thread or inside a MIDI notice and
 * otherwise queued for a timer. joinLink must run before anything can be sent, and leaveLink
 * undoes it. The manager's link status (0 without the LINK, 1 claimed, 2 confirmed) decides in
 * both directions whether values pass.
 */
#include "link/UnitLink.h"

#include <cstring>

#include "core/beat/BeatManager.h"
#include "core/beat/BeatOverDub.h"
#include "link/HardwareMap.h"
#include "link/TvqSysex.h"
#include "params/ParameterManager.h"

using namespace tvqrow;

namespace
{
// Set while this thread runs one of the link's notices from the MIDI receive thread: the
// unit's answers may be written from there at once.
thread_local int tInMidiNotice = 0;

// Counts rather than sets a flag, so a notice raised inside another one on the same thread leaves
// the outer scope in force when it ends.
struct MidiNoticeScope
{
    MidiNoticeScope() { ++tInMidiNotice; }
    ~MidiNoticeScope() { --tInMidiNotice; }
};

// These rows send the position value from their table entry, and only when switched on (see
// sendMidiRequest).
bool isSlideSwitchRow(int row) noexcept
{
    return (row >= VinylBrakeSwitch && row <= BackSpinSwitch) || row == DefaultSwitch || row == UserSwitch;
}

constexpr int kNoMatch = -1;
} // namespace

// DeleteButton and MuteButton take up a step, but sendMidiRequest sends nothing for them.
const int UnitLink::snapshotRows[kSnapshotRows] = {
    QuantizeButton, AutoButton, InputButton, XpadButton,
    IsolatorButton, CutAddButton, TransRollButton, GateDriveButton,
    RollButton, KickButton, SnareButton, ClapButton, HihatButton, OverDubButton, HoldButton,
    XpadPosition, XpadTouch,
    BpfEchoButton, EchoButton, NoiseButton, SpiralUpButton, ReverbUpButton,
    HpfEchoButton, LpfEchoButton, CrushEchoButton, SpiralDownButton, ReverbDownButton,
    BankLed1Button, BankLed2Button, BankLed3Button, BankLed4Button, DeleteButton, MuteButton,
};

UnitLink::UnitLink(ParameterManager& m)
    : manager(m), proTools(juce::PluginHostType::getHostPath().contains("Pro Tools"))
{
}

UnitLink::~UnitLink()
{
    leaveLink();
}

//==============================================================================
// Joining and leaving the process-wide link

void UnitLink::joinLink()
{
    // A processor made only to be described (no message loop) never touches MIDI.
    if (midiLink.load() != nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    auto* link = TvqMidi::GetInstance();
    // Stored before registering, because registerWithLink reads it and a notice may arrive as soon
    // as the listeners are added.
    midiLink = link;
    registerWithLink(manager.getPlugAndPlayStatus());
    const bool connected = link->IsConnect();
    manager.setConnectionStatus(connected);

    if (proTools || ! connected)
    {
        manager.linkStatus = 0;
        if (connected)
            ReqDeviceColor();
    }
    else
    {
        // A new instance claims the unit at once.
        manager.linkStatus = 1;
        ReqDeviceColor();
        ReqLinkOff(1);
    }
    callbacks.startTimer(kHandOverTimer, kHandOverMs);
}

// The order matters: the timers stop first, the listeners go while the link pointer is still held,
// and then the link is released. What is still queued is dropped, so a later join does not send
// it. A second call finds no link to release, so the destructor may follow an explicit leave.
void UnitLink::leaveLink()
{
    callbacks.stopAll();   // waits for a callback in flight
    snapshotStep = -1;
    registerWithLink(false);
    if (auto* link = midiLink.exchange(nullptr))
        TvqMidi::ReleaseInstance(link);
    ChannelMessage dropped;
    while (handOver.pop(dropped)) {}
    tempoPending = false;
}

// Without a link this does nothing; joinLink registers later from the manager's plug-and-play
// status. The registered flag keeps a repeated request from adding or removing the listeners
// twice.
void UnitLink::registerWithLink(bool on)
{
    auto* link = midiLink.load();
    if (link == nullptr || on == registered)
        return;
    if (on)
    {
        // Registering for receiving may open the ports at once.
        link->AddListenerForConnect(this);
        link->AddListenerForReceive(this);
    }
    else
    {
        // Returns only once no notice to this object is in flight.
        link->RemoveListenerForReceive(this);
        link->RemoveListenerForConnect(this);
    }
    registered = on;
}

void UnitLink::setPlugAndPlay(bool on)
{
    registerWithLink(on);
}

bool UnitLink::IsConnect() const
{
    auto* link = midiLink.load();
    return link != nullptr && link->IsConnect();
}

bool UnitLink::isSending() const
{
    // A claim not yet confirmed (status 1) already counts as holding the LINK.
    return manager.linkStatus.load() != 0 && manager.GetConnectionStatus() && manager.getPlugAndPlayStatus();
}

//==============================================================================
// Receiving

void UnitLink::NotifyMidiRecieved(TvqMidi*, const juce::uint8* bytes)
{
    if (bytes == nullptr)
        return;
    const MidiNoticeScope scope;
    const juce::uint8 status = bytes[0], data1 = bytes[1], data2 = bytes[2];
    // Taken from mapped and unmapped messages alike; sendChannelMessage later writes on this
    // channel.
    manager.setMidiCH(status & 0x0F);

    int row = kNoMatch;
    // The first matching row wins, so rows that share a controller are reached through the first
    // of them.
    for (int r = 0; r < kNumRows && row == kNoMatch; ++r)
        if (MidiIndexArray[r].status == (status & 0xF0) && MidiIndexArray[r].data1 == data1)
            row = r;
    int additional = kNoMatch;
    for (int i = 0; i < kNumAdditionalMidi && additional == kNoMatch; ++i)
        if (MidiAdditionalIndexArray[i].status == (status & 0xF0) && MidiAdditionalIndexArray[i].data1 == data1)
            additional = i;
    if (row == kNoMatch && additional == kNoMatch)
        return;   // note-offs and unmapped controllers
    if (data2 > 127)
        return;

    // An instance without the LINK ignores the unit, and every knob must pick its value
    // up again once it has the LINK.
    if (manager.linkStatus.load() == 0 || ! manager.getPlugAndPlayStatus())
    {
        manager.notifyToDisconnect();
        return;
    }

    int value = data2;
    if (row == XpadPosition)
        row = XpadDspPosition;   // the unit's position controller drives the engine's row
    // One controller carries the switch's three positions: 0, 64 and 127 select the row, and the
    // value becomes 127 so that the selected row is switched on. A 64, for example, becomes
    // EchoSwitch with 127. Any other value is passed on as 0 for VinylBrakeSwitch.
    if (row == VinylBrakeSwitch)
    {
        if (data2 == 0 || data2 == 64 || data2 == 127)
        {
            row = data2 == 0 ? VinylBrakeSwitch : data2 == 64 ? EchoSwitch : BackSpinSwitch;
            value = 127;
        }
        else
            value = 0;
    }
    else if (row == DefaultSwitch)
    {
        if (data2 == 0 || data2 == 127)
        {
            row = data2 == 0 ? DefaultSwitch : UserSwitch;
            value = 127;
        }
        else
            value = 0;
    }

    // A control found in both tables counts as the parameter row.
    if (row == kNoMatch)
    {
        setParameterNotifyForAdditionalMidi(additional, data2);
        return;
    }
    setParameterNotifyForMidi(row, value);
    // Gets the remapped row and the unscaled value, and runs even if take-over has just refused
    // the value.
    manager.tempo().processByMidi(row, value);
}

// Five zones: up to 1 gives 0, 2..41 give 1, 42..81 give 2, 82..121 give 3, and the rest give 4.
int UnitLink::convertMidiScalingForXPad(int m)
{
    if (m <= 1)
        return 0;
    if (m <= 41)
        return 1;
    if (m <= 81)
        return 2;
    if (m <= 121)
        return 3;
    return 4;
}

// Zero alone means the lever is home; 1..54 give 1, 55..104 give 2 and higher values give 3.
int UnitLink::convertMidiScalingForReleaseLever(int m)
{
    if (m <= 0)
        return 0;
    if (m <= 54)
        return 1;
    if (m <= 104)
        return 2;
    return 3;
}

void UnitLink::setParameterNotifyForMidi(int row, int midiValue)
{
    auto* e = manager.getElement(row);
    if (e == nullptr)
        return;

    const int target = row == XpadDspPosition ? convertMidiScalingForXPad(midiValue)
                     : row == ReleaseLever    ? convertMidiScalingForReleaseLever(midiValue)
                                              : e->convertMidiScaling(midiValue);
    const int maximum = e->getMaxParameter();

    // Buttons, the lever and the position always follow the unit.
    if (maximum == 1 || row == ReleaseLever || row == XpadDspPosition)
        e->setTakeOverFlag(true);

    // With a maximum of 255 the window is about 9.96, so at a value of 100 the targets 91 to 109
    // take over. A refused value leaves the flag clear and the next message tries again; once set,
    // the flag lets later values through without this check.
    if (! e->getTakeOverFlag())
    {
        // The knob takes over only within five of its 128 steps of the plug-in's value.
        const float step = (float) maximum * 0.0078125f;
        const float window = 5.0f * step;
        const float raw = (float) e->getParameter();
        const float lower = window > raw ? 0.0f : raw - window;
        const float upper = raw + window > (float) maximum ? (float) maximum : raw + window;
        if (! ((float) target >= lower && (float) target <= upper))
            return;
        e->setTakeOverFlag(true);
    }

    // The value came from the unit: it is not sent back to it.
    e->requestToMidiOut(target, false);
    manager.postFromUnit(row, target);
}

void UnitLink::setParameterNotifyForAdditionalMidi(int index, int value)
{
    if (value > 0)
        SetONCommandForAdditionalMidi(index, value);
    else
        SetOFFCommandForAdditionalMidi(index, value);
}

// The index ranges run in the order single deletes, delete all, single mutes, mute all. A single
// control becomes one bit counted from the roll control, so the third delete control gives 0x0004;
// the two "all" controls pass 0xFF00 instead.
void UnitLink::SetONCommandForAdditionalMidi(int index, int)
{
    if (index < 0 || index >= kNumAdditionalMidi || manager.getOverDub() == nullptr)
        return;
    auto& overDub = *manager.getOverDub();
    if (index < kDeleteAllMidi)
    {
        overDub.DeleteSequence((uint16_t) (1u << (index - kDeleteRollMidi)));
        if (index == kDeleteRollMidi)
            SetRollStopForMidi();
    }
    else if (index == kDeleteAllMidi)
        overDub.DeleteSequence(0xFF00);
    else if (index < kMuteAllMidi)
    {
        overDub.SetMuteSequence((uint16_t) (1u << (index - kMuteRollMidi)));
        manager.postUnitMuteShown(RollButton + index - kMuteRollMidi);
    }
    else
    {
        overDub.SetMuteSequence(0xFF00);
        manager.NotifyToGuiSetRequestValue(XpadTouch, 1, false);
    }

}

// Letting go of a delete or mute control sets the matching sound's row to 0, or XpadTouch for the
// two "all" controls.
void UnitLink::SetOFFCommandForAdditionalMidi(int index, int)
{
    int row = kNoMatch;
    if (index >= kDeleteRollMidi && index < kDeleteAllMidi)
        row = RollButton + index - kDeleteRollMidi;
    else if (index == kDeleteAllMidi || index == kMuteAllMidi)
        row = XpadTouch;
    else if (index >= kMuteRollMidi && index < kMuteAllMidi)
        row = RollButton + index - kMuteRollMidi;
    if (row == kNoMatch)
        return;
    manager.requestChange(row, 0.0f);
}

void UnitLink::SetRollStopForMidi()
{
    if (auto* flag = manager.getRollStopFlagPointer())
        flag->store(1);
}

//==============================================================================
// LINK and connection

void UnitLink::renewAndSend(TvqMidi* link, bool claim)
{
    const std::lock_guard<std::mutex> c(claimLock);
    // A Uuid prints as 32 hex digits, which is the length identityData accepts and leaves the 33rd
    // byte as terminator. A release renews the identity too, so a late answer to an earlier claim
    // no longer matches in NotifyLinkIdentity.
    const auto text = juce::Uuid().toString();
    {
        // Given up before the request is queued: getLinkIdentity takes the same non-recursive
        // lock, and still holding it there would deadlock.
        const std::lock_guard<std::mutex> l(identityLock);
        std::memset(identityText, 0, sizeof identityText);
        std::strncpy(identityText, text.toRawUTF8(), sizeof identityText - 1);
    }
    if (link != nullptr)
        link->ReqLinkOff(claim ? getLinkIdentity() : juce::String());   // the release: 32 zero bytes
}

juce::String UnitLink::getLinkIdentity() const
{
    const std::lock_guard<std::mutex> l(identityLock);
    return juce::String(identityText);
}

void UnitLink::ReqLinkOff(int status)
{
    auto* link = midiLink.load();
    if (link == nullptr)
        return;
    // Claimed or released as asked, though an answer to an earlier claim may change the
    // status meanwhile.
    const bool given = status >= 0 && status <= 2;
    // Set before the request is queued, so that the 2 or 0 of its answer is not overwritten by the
    // 1.
    if (given)
        manager.linkStatus = status;
    // A status of 1 sends a claim and any other a release. A status outside 0..2 leaves the stored
    // one unchanged and decides by it.
    renewAndSend(link, (given ? status : manager.linkStatus.load()) == 1);
}

void UnitLink::NotifyLinkIdentity(const char* identity)
{
    if (identity == nullptr)
        return;
    bool mine;
    {
        const std::lock_guard<std::mutex> l(identityLock);
        mine = std::strncmp(identity, identityText, TvqSysex::kIdentityBytes) == 0;
    }
    // An answer naming any other identity takes the LINK from this instance.
    manager.linkStatus = mine ? 2 : 0;
}

void UnitLink::NotifyLinkOff(TvqMidi* link, const juce::uint8* id)
{
    const MidiNoticeScope scope;
    // The identity's 32 bytes end the comparison at the latest; a shorter one ends at a zero byte.
    char text[TvqSysex::kIdentityBytes + 1] {};
    if (id != nullptr)
        std::memcpy(text, id, TvqSysex::kIdentityBytes);
    manager.NotifyLinkOff(link, id != nullptr ? text : nullptr);
}

void UnitLink::NotifyConnectStatus(TvqMidi* from, bool connected, int colour)
{
    const MidiNoticeScope scope;
    auto* link = from != nullptr ? from : midiLink.load();
    // A colour means the unit has answered, so a pending claim (1) is sent again with a fresh
    // identity, while a confirmed one (2) is left alone. Connected without a colour asks for it; a
    // lost connection gives up the LINK.
    if (connected && colour != 0)
    {
        manager.deviceColour = colour;
        if (manager.getPlugAndPlayStatus() && manager.linkStatus.load() == 1)
            renewAndSend(link, true);
    }
    else if (connected)
    {
        if (link != nullptr)
            link->GetDeviceColor();
    }
    else
    {
        manager.linkStatus = 0;
        manager.NotifyLinkOff(link, nullptr);
    }
    manager.setConnectionStatus(connected);
    manager.NotifyMidiStatusChangedToGui(connected, colour);
}

void UnitLink::ReqDeviceColor()
{
    if (auto* link = midiLink.load())
        link->GetDeviceColor();
}

void UnitLink::RegularCommandSendProcess()
{
    auto* link = midiLink.load();
    if (link != nullptr && isSending())
        link->RegularCommandSendProcess();
}

//==============================================================================
// Sending

bool UnitLink::mayWriteHere() const noexcept
{
    return tInMidiNotice > 0 || manager.onMessageThread();   // lock-free: the audio thread asks too
}

void UnitLink::sendChannelMessage(juce::uint8 status, juce::uint8 data1, juce::uint8 value)
{
    ChannelMessage m;
    // The table supplies the message type and the unit's last channel the low nibble: 0xB0 with
    // channel nibble 3 gives 0xB3.
    m.bytes[0] = (juce::uint8) ((status & 0xF0) | (manager.getMidiCH() & 0x0F));
    m.bytes[1] = data1;
    m.bytes[2] = value;
    if (! mayWriteHere())
    {
        // A full queue drops and counts the message, since the audio thread must not wait.
        if (! handOver.push(m))
            handOverDropped.fetch_add(1);
        return;
    }
    // Has an effect on the message thread alone; on the MIDI thread the queue is left for the
    // timer.
    sendHandedOver();   // older messages first
    if (auto* link = midiLink.load())
        link->SendMidiMessage(m.bytes);
}

void UnitLink::sendHandedOver()
{
    if (! manager.onMessageThread())
        return;
    auto* link = midiLink.load();
    ChannelMessage m;
    while (handOver.pop(m))
        if (link != nullptr)
            link->SendMidiMessage(m.bytes);
    // Cleared before sending, so a tempo request made meanwhile is kept for the next tick.
    if (tempoPending.exchange(false))
        sendBpmNow();
}

void UnitLink::sendMidiRequestToHardware(int row, float hostValue)
{
    if (! isSending() || row < 0 || row >= kNumRows)
        return;
    const auto& t = gParaTable[row];
    const float range = (float) (t.maxValue - t.minValue);
    // Truncates twice: for a row of 0..255, a host value of 0.5 gives raw 127 and then 63.
    const int raw = (int) ((hostValue - (float) t.minValue) * range);
    const int midi = (int) ((float) raw / range * 127.0f);

    const bool deleteOn = manager.getParameterRaw(DeleteButton) != 0;
    const bool muteOn = manager.getParameterRaw(MuteButton) != 0;
    // While Delete or Mute is on, the sound rows and the touch go out as the matching delete or
    // mute control; Delete wins if both are on.
    if (row >= RollButton && row <= HihatButton && (deleteOn || muteOn))
        sendAdditionalMidiRequest((deleteOn ? kDeleteRollMidi : kMuteRollMidi) + row - RollButton, midi);
    else if (row == XpadTouch && (deleteOn || muteOn))
        sendAdditionalMidiRequest(deleteOn ? kDeleteAllMidi : kMuteAllMidi, midi);
    else
        sendMidiRequest(row, midi);
}

void UnitLink::sendMidiRequest(int row, int value)
{
    if (row == XpadDspPosition)
        row = XpadPosition;
    if (row < 0 || row >= kNumRows || value < 0 || value > 127)
        return;
    if (row == DeleteButton || row == MuteButton)
        return;
    const auto& map = MidiIndexArray[row];
    if (gParaTable[row].kind == 1)
        value = value == 127 ? 127 : 0;
    // A slide switch sends the position it now stands at; switching one off sends nothing, because
    // the newly chosen row reports the position.
    if (isSlideSwitchRow(row))
    {
        if (value != 127)
            return;
        value = map.value;
    }
    sendChannelMessage(map.status, map.data1, (juce::uint8) value);
}

void UnitLink::sendAdditionalMidiRequest(int index, int value)
{
    if (index < 0 || index >= kNumAdditionalMidi || value < 0 || value > 127)
        return;
    const auto& map = MidiAdditionalIndexArray[index];
    sendChannelMessage(map.status, map.data1, (juce::uint8) value);
}

void UnitLink::SendBpmToHardware()
{
    if (! isSending() || midiLink.load() == nullptr)
        return;
    if (! mayWriteHere())
    {
        tempoPending = true;   // the message thread sends the tempo in force then
        return;
    }
    sendBpmNow();
}

void UnitLink::sendBpmNow()
{
    auto* link = midiLink.load();
    // Checked again because a handed-over tempo may get here after the LINK is gone.
    if (link == nullptr || ! isSending())
        return;
    int nudge = 0;
    if (const BeatManager* beats = manager.getBeatManager())
        nudge = juce::jlimit(-99, 99, beats->GetNudgePercentage());
    link->SendBpm(manager.GetInternalBPM(), (juce::int8) nudge);
}

//==============================================================================
// Snapshot

void UnitLink::sendSnapShot()
{
    if (! isSending())
        return;
    // The first row goes out at once and the other 32 follow every 20 ms, so the last leaves after
    // about 640 ms and the tempo one tick later. A call during a running snapshot starts it over.
    snapshotStep = 0;
    sendSnapshotRow(snapshotRows[0]);
    callbacks.startTimer(kSnapshotTimer, kSnapshotStepMs);
}

void UnitLink::sendSnapshotRow(int row)
{
    if (row >= RollButton && row <= HihatButton)
    {
        // The mute controls light the unit's X-PAD sound buttons; a dimmed one (2) sends nothing.
        sendAdditionalMidiRequest(kMuteRollMidi + row - RollButton, manager.getElementsDisplayParameter(row) * 127);
    }
    else if (row == XpadTouch)
    {
        // The touch row sends nothing unless Hold is on with OverDub off. A held position goes out
        // as a press and release; without one, Hold is sent off and on again.
        if (manager.getParameterRaw(OverDubButton) == 0 && manager.getParameterRaw(HoldButton) == 1)
        {
            if (manager.getParameterRaw(XpadDspPosition) >= 0)
            {
                sendMidiRequest(XpadTouch, 127);
                sendMidiRequest(XpadTouch, 0);
            }
            else
            {
                sendMidiRequest(HoldButton, 0);
                sendMidiRequest(HoldButton, 127);
            }
        }
    }
    else
        sendMidiRequest(row, (int) (manager.getParameter(row) * 127.0f));
}

void UnitLink::timerCallback(int timerId)
{
    if (timerId == kHandOverTimer)
    {
        sendHandedOver();
        return;
    }
    if (timerId != kSnapshotTimer)
        return;

    // The unit is no longer ours: the rest of the snapshot would only disturb it.
    if (snapshotStep < 0 || ! isSending())
    {
        callbacks.stopTimer(kSnapshotTimer);
        snapshotStep = -1;
        return;
    }
    if (++snapshotStep < kSnapshotRows)
    {
        sendSnapshotRow(snapshotRows[snapshotStep]);
        return;
    }
    callbacks.stopTimer(kSnapshotTimer);
    snapshotStep = -1;
    SendBpmToHardware();
}
