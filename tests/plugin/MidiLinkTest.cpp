// The MIDI link against a simulated unit: the bytes of every message on the wire, the
// frame check on what the unit sends, the 300 ms connection check, keep-alive and colour
// conversation, listener lists, and the threads of the receive path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "tests/plugin/SimulatedUnit.h"
#include "tests/ThreadMeeting.h"
#include "link/TvqMidi.h"
#include "link/TvqSysex.h"

namespace juce
{
// Declared by hand with JUCE's own signature so the tests can run the message loop one message at
// a time. With true it returns false straight away when nothing is pending, instead of blocking.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
using Bytes = SimulatedUnit::Bytes;

// Runs the message loop on the calling thread for a fixed time, so timers and posted messages are
// served while the test waits. It sleeps 1 ms only when the queue is empty, so a backlog is worked
// off without pauses.
void pumpFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// Runs the message loop until the condition holds or the time is up. The condition is tested
// before the deadline, so one that is already true returns without dispatching anything, and one
// made true by the last message still counts as success.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// A plug-in instance as the link sees it: records every notice, from whichever thread.
struct Recorder : TvqMidi::ListenerForConnect, TvqMidi::ListenerForReceive
{
    struct Notice
    {
        bool connected;
        int colour;
        // Lets std::find in heard() and the vector comparisons in the tests match a notice on both
        // fields. {true, 0} and {true, 2} are therefore different notices, although both mean
        // connected.
        bool operator==(const Notice& o) const { return connected == o.connected && colour == o.colour; }
    };

    // Pass callOrder and orderLock together or leave out both: called() locks the mutex whenever
    // the vector is set. Recorders that share one vector must also share its mutex.
    explicit Recorder(int t = 0, std::vector<int>* callOrder = nullptr, std::mutex* orderLock = nullptr)
        : tag(t), order(callOrder), orderMutex(orderLock) {}

    void NotifyConnectStatus(TvqMidi*, bool connected, int colour) override
    {
        called();
        const std::lock_guard<std::mutex> l(m);
        connects.push_back({ connected, colour });
    }
    void NotifyMidiRecieved(TvqMidi*, const juce::uint8* bytes) override
    {
        called();
        const std::lock_guard<std::mutex> l(m);
        // The callback gets a bare pointer without a length. Three bytes are copied at once, so
        // nothing here relies on the buffer after the call returns.
        received.push_back(Bytes(bytes, bytes + 3));
    }
    void NotifyLinkOff(TvqMidi*, const juce::uint8* id) override
    {
        called();
        const std::lock_guard<std::mutex> l(m);
        identities.push_back(Bytes(id, id + TvqSysex::kIdentityBytes));
    }

    // Returns a copy made under the lock, so a test can compare it while another thread is still
    // appending notices. The two getters below work the same way.
    std::vector<Notice> connectNotices() const
    {
        const std::lock_guard<std::mutex> l(m);
        return connects;
    }
    std::vector<Bytes> receivedMessages() const
    {
        const std::lock_guard<std::mutex> l(m);
        return received;
    }
    std::vector<Bytes> identityMessages() const
    {
        const std::lock_guard<std::mutex> l(m);
        return identities;
    }
    // Searches the whole history and not just the latest notice. A second wait for a notice
    // already recorded succeeds at once, so a test that waits twice needs a notice that differs
    // from the earlier ones.
    bool heard(Notice n) const
    {
        const std::lock_guard<std::mutex> l(m);
        return std::find(connects.begin(), connects.end(), n) != connects.end();
    }

    // Set by the test around adding and removing the recorder. It starts as true, so tests that
    // never touch it count no stray calls.
    std::atomic<bool> registered { true };
    std::atomic<int> callsWhileUnregistered { 0 };

private:
    // Runs first in each callback, before m is taken, so the order mutex and m are never held
    // together. The counter is atomic and needs neither lock.
    void called()
    {
        if (! registered.load())
            ++callsWhileUnregistered;
        if (order != nullptr)
        {
            const std::lock_guard<std::mutex> l(*orderMutex);
            order->push_back(tag);
        }
    }

    int tag;
    std::vector<int>* order;
    std::mutex* orderMutex;
    // Mutable because the const getters lock it too.
    mutable std::mutex m;
    std::vector<Notice> connects;
    std::vector<Bytes> received;
    std::vector<Bytes> identities;
};

// The header spelled out, so that a wrong identifier in the code shows.
Bytes frameToUnit(const TvqSysex::Command& command, const Bytes& data)
{
    // Ten header bytes, then the three command bytes, eight length nibbles, the data and the
    // closing F7. A frame without data is thus 10 + 3 + 8 + 1 = 22 bytes long.
    return SimulatedUnit::frame({ 0xF0, 0x7D, 0x00, 0x00, 0x54, 0x56, 0x51, 0x37, 0x37, 0x02 }, command, data);
}

// The UTF-8 bytes without the terminating zero. The result can be longer than the string's
// character count, since an accented letter takes two bytes.
Bytes textBytes(const juce::String& s)
{
    const char* p = s.toRawUTF8();
    return Bytes(p, p + std::strlen(p));
}

// A well-formed control change, so SendMidiMessage accepts it, with a controller number the test
// cases do not use for their own messages. That is what lets markers() tell a flush from the
// traffic under test.
const Bytes kMarker { 0xBF, 0x7F, 0x7E };

// Googletest builds a new fixture for each test, so each one starts with its own simulated unit
// and empty recorders. The link itself is shared through GetInstance, which is why TearDown has to
// bring the instance count back to zero.
class MidiLinkTest : public ::testing::Test
{
protected:
    // The provider is in place before a test asks for the link, so the ports the link finds are
    // the simulated ones.
    void SetUp() override { TvqMidi::SetPortProvider(unit); }

