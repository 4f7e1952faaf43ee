/*
 * Plays a hardware unit in memory, so that link code can open ports, write to them and get
 * answers. Bytes written to an open output reach received(), which logs them and may queue an
 * answer with send(); the unit's own thread takes messages from the outbox in order and hands them
 * to the callbacks of the open inputs. One mutex, lock, guards the port lists, counters, log and
 * outbox, while deliverLock is held during callbacks and while ports open or close. Code that
 * holds both takes deliverLock first, and a new path must keep that order or it can deadlock.
 */
#include "tests/plugin/SimulatedUnit.h"

#include <cstring>
#include <thread>

#include "link/QueuedMidiOutput.h"
#include "tests/ThreadMeeting.h"

namespace
{
// Carries the sendNow mark down to writeToPort without a parameter. It is per thread, so a queued
// write running on another thread at the same moment is not marked as well.
thread_local bool tWritingAtOnce = false;
}

class SimulatedUnit::SimInput : public MidiPortProvider::Input
{
public:
    SimInput(SimulatedUnit& u, juce::MidiInputCallback* cb) : unit(u), callback(cb) {}
    ~SimInput() override
    {
        // Waits for a delivery in progress, so once the destructor returns the callback is not
        // called through this entry again. A callback must not delete its own input: deliver()
        // already holds this mutex, which is not recursive.
        const std::lock_guard<std::mutex> d(unit.deliverLock);
        auto& open = unit.openInputs;
        for (auto it = open.begin(); it != open.end(); ++it)
            if (it->second == callback)
            {
                // Erasing invalidates the iterator, so the loop has to end here.
                open.erase(it);
                break;
            }
    }

private:
    SimulatedUnit& unit;
    juce::MidiInputCallback* callback;
};

class SimulatedUnit::SimOutput : public QueuedMidiOutput
{
public:
    explicit SimOutput(SimulatedUnit& u) : unit(u) { startSending(); }
    ~SimOutput() override
    {
        // Sending stops while this object is still whole, because writeToPort is overridden here,
        // and before the locks are taken, because a write in progress needs unit.lock in
        // received().
        stopSending();
        const std::lock_guard<std::mutex> d(unit.deliverLock);
        const std::lock_guard<std::mutex> l(unit.lock);
        --unit.openOutputs;
    }

    void sendNow(const juce::uint8* data, int size) override
    {
        tWritingAtOnce = true;
        QueuedMidiOutput::sendNow(data, size);
        tWritingAtOnce = false;
    }

private:
    // fetch_add returns the count before the add: a lone writer sees 0, while one that enters
    // before the first has left sees 1 and sets overlappingWrites, which then stays set.
    void writeToPort(const juce::uint8* data, int size) override
    {
        // Two writers at once would interleave their bytes on a real port; give a second
        // writer every chance to show up while this one is busy: a while on the processor
        // and one turn given away. (Not a turn per step: on a busy processor each turn
        // given away lasts a time slice of another program, with the port's lock held,
        // and a writer waiting for that lock starves.)
        if (unit.writers.fetch_add(1) > 0)
            unit.overlappingWrites = true;
        threadtest::delaySteps(20000);
        std::this_thread::yield();
        unit.received(data, size, tWritingAtOnce);
        unit.writers.fetch_sub(1);
    }

    SimulatedUnit& unit;
};

SimulatedUnit::SimulatedUnit() : juce::Thread("Simulated TVQ-7700")
{
    startThread();
}

// Ports refer back to the unit, so they must be destroyed before it. Signalling wake ends the
// thread's idle wait early; messages still in the outbox are dropped.
SimulatedUnit::~SimulatedUnit()
{
    signalThreadShouldExit();
    wake.signal();
    stopThread(3000);
}

//==== ports

void SimulatedUnit::plug()
{
    setPorts({ "TVQ-7700 MIDI 1" }, { "TVQ-7700 MIDI 1" });
}

void SimulatedUnit::unplug()
{
    setPorts({}, {});
}

// Changes only what is listed. Ports already open stay open, but deliver() skips an input whose
// identifier is gone and serves it again once the same name is back.
void SimulatedUnit::setPorts(const juce::StringArray& in, const juce::StringArray& out)
{
    const std::lock_guard<std::mutex> l(lock);
    inputs.clear();
    outputs.clear();
    for (const auto& name : in)
        inputs.add({ name, "in:" + name });
    for (const auto& name : out)
        outputs.add({ name, "out:" + name });
}

