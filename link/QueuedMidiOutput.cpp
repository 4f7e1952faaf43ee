/*
 * Holds timed messages in a ring and writes them from one thread. queue fills the slot behind the
 * last one and wakes run, which sends the head slot once its time has come or sleeps until then.
 * sendNow bypasses the ring and shares just writeLock with the thread.
 */
#include "link/QueuedMidiOutput.h"

#include <cmath>
#include <cstring>

QueuedMidiOutput::QueuedMidiOutput()
    : juce::Thread("TVQ MIDI output"), ring(new Slot[kCapacity])
{
}

QueuedMidiOutput::~QueuedMidiOutput()
{
    // The port implementation has stopped the thread already; this only covers a
    // constructor that failed before it could.
    stopSending();
}

void QueuedMidiOutput::startSending()
{
    startThread();
}

void QueuedMidiOutput::stopSending()
{
    signalThreadShouldExit();
    // run may be in an endless wait on this event, so it is woken to see the exit flag.
    wake.signal();
    stopThread(2000);
}

void QueuedMidiOutput::sendNow(const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    const std::lock_guard<std::mutex> w(writeLock);
    writeToPort(data, size);
}

bool QueuedMidiOutput::queue(const juce::uint8* data, int size, double timeMs)
{
    if (data == nullptr || size <= 0 || size > kMaxMessageBytes)
        return false;
    {
        const std::lock_guard<std::mutex> q(queueLock);
        if (count == kCapacity)
            return false;
        // The index wraps: with head 1022 and count 3, the new message goes to slot 1.
        Slot& s = ring[(size_t) ((head + count) % kCapacity)];
        s.timeMs = timeMs;
        s.size = size;
        std::memcpy(s.bytes, data, (size_t) size);
        ++count;
    }
    wake.signal();
    return true;
}

void QueuedMidiOutput::clearQueue()
{
    const std::lock_guard<std::mutex> q(queueLock);
    head = 0;
    count = 0;
}

void QueuedMidiOutput::run()
{
    Slot next;
    while (! threadShouldExit())
    {
        // -1 means wait until signalled, which is right for an empty ring.
        int waitMs = -1;
        bool ready = false;
        {
            const std::lock_guard<std::mutex> q(queueLock);
            if (count > 0)
            {
                const double now = juce::Time::getMillisecondCounterHiRes();
                // Only the head is examined, so a message with an earlier time still waits behind
                // it.
                const Slot& s = ring[(size_t) head];
                if (s.timeMs <= now)
                {
                    next.size = s.size;
                    std::memcpy(next.bytes, s.bytes, (size_t) s.size);
                    head = (head + 1) % kCapacity;
                    --count;
                    ready = true;
                }
                else
                {
                    // Rounded up, so 0.4 ms left waits 1 ms; rounding down to 0 would spin.
                    waitMs = (int) std::ceil(s.timeMs - now);
                }
            }
        }
        if (ready)
        {
            // The copy lets queueLock go before the write, so a slow port does not block queue.
            // clearQueue cannot recall a message already copied.
            const std::lock_guard<std::mutex> w(writeLock);
            writeToPort(next.bytes, next.size);
            continue;
        }
        wake.wait(waitMs);
    }
}