    // Listeners are removed before the instance is released, and the provider is taken away last.
    // The count check at the end exposes a test that left an instance behind, which would
    // otherwise carry its state into the next one. Tests that release their own instances leave
    // link null.
    void TearDown() override
    {
        if (link != nullptr)
        {
            for (auto* r : { &first, &second })
            {
                link->RemoveListenerForReceive(r);
                link->RemoveListenerForConnect(r);
            }
            TvqMidi::ReleaseInstance(link);
        }
        TvqMidi::SetPortProvider(nullptr);
        EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
    }

    // One plug-in instance joined, registered the way a manager registers.
    void joinWith(Recorder& r)
    {
        // The instance is fetched on the first join only, so joining two recorders still counts as
        // one instance and the single ReleaseInstance in TearDown balances it.
        if (link == nullptr)
            link = TvqMidi::GetInstance();
        // Adding a receive listener opens the ports, so the connect listener goes in first and is
        // already registered when that happens.
        link->AddListenerForConnect(&r);
        link->AddListenerForReceive(&r);
    }

    // Everything queued before this call has been written once the marker has.
    // Bounded generously: the queue writes slowly on a busy machine or under a sanitizer.
    bool flushOutput()
    {
        // Input comes first, because handling a message from the unit can itself queue an answer,
        // as every sixth keep-alive does. A marker sent earlier could overtake such an answer, and
        // the flush would end too soon.
        if (! unit->waitUntilDelivered(60000))
            return false;
        // Counted before sending, so a marker left over from an earlier flush cannot satisfy the
        // wait.
        const int before = markers();
        if (link->SendMidiMessage(kMarker.data()) != TvqMidi::kSent)
            return false;
        return pumpUntil([&] { return markers() > before; }, 60000);
    }

    int markers() const
    {
        return unit->countWritten([](const SimulatedUnit::Written& w) { return w.bytes == kMarker; });
    }

    // Counts frames by their command alone, whatever data they carry, since the last
    // clearWritten() or since the start of the test.
    int writtenWithCommand(const TvqSysex::Command& command) const
    {
        return unit->countWritten([&](const SimulatedUnit::Written& w) { return SimulatedUnit::isCommand(w.bytes, command); });
    }

    std::shared_ptr<SimulatedUnit> unit = std::make_shared<SimulatedUnit>();
    TvqMidi* link = nullptr;
    Recorder first { 1 }, second { 2 };
};

//==== bytes on the wire

TEST_F(MidiLinkTest, TempoGoesOutAtOnceWithItsDigitsAndNudge)
{
    // The data is five digits of tempo in hundredths, a sign byte (0x0F for minus, 0 otherwise)
    // and two digits of nudge. For example, 128.5 BPM is 12850 hundredths, giving 1 2 8 5 0, and a
    // nudge of -3 gives 0F 0 3.
    struct Case
    {
        double bpm;
        int nudge;
        Bytes data;
    };
    // Reads as 120.00 BPM with a nudge of 0. A value that does not fit replaces both fields: 120.0
    // with nudge 100 loses its nudge too, and the send still reports kSent.
    const Bytes fallback { 1, 2, 0, 0, 0, 0, 0, 0 };
    const Case cases[] = {
        { 128.5, -3, { 0x01, 0x02, 0x08, 0x05, 0x00, 0x0F, 0x00, 0x03 } },
        { 99.5, 0, { 0x00, 0x09, 0x09, 0x05, 0x00, 0x00, 0x00, 0x00 } },
        { 40.0, 12, { 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02 } },
        { 120.0, -99, { 0x01, 0x02, 0x00, 0x00, 0x00, 0x0F, 0x09, 0x09 } },
        { 999.995, 99, { 0x09, 0x09, 0x09, 0x09, 0x09, 0x00, 0x09, 0x09 } },   // 99999 hundredths, truncated
        { 0.0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 1000.0, 0, fallback },     // six digits of tempo
        { 120.0, 100, fallback },    // three digits of nudge
        { 120.0, -128, fallback },
        { -5.0, 0, fallback },       // a minus sign is no digit
        { std::numeric_limits<double>::quiet_NaN(), 0, fallback },
        { 1.0e12, 0, fallback },
    };

    unit->plug();
    joinWith(first);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, nudge " << c.nudge);
        unit->clearWritten();
        ASSERT_EQ(link->SendBpm(c.bpm, (juce::int8) c.nudge), TvqMidi::kSent);
        const auto w = unit->written();
        ASSERT_EQ(w.size(), 1u);   // written before SendBpm returned
        EXPECT_EQ(w[0].bytes, frameToUnit(TvqSysex::kTempo, c.data));
        EXPECT_TRUE(w[0].atOnce);
        // Tempo bypasses the output queue and is written on the caller's own thread. The link
        // claim further down is checked for the opposite.
        EXPECT_EQ(w[0].thread, juce::Thread::getCurrentThreadId());
    }
}