// Takes no lock itself: callers hold lock when they pass a member list, or pass a copy as
// deliver() does.
bool SimulatedUnit::listed(const juce::Array<PortInfo>& ports, const juce::String& identifier) const
{
    for (const auto& p : ports)
        if (p.identifier == identifier)
            return true;
    return false;
}

juce::Array<MidiPortProvider::PortInfo> SimulatedUnit::getInputs()
{
    const std::lock_guard<std::mutex> l(lock);
    return inputs;
}

juce::Array<MidiPortProvider::PortInfo> SimulatedUnit::getOutputs()
{
    const std::lock_guard<std::mutex> l(lock);
    return outputs;
}

std::unique_ptr<MidiPortProvider::Input> SimulatedUnit::openInput(const juce::String& identifier,
                                                                  juce::MidiInputCallback& callback)
{
    {
        // Released before deliverLock is taken below; waiting for deliverLock with this one held
        // would reverse the lock order.
        const std::lock_guard<std::mutex> l(lock);
        if (! listed(inputs, identifier))
            return nullptr;
        ++totalInputOpens;
    }
    const std::lock_guard<std::mutex> d(deliverLock);
    openInputs.emplace_back(identifier, &callback);
    return std::make_unique<SimInput>(*this, &callback);
}

std::unique_ptr<MidiPortProvider::Output> SimulatedUnit::openOutput(const juce::String& identifier)
{
    {
        const std::lock_guard<std::mutex> l(lock);
        if (refuseOutputOpen.load() || ! listed(outputs, identifier))
            return nullptr;
    }
    // Creating and deleting any port takes the client's delivery lock, as the system's
    // MIDI client does.
    const std::lock_guard<std::mutex> d(deliverLock);
    {
        const std::lock_guard<std::mutex> l(lock);
        ++openOutputs;
    }
    return std::make_unique<SimOutput>(*this);
}

bool SimulatedUnit::inputOpen() const
{
    const std::lock_guard<std::mutex> d(deliverLock);
    return ! openInputs.empty();
}

bool SimulatedUnit::outputOpen() const
{
    const std::lock_guard<std::mutex> l(lock);
    return openOutputs > 0;
}

int SimulatedUnit::inputOpens() const
{
    const std::lock_guard<std::mutex> l(lock);
    return totalInputOpens;
}

//==== the unit's messages

SimulatedUnit::Bytes SimulatedUnit::frame(Bytes header, const TvqSysex::Command& command, const Bytes& data)
{
    Bytes b = std::move(header);
    for (const juce::uint8 c : command)
        b.push_back(c);
    const auto n = (juce::uint32) data.size();
    // The data length goes out as eight nibbles, highest first, so each byte stays below 0x80 as
    // System Exclusive data must. 32 data bytes (0x20) give 0 0 0 0 0 0 2 0.
    for (int i = 7; i >= 0; --i)
        b.push_back((juce::uint8) ((n >> (4 * i)) & 0x0F));
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0xF7);
    return b;
}

SimulatedUnit::Bytes SimulatedUnit::frameFromUnit(const TvqSysex::Command& command, const Bytes& data)
{
    Bytes header { 0xF0 };
    header.insert(header.end(), std::begin(TvqSysex::kModelSpecificData), std::end(TvqSysex::kModelSpecificData));
    return frame(std::move(header), command, data);
}

void SimulatedUnit::send(Bytes message)
{
    {
        // Queueing and counting happen under one lock, so waitUntilDelivered() cannot see a queued
        // message that is not yet counted.
        const std::lock_guard<std::mutex> l(lock);
        outbox.push_back(std::move(message));
        ++undelivered;
    }
    wake.signal();
}

void SimulatedUnit::sendKeepAlive()
{
    send(frameFromUnit(TvqSysex::kKeepAliveFromUnit, {}));
}

void SimulatedUnit::sendColour(int colourByte)
{
    send(frameFromUnit(TvqSysex::kColourAnswer, { (juce::uint8) colourByte }));
}