TEST_F(MidiLinkTest, LinkIdentityIsSentOnlyWhenItIsThirtyTwoPlainCharacters)
{
    // The cases below are built by shortening and lengthening this string, so they hold only if it
    // starts at exactly 32 characters.
    const juce::String uuid = juce::Uuid().toString();
    ASSERT_EQ(uuid.length(), 32);
    // An identity that fails the check is not refused: the claim still goes out and returns kSent,
    // but carries 32 zero bytes.
    const Bytes zeros(32, 0);
    struct Case
    {
        juce::String identity;
        Bytes data;
    };
    const Case cases[] = {
        { uuid, textBytes(uuid) },
        { "", zeros },
        { uuid.dropLastCharacters(1), zeros },
        { uuid + "0", zeros },
        // 31 characters, 32 bytes in UTF-8: the accented letter could not travel as data.
        { juce::String(juce::CharPointer_UTF8("\xc3\xa9")) + uuid.dropLastCharacters(2), zeros },
    };

    unit->plug();
    // Keeps the unit from answering the claims, so what is looked at here is one-way traffic.
    unit->confirmsLink = false;
    joinWith(first);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.identity);
        unit->clearWritten();
        ASSERT_EQ(link->ReqLinkOff(c.identity), TvqMidi::kSent);
        ASSERT_TRUE(flushOutput());
        // The claim and the marker; a keep-alive that its timer sent meanwhile is not ours.
        auto w = unit->written();
        // Keep-alives are taken out before counting because flushOutput() runs the message loop,
        // during which the link's timer may fire.
        w.erase(std::remove_if(w.begin(), w.end(),
                               [](const SimulatedUnit::Written& x) {
                                   return SimulatedUnit::isCommand(x.bytes, TvqSysex::kKeepAliveToUnit);
                               }),
                w.end());
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0].bytes, frameToUnit(TvqSysex::kLinkClaim, c.data));
        EXPECT_FALSE(w[0].atOnce);
        EXPECT_NE(w[0].thread, juce::Thread::getCurrentThreadId());
    }
}

TEST_F(MidiLinkTest, ColourRequestAndKeepAliveAreEmptyFramesSentByTheQueue)
{
    unit->plug();
    unit->answersColour = false;
    joinWith(first);
    ASSERT_EQ(link->GetDeviceColor(), TvqMidi::kSent);
    // Called directly, so the test need not wait for the timer that normally sends the keep-alive.
    link->RegularCommandSendProcess();
    ASSERT_TRUE(flushOutput());
    const auto w = unit->written();
    // The request, the keep-alive and the marker. Checking them by index also shows that the queue
    // writes in the order the messages were handed in.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].bytes, frameToUnit(TvqSysex::kColourRequest, {}));
    EXPECT_EQ(w[1].bytes, frameToUnit(TvqSysex::kKeepAliveToUnit, {}));
    EXPECT_EQ(w[0].bytes.size(), 22u);
    EXPECT_FALSE(w[0].atOnce);
    EXPECT_FALSE(w[1].atOnce);
}

TEST_F(MidiLinkTest, ChannelMessagesOtherThanNoteOnAndControlChangeAreRefused)
{
    struct Case
    {
        Bytes message;
        int result;
    };
    // The channel in the low half of the status byte does not matter: 0xB4 passes just as 0xB0
    // does. A note-on with velocity 0 is accepted while a real note-off is refused.
    const Case cases[] = {
        { { 0xB0, 44, 127 }, TvqMidi::kSent },
        { { 0xB4, 103, 64 }, TvqMidi::kSent },
        { { 0x90, 64, 0 }, TvqMidi::kSent },
        { { 0x80, 64, 0 }, TvqMidi::kRefused },    // note-off
        { { 0xC0, 1, 0 }, TvqMidi::kRefused },     // program change
        { { 0xE0, 0, 64 }, TvqMidi::kRefused },
        { { 0xF0, 0x7D, 0 }, TvqMidi::kRefused },
        { { 0x44, 1, 2 }, TvqMidi::kRefused },     // no status byte at all
        { { 0xB0, 0x80, 1 }, TvqMidi::kRefused },  // data bytes above 0x7F would read as status
        { { 0xB0, 1, 0xFF }, TvqMidi::kRefused },
    };

    unit->plug();
    joinWith(first);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << (int) c.message[0] << " " << (int) c.message[1] << " "
                                        << (int) c.message[2]);
        unit->clearWritten();
        EXPECT_EQ(link->SendMidiMessage(c.message.data()), c.result);
        ASSERT_TRUE(flushOutput());
        const auto w = unit->written();
        // An accepted message leaves two entries, itself and the marker. A refused one leaves the
        // marker alone, so the size test fails and sent is false.
        const bool sent = w.size() == 2 && w[0].bytes == c.message;
        EXPECT_EQ(sent, c.result == TvqMidi::kSent);
    }
    EXPECT_EQ(link->SendMidiMessage(nullptr), TvqMidi::kRefused);
}