void SimulatedUnit::sendIdentity(const juce::uint8* id32)
{
    send(frameFromUnit(TvqSysex::kLinkIdentity, Bytes(id32, id32 + TvqSysex::kIdentityBytes)));
}

void SimulatedUnit::sendControl(int status, int data1, int data2)
{
    send({ (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 });
}

// Polls the counter, which covers a message until its callbacks have returned. Called from such a
// callback it would therefore time out. A timeout of 0 returns false without looking at the
// counter.
bool SimulatedUnit::waitUntilDelivered(int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        {
            const std::lock_guard<std::mutex> l(lock);
            if (undelivered == 0)
                return true;
        }
        juce::Thread::sleep(1);
    }
    return false;
}

int SimulatedUnit::undeliveredCount() const
{
    const std::lock_guard<std::mutex> l(lock);
    return undelivered;
}

void SimulatedUnit::deliver(const Bytes& message)
{
    juce::Array<PortInfo> shown;
    {
        const std::lock_guard<std::mutex> l(lock);
        shown = inputs;
    }
    // The message object is made outside the lock, the way a system input thread parses
    // before it calls back.
    const juce::MidiMessage m(message.data(), (int) message.size());
    // Held across all the callbacks, so openInputs cannot change under the loop. A callback may
    // call send(), which needs only lock, but must not open or close a port.
    const std::lock_guard<std::mutex> d(deliverLock);
    for (auto& [identifier, callback] : openInputs)
        if (listed(shown, identifier))
            callback->handleIncomingMidiMessage(nullptr, m);
}

void SimulatedUnit::run()
{
    while (! threadShouldExit())
    {
        Bytes next;
        bool have = false;
        {
            const std::lock_guard<std::mutex> l(lock);
            if (! outbox.empty())
            {
                next = std::move(outbox.front());
                outbox.pop_front();
                have = true;
            }
        }
        if (! have)
        {
            // The 50 ms limit makes the thread look at the outbox and the exit flag again even
            // without a signal.
            wake.wait(50);
            continue;
        }
        if (! next.empty())
            deliver(next);
        // Counted down only after delivery, and for an empty message too, which is skipped but was
        // counted by send().
        const std::lock_guard<std::mutex> l(lock);
        --undelivered;
    }
}

//==== what the plug-in wrote

bool SimulatedUnit::isCommand(const Bytes& b, const TvqSysex::Command& command)
{
    // The size test comes first because it guards the reads of b[0] and b[10] to b[12]. The
    // command follows the ten header bytes that frameFromUnit() also puts before it.
    return b.size() >= (size_t) TvqSysex::kFrameBytes && b[0] == 0xF0 && std::memcmp(&b[10], command, 3) == 0;
}

void SimulatedUnit::received(const juce::uint8* data, int size, bool atOnce)
{
    Bytes b(data, data + size);
    bool toUnit = false;
    {
        const std::lock_guard<std::mutex> l(lock);
        log.push_back({ b, atOnce, juce::Thread::getCurrentThreadId() });
        toUnit = ! outputs.isEmpty();
    }
    // With no output listed the write is still logged but gets no answer, like a unit that has
    // been unplugged. Answers are only queued here, so they arrive on the unit's thread and not
    // inside the plug-in's write call.
    if (! toUnit || size < TvqSysex::kFrameBytes || data[0] != 0xF0)
        return;

    // The unit's answers.
    if (isCommand(b, TvqSysex::kColourRequest) && answersColour.load())
        sendColour(colour.load());
    else if (isCommand(b, TvqSysex::kLinkClaim) && confirmsLink.load() && size == TvqSysex::kMaxMessageBytes)
        sendIdentity(data + TvqSysex::kDataOffset);
}

std::vector<SimulatedUnit::Written> SimulatedUnit::written() const
{
    const std::lock_guard<std::mutex> l(lock);
    return log;
}

void SimulatedUnit::clearWritten()
{
    const std::lock_guard<std::mutex> l(lock);
    log.clear();
}

int SimulatedUnit::countWritten(const std::function<bool(const Written&)>& match) const
{
    // Held while match runs, so match must not call methods of the unit that take this lock, such
    // as written().
    const std::lock_guard<std::mutex> l(lock);
    int n = 0;
    for (const auto& w : log)
        n += match(w) ? 1 : 0;
    return n;
}