TEST_F(MidiLinkTest, WithoutAnOutputPortEverySendReturnsNoOutputAndWritesNothing)
{
    joinWith(first);   // no unit plugged
    const Bytes cc { 0xB0, 44, 127 };
    const Bytes noteOff { 0x80, 64, 0 };
    EXPECT_EQ(link->SendBpm(120.0, 0), TvqMidi::kNoOutput);
    EXPECT_EQ(link->ReqLinkOff(juce::Uuid().toString()), TvqMidi::kNoOutput);
    EXPECT_EQ(link->GetDeviceColor(), TvqMidi::kNoOutput);
    EXPECT_EQ(link->SendMidiMessage(cc.data()), TvqMidi::kNoOutput);
    // The message is checked before the port: a note-off is refused even when there is no output,
    // while a valid control change gets kNoOutput.
    EXPECT_EQ(link->SendMidiMessage(noteOff.data()), TvqMidi::kRefused);
    // Returns no result to check, so the empty list of written messages is what shows that it sent
    // nothing.
    link->RegularCommandSendProcess();
    EXPECT_TRUE(unit->written().empty());
    EXPECT_FALSE(link->IsConnect());
}

//==== what the unit sends

TEST_F(MidiLinkTest, FrameCheckDecodesTheLengthAndNamesTheCommand)
{
    auto keepAlive = SimulatedUnit::frameFromUnit(TvqSysex::kKeepAliveFromUnit, {});
    auto colour = SimulatedUnit::frameFromUnit(TvqSysex::kColourAnswer, { 3 });
    auto identity = SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, Bytes(32, 0x41));

    // Takes the message by value, so the well-formed original stays intact for the other cases.
    auto with = [](Bytes b, size_t at, juce::uint8 v) { b[at] = v; return b; };
    // Writes the length into bytes 13 to 20, one nibble per byte with the highest first. A length
    // of 32 is 0x20, so it becomes 0 0 0 0 0 0 2 0.
    auto lengthNibbles = [](Bytes b, juce::uint32 n) {
        for (int i = 0; i < 8; ++i)
            b[13 + (size_t) i] = (juce::uint8) ((n >> (4 * (7 - i))) & 0x0F);
        return b;
    };

    struct Case
    {
        const char* what;
        Bytes message;
        int command;
        // Wider than the 32-bit length, so that -1 can stand for "not written" while 0xFFFFFFFF
        // remains an expected value.
        juce::int64 length;   // -1: the out-parameter is not written
    };
    // A refused message can still report a length: from 22 bytes on it is decoded before the frame
    // is judged, so a missing F0 yields command 0 with length 0. High bits in a nibble are masked
    // out of the length, yet the frame is refused. With 21 bytes the length is left untouched.
    const Case cases[] = {
        { "keep-alive", keepAlive, 1, 0 },
        { "colour", colour, 2, 1 },
        { "identity", identity, 3, 32 },
        { "other command", SimulatedUnit::frameFromUnit({ 0x40, 0x09, 0x01 }, {}), 0, 0 },
        { "plug-in's keep-alive command", SimulatedUnit::frameFromUnit(TvqSysex::kKeepAliveToUnit, {}), 0, 0 },
        { "21 bytes", Bytes(keepAlive.begin() + 1, keepAlive.end()), 0, -1 },
        { "length says 1, no data", lengthNibbles(keepAlive, 1), 0, 1 },
        { "length says 0, one data byte", lengthNibbles(colour, 0), 0, 0 },
        { "length nibble with high bits", with(keepAlive, 20, 0x10), 0, 0 },
        { "length of 0xFFFFFFFF", lengthNibbles(keepAlive, 0xFFFFFFFFu), 0, 0xFFFFFFFF },
        { "no leading F0", with(keepAlive, 0, 0x70), 0, 0 },
        { "no trailing F7", with(keepAlive, 21, 0x00), 0, 0 },
        { "foreign manufacturer", with(keepAlive, 1, 0x7E), 0, 0 },
        { "foreign model", with(keepAlive, 8, 0x38), 0, 0 },
        { "direction of the plug-in", with(keepAlive, 9, TvqSysex::kToUnit), 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A value that no case expects as a decoded length, so an untouched out-parameter can be
        // told from one set to 0.
        juce::uint32 length = 0xA5A5A5A5u;
        EXPECT_EQ(TvqMidi::GetHostInCommand(c.message.data(), (int) c.message.size(), &length), c.command);
        EXPECT_EQ((juce::int64) length, c.length < 0 ? (juce::int64) 0xA5A5A5A5u : c.length);
    }
    // Without a place for the length, even a well-formed keep-alive yields 0.
    EXPECT_EQ(TvqMidi::GetHostInCommand(keepAlive.data(), (int) keepAlive.size(), nullptr), 0);
    EXPECT_EQ(TvqMidi::GetHostInCommand(nullptr, 22, nullptr), 0);
}

TEST_F(MidiLinkTest, MalformedSystemExclusiveFromThePortIsIgnored)
{
    const auto keepAlive = SimulatedUnit::frameFromUnit(TvqSysex::kKeepAliveFromUnit, {});
    auto with = [](Bytes b, size_t at, juce::uint8 v) { b[at] = v; return b; };
    Bytes oversized = SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, Bytes(32, 0x41));
    // Inserted before the last byte, so the frame still ends in F7 and the mismatch between length
    // and size is what gives it away: 54 bytes have become 4054.
    oversized.insert(oversized.end() - 1, 4000, 0x41);   // the length still says 32
    Bytes short21 = keepAlive;
    short21.erase(short21.begin() + 13);   // framed, but one length nibble short

    // Besides broken frames, this holds well-formed ones whose data does not suit the command: a
    // keep-alive takes none, a colour answer exactly one byte and an identity exactly 32.
    const std::vector<Bytes> bad = {
        short21,
        with(keepAlive, 20, 0x01),                                     // length 1, no data
        with(keepAlive, 19, 0x10),                                     // high bits in a nibble
        with(keepAlive, 0, 0x70),
        with(keepAlive, 21, 0x00),
        with(keepAlive, 2, 0x01),                                      // foreign manufacturer
        with(keepAlive, 4, 0x55),                                      // foreign model
        with(keepAlive, 9, TvqSysex::kToUnit),
        SimulatedUnit::frameFromUnit({ 0x40, 0x09, 0x01 }, {}),
        SimulatedUnit::frameFromUnit(TvqSysex::kKeepAliveFromUnit, { 0 }),
        SimulatedUnit::frameFromUnit(TvqSysex::kColourAnswer, {}),
        SimulatedUnit::frameFromUnit(TvqSysex::kColourAnswer, { 2, 2 }),
        SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, Bytes(31, 0x41)),
        SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, Bytes(33, 0x41)),
        SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, {}),
        SimulatedUnit::frameFromUnit(TvqSysex::kLinkIdentity, Bytes(4000, 0x41)),
        oversized,
        { 0xB0, 44 },            // a control change cut short
        { 0xB0, 44, 127, 0 },    // and one too long
        { 0xF8 },
    };

    unit->plug();
    joinWith(first);
    for (const auto& b : bad)
        unit->send(b);
    // No message loop is run here. The listeners are called on the receive path itself, so once
    // delivery is finished the recorders hold everything there is.
    ASSERT_TRUE(unit->waitUntilDelivered());
    EXPECT_TRUE(first.connectNotices().empty());
    EXPECT_TRUE(first.identityMessages().empty());
    EXPECT_TRUE(first.receivedMessages().empty());

    // The same port still carries well-formed messages.
    const Bytes id = textBytes(juce::Uuid().toString());
    unit->sendKeepAlive();
    unit->sendColour(3);
    unit->sendIdentity(id.data());
    unit->sendControl(0xB2, 44, 127);
    ASSERT_TRUE(unit->waitUntilDelivered());
    // The keep-alive reports the connection with colour 0, and the colour answer follows as a
    // second notice with the same connected flag. The identity and the control change add no
    // connect notice.
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { true, 0 }, { true, 3 } }));
    EXPECT_EQ(first.identityMessages(), std::vector<Bytes> { id });
    EXPECT_EQ(first.receivedMessages(), (std::vector<Bytes> { { 0xB2, 44, 127 } }));
}

TEST_F(MidiLinkTest, FirstKeepAliveConnectsAndEverySixthIsAnswered)
{
    unit->plug();
    unit->answersColour = false;
    joinWith(first);

    auto keepAlivesBack = [&] { return writtenWithCommand(TvqSysex::kKeepAliveToUnit); };
    struct Step
    {
        int received;   // keep-alives from the unit so far
        int answers;    // keep-alives sent back
    };
    // Steps just before, on and after multiples of six. An answer goes out on the sixth, twelfth
    // and eighteenth keep-alive, so 11 received still means 1 answer and 12 means 2.
    const Step steps[] = { { 1, 0 }, { 5, 0 }, { 6, 1 }, { 7, 1 }, { 11, 1 }, { 12, 2 }, { 18, 3 } };
    int sent = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.received << " keep-alives");
        // sent carries over from step to step, so each step adds just the difference: from 7 to 11
        // it sends four more.
        for (; sent < s.received; ++sent)
            unit->sendKeepAlive();
        ASSERT_TRUE(flushOutput());
        EXPECT_EQ(keepAlivesBack(), s.answers);
    }
    // Eighteen keep-alives arrived, but only the one that changed the state produced a notice.
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { true, 0 } }));
    EXPECT_TRUE(link->IsConnect());
}

TEST_F(MidiLinkTest, KeepAliveAloneMakesTheLinkConnected)
{
    // A unit whose output the link could not open still counts as present once it speaks.
    unit->plug();
    unit->refuseOutputOpen = true;
    joinWith(first);
    EXPECT_FALSE(link->IsConnect());
    unit->sendKeepAlive();
    ASSERT_TRUE(unit->waitUntilDelivered());
    EXPECT_TRUE(link->IsConnect());
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { true, 0 } }));

    // The check finds both ports listed and leaves that state; without an output
    // nothing goes out.
    link->ConnectionCheckProcess();
    EXPECT_TRUE(link->IsConnect());
    // Being connected does not imply being able to send: the state came from the input, while the
    // output never opened.
    EXPECT_EQ(link->GetDeviceColor(), TvqMidi::kNoOutput);
    unit->unplug();
    link->ConnectionCheckProcess();
    EXPECT_FALSE(link->IsConnect());
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { true, 0 }, { false, 0 } }));
}

TEST_F(MidiLinkTest, ColourIsAskedEveryCheckUntilTheUnitAnswers)
{
    unit->plug();
    unit->answersColour = false;
    joinWith(first);
    auto requests = [&] { return writtenWithCommand(TvqSysex::kColourRequest); };

    // One request per 300 ms check: at least two come, and never more than the checks allow.
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpUntil([&] { return requests() >= 2; }));
    pumpFor(300);
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
    // The division drops the remainder and the 2 is slack for checks at the edges of the window.
    // After 950 ms, for instance, 950 / 300 gives 3, so up to 5 requests pass.
    EXPECT_LE(requests(), elapsed / 300 + 2);

    unit->answersColour = true;
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ true, 2 }); }));
    ASSERT_TRUE(flushOutput());   // a request already queued before the answer may still go out
    const int answered = requests();
    // Longer than two check periods of 300 ms, so a link that went on asking would be caught.
    pumpFor(800);
    EXPECT_EQ(requests(), answered);

    // A new connection asks again.
    unit->unplug();
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ false, 0 }); }));
    // A different colour from before, because heard() would still find the earlier {true, 2} and
    // the wait would end before the new connection had been asked.
    unit->colour = 3;
    unit->plug();
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ true, 3 }); }));
    EXPECT_GT(requests(), answered);
}

//==== the connection check

TEST_F(MidiLinkTest, TheTimedCheckFindsAndLosesTheUnit)
{
    // The colour the unit would answer to the check's request is a notice of its own,
    // and a slow machine lets a check ask before the unplug: this test is about the ports.
    unit->answersColour = false;
    // Joined before the unit is plugged in, so it is the timed check that must open the ports, not
    // the joining itself.
    joinWith(first);
    EXPECT_FALSE(link->IsConnect());
    unit->plug();
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ true, 0 }); }, 2000));
    EXPECT_TRUE(link->IsConnect());
    EXPECT_TRUE(unit->inputOpen());
    EXPECT_TRUE(unit->outputOpen());

    unit->unplug();
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ false, 0 }); }, 2000));
    EXPECT_FALSE(link->IsConnect());
    EXPECT_FALSE(unit->inputOpen());
    EXPECT_FALSE(unit->outputOpen());
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { true, 0 }, { false, 0 } }));
}

TEST_F(MidiLinkTest, CheckFollowsThePortsTheSystemShows)
{
    struct Case
    {
        const char* what;
        juce::StringArray inputs, outputs;
        bool disconnectNotice;
        bool portsOpen;
    };
    // Both directions must be listed under a name the link knows. If one is missing, the check
    // closes the other as well and reports a disconnection. Names are matched with regard to case.
    const Case cases[] = {
        { "unit still there", { "TVQ-7700 MIDI 1" }, { "TVQ-7700 MIDI 1" }, false, true },
        { "unit unplugged", {}, {}, true, false },
        { "input only", { "TVQ-7700 MIDI 1" }, {}, true, false },
        { "output only", {}, { "TVQ-7700 MIDI 1" }, true, false },
        { "USB interface both ways", { "USB MIDI Interface" }, { "USB MIDI Interface" }, false, true },
        { "USB input only", { "USB MIDI Interface" }, {}, true, false },
        { "name in another case", { "tvq-7700 midi 1" }, { "tvq-7700 midi 1" }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, since heard() looks through the full history and would
        // find the disconnection of an earlier case.
        Recorder r;
        unit->plug();
        link = TvqMidi::GetInstance();
        link->AddListenerForConnect(&r);
        link->AddListenerForReceive(&r);
        ASSERT_TRUE(link->IsConnect());

        unit->setPorts(c.inputs, c.outputs);
        link->ConnectionCheckProcess();
        EXPECT_EQ(r.heard({ false, 0 }), c.disconnectNotice);
        EXPECT_EQ(link->IsConnect(), ! c.disconnectNotice);
        EXPECT_EQ(unit->inputOpen(), c.portsOpen);
        EXPECT_EQ(unit->outputOpen(), c.portsOpen);

        link->RemoveListenerForReceive(&r);
        link->RemoveListenerForConnect(&r);
        TvqMidi::ReleaseInstance(link);
        // Cleared so that TearDown does not release the instance a second time.
        link = nullptr;
    }
}

TEST_F(MidiLinkTest, AnOutputThatFailsToOpenIsADisconnectionUntilItOpens)
{
    unit->plug();
    joinWith(first);
    // Closes the output and leaves the input open, so the next check has just the output to
    // reopen.
    link->DeleteAllMidiInstance(false, true);
    unit->refuseOutputOpen = true;
    link->ConnectionCheckProcess();
    // The input is still open, yet failing to reopen the output counts as a disconnection, and a
    // later successful check reports the connection again.
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { false, 0 } }));
    EXPECT_TRUE(unit->inputOpen());
    EXPECT_EQ(link->SendMidiMessage(kMarker.data()), TvqMidi::kNoOutput);

    unit->refuseOutputOpen = false;
    link->ConnectionCheckProcess();
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { false, 0 }, { true, 0 } }));
    EXPECT_TRUE(unit->outputOpen());
}

TEST_F(MidiLinkTest, PortsCloseWhenNoInstanceListens)
{
    unit->plug();
    joinWith(first);
    ASSERT_TRUE(unit->inputOpen());

    // The last receive listener going closes at once and says nothing.
    link->RemoveListenerForReceive(&first);
    EXPECT_FALSE(unit->inputOpen());
    EXPECT_FALSE(unit->outputOpen());
    EXPECT_FALSE(link->IsConnect());
    EXPECT_TRUE(first.connectNotices().empty());

    // Ports opened with no listener kept are closed by the next check, with a notice.
    link->AddListenerForReceive(nullptr);
    EXPECT_TRUE(unit->inputOpen());
    EXPECT_TRUE(link->IsConnect());
    link->ConnectionCheckProcess();
    EXPECT_FALSE(unit->inputOpen());
    EXPECT_FALSE(unit->outputOpen());
    // Only the receive registration was removed above. The recorder is still a connect listener
    // and so hears the check close the ports.
    EXPECT_EQ(first.connectNotices(), (std::vector<Recorder::Notice> { { false, 0 } }));
}

//==== instances and listeners

TEST_F(MidiLinkTest, InstancesShareOneLinkThatTheLastOneCloses)
{
    unit->plug();
    TvqMidi* a = TvqMidi::GetInstance();
    TvqMidi* b = TvqMidi::GetInstance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 2);
    a->AddListenerForConnect(&first);
    a->AddListenerForReceive(&first);
    ASSERT_TRUE(unit->inputOpen());

    int notTheLink = 0;
    // Releasing a pointer that is not the link must leave the count alone. The object behind it is
    // a plain int, so it may be compared by address but not used as a link.
    TvqMidi::ReleaseInstance(reinterpret_cast<TvqMidi*>(&notTheLink));
    TvqMidi::ReleaseInstance(nullptr);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 2);

    TvqMidi::ReleaseInstance(a);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 1);
    EXPECT_EQ(b->GetDeviceColor(), TvqMidi::kSent);
    EXPECT_TRUE(unit->outputOpen());

    // The last release closes the ports even with a listener still registered.
    TvqMidi::ReleaseInstance(b);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
    EXPECT_FALSE(unit->inputOpen());
    EXPECT_FALSE(unit->outputOpen());
}

TEST_F(MidiLinkTest, ListenersHearTheLastRegisteredFirstAndNeverTwice)
{
    std::vector<int> order;
    std::mutex orderLock;
    Recorder a(1, &order, &orderLock), b(2, &order, &orderLock);
    unit->plug();
    link = TvqMidi::GetInstance();
    // The first recorder is added twice. Had the second registration moved it to the end, it would
    // be called first and the order would read 1, 2. Had it been added again, it would appear
    // twice per message.
    for (auto* r : { &a, &b, &a })
    {
        link->AddListenerForConnect(r);
        link->AddListenerForReceive(r);
    }
    unit->sendControl(0xB0, 44, 127);
    unit->sendKeepAlive();
    ASSERT_TRUE(unit->waitUntilDelivered());
    // One 2, 1 pair for the control change and one for the keep-alive. The vector is read without
    // its lock, which relies on delivery having finished above.
    EXPECT_EQ(order, (std::vector<int> { 2, 1, 2, 1 }));

    // These recorders are local and TearDown knows only first and second, so they must be
    // unregistered before they go out of scope.
    link->RemoveListenerForReceive(&b);
    link->RemoveListenerForConnect(&b);
    link->RemoveListenerForReceive(&a);
    link->RemoveListenerForConnect(&a);
}

TEST_F(MidiLinkTest, LinkClaimsReachTheUnitAndItsAnswerReachesEveryInstance)
{
    unit->plug();
    unit->answersColour = false;
    joinWith(first);
    joinWith(second);
    const juce::String idFirst = juce::Uuid().toString(), idSecond = juce::Uuid().toString();

    link->ReqLinkOff(idFirst);
    link->ReqLinkOff(idSecond);
    link->ReqLinkOff({});   // a release
    ASSERT_TRUE(pumpUntil([&] { return second.identityMessages().size() == 3; }));
    // The last registered listener is called first, so second can hold its third identity while
    // first is still waiting for it. Waiting for the delivery to finish closes that gap.
    unit->waitUntilDelivered();
    const std::vector<Bytes> expected { textBytes(idFirst), textBytes(idSecond), Bytes(32, 0) };
    EXPECT_EQ(first.identityMessages(), expected);
    EXPECT_EQ(second.identityMessages(), expected);
}

//==== without devices, and under load

TEST_F(MidiLinkTest, TheSystemsOwnMidiWithNoDevicesNeverFails)
{
    // Drops the simulated unit before the link is created, so the link works with the system's own
    // MIDI ports. The result depends on no matching device being attached to the machine.
    TvqMidi::SetPortProvider(nullptr);
    joinWith(first);
    link->ConnectionCheckProcess();
    // Long enough for two of the timed checks to run with nothing to find.
    pumpFor(700);
    EXPECT_FALSE(link->IsConnect());
    EXPECT_EQ(link->SearchDeviceIndex(TvqMidi::kMidiInput, "TVQ-7700"), -1);
    EXPECT_EQ(link->SendBpm(128.0, 0), TvqMidi::kNoOutput);
    EXPECT_EQ(link->GetDeviceColor(), TvqMidi::kNoOutput);
    EXPECT_TRUE(first.connectNotices().empty());
}

TEST_F(MidiLinkTest, TempoAtOnceAndTheQueueNeverWriteThePortTogether)
{
    unit->plug();
    joinWith(first);
    // The colour answered once, the link's own check asks no more: every colour request
    // written below is one of the test's, however long the run takes.
    link->GetDeviceColor();
    ASSERT_TRUE(pumpUntil([&] { return first.heard({ true, unit->colour.load() }); }));
    unit->answersColour = false;
    ASSERT_TRUE(flushOutput());
    unit->clearWritten();
    constexpr int n = 300;
    // The three senders leave one start line together, so their sends meet.
    threadtest::StartLine start(3);
    std::thread tempo([&] {
        if (start.arrive())
            for (int i = 0; i < n; ++i)
                link->SendBpm(100.0 + i, 0);
    });
    std::thread controls([&] {
        if (start.arrive())
            for (int i = 0; i < n; ++i)
            {
                // Masked to seven bits, because from i = 128 on the value would read as a status
                // byte and be refused, and the final count would fall short.
                const juce::uint8 cc[3] = { 0xB0, 44, (juce::uint8) (i & 0x7F) };
                link->SendMidiMessage(cc);
            }
    });
    // The result is asserted only after both joins. ASSERT_TRUE returns from the test, and
    // destroying a std::thread that has not been joined ends the whole program.
    const bool together = start.arrive();
    if (together)
        for (int i = 0; i < n; ++i)
            link->GetDeviceColor();
    tempo.join();
    controls.join();
    ASSERT_TRUE(together) << "the sending threads never met";
    ASSERT_TRUE(flushOutput());

    EXPECT_FALSE(unit->sawOverlappingWrites());
    EXPECT_EQ(writtenWithCommand(TvqSysex::kTempo), n);
    EXPECT_EQ(writtenWithCommand(TvqSysex::kColourRequest), n);
    // Controller 44 picks out the test's own messages: the flush marker is three bytes long as
    // well, but has 0x7F in that place.
    EXPECT_EQ(unit->countWritten([](const SimulatedUnit::Written& w) { return w.bytes.size() == 3 && w.bytes[1] == 44; }), n);
}

TEST_F(MidiLinkTest, UnitFloodingWhilePortsAndListenersComeAndGoNeitherStallsNorCallsAGoneListener)
{
    unit->plug();
    unit->answersColour = true;
    joinWith(first);

    // The unit keeps its thread busy: keep-alives (which the link handles under its own
    // state) between control changes, never more than a few hundred waiting.
    std::atomic<bool> stop { false };
    std::thread flood([&] {
        int i = 0;
        while (! stop.load())
        {
            // Bounds the backlog, so that the final wait for delivery can finish in its time. The
            // flood thread yields until the link has caught up.
            if (unit->undeliveredCount() > 200)
            {
                std::this_thread::yield();
                continue;
            }
            unit->sendControl(0xB0, 44, i & 0x7F);
            if (i % 2 == 0)
                unit->sendKeepAlive();
            if (i % 13 == 0)
                unit->sendColour(2);
            ++i;
        }
    });

    // A lock-order inversion would stop this thread for good: say so instead of hanging
    // (after a minute without a round, which no thread that is merely slow takes).
    std::atomic<int> rounds { 0 };
    std::thread watchdog([&] {
        int seen = -1;
        for (int quiet = 0; ! stop.load(); std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        {
            const int now = rounds.load();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
            // One look every 100 ms, so more than 600 looks without a new round make about a
            // minute. Any progress sets the counter back to 0.
            if (quiet > 600)
            {
                std::fprintf(stderr, "MIDI link deadlocked in round %d\n", now);
                // Two threads stuck on each other's locks can be neither joined nor unwound, so
                // ending the process is the way out that still leaves the message above.
                std::abort();
            }
        }
    });

    for (int round = 0; round < 300; ++round, ++rounds)
    {
        // Set before the listener is added and cleared after it is removed. The other way round, a
        // legitimate call at either edge would be counted as stray.
        second.registered = true;
        link->AddListenerForConnect(&second);
        link->AddListenerForReceive(&second);
        link->SendBpm(120.0, (juce::int8) (round % 10));
        // Rounds divisible by three close the output alone, and those left over that are divisible
        // by four close both ports. Round 12 fits both and takes the first branch.
        if (round % 3 == 0)
            link->DeleteAllMidiInstance(false, true);   // the check reopens the output alone
        else if (round % 4 == 0)
            link->DeleteAllMidiInstance(true, true);
        // Every fifth round the check runs with the unit gone and has to take the ports down while
        // the flood thread goes on sending.
        if (round % 5 == 0)
            unit->unplug();
        link->ConnectionCheckProcess();
        link->RemoveListenerForReceive(&second);
        link->RemoveListenerForConnect(&second);
        // From here on any call is an error. Removal must therefore not return while a call to
        // this listener is still under way on the receive thread.
        second.registered = false;
        unit->plug();
        link->ConnectionCheckProcess();
        pumpFor(1);
    }
    // Both helper threads loop on this flag, so it has to be set before they are joined.
    stop = true;
    flood.join();
    watchdog.join();
    EXPECT_TRUE(unit->waitUntilDelivered(10000));
    EXPECT_EQ(second.callsWhileUnregistered.load(), 0);
    // Shows that messages really reached both recorders. Without this, zero stray calls would also
    // be the result if nothing had been delivered at all.
    EXPECT_FALSE(first.receivedMessages().empty());
    EXPECT_FALSE(second.receivedMessages().empty());
}
} // namespace
