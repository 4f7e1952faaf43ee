#pragma once
// An output port with its own sending thread. The queue is a fixed ring, so queueing
// never allocates and holds its lock only to copy one message; sendNow and the sending
// thread write the port one at a time. A port implementation supplies writeToPort and
// calls startSending at the end of its constructor and stopSending at the start of its
// destructor.
#include "link/MidiPortProvider.h"

#include <memory>
#include <mutex>

class QueuedMidiOutput : public MidiPortProvider::Output,
                         private juce::Thread
{
public:
    static constexpr int kMaxMessageBytes = 64;   // the longest System Exclusive message is 54
    static constexpr int kCapacity = 1024;

    QueuedMidiOutput();
    ~QueuedMidiOutput() override;

    void sendNow(const juce::uint8* data, int size) override;
    bool queue(const juce::uint8* data, int size, double timeMs) override;
    void clearQueue() override;

protected:
    // Writes one whole message to the port; called with the write lock held.
    virtual void writeToPort(const juce::uint8* data, int size) = 0;
    void startSending();
    void stopSending();

private:
    void run() override;

    struct Slot
    {
        double timeMs = 0.0;
        int size = 0;
        juce::uint8 bytes[kMaxMessageBytes] {};
    };

    std::mutex queueLock;
    std::unique_ptr<Slot[]> ring;
    int head = 0;    // next slot to send
    int count = 0;   // slots in use
    std::mutex writeLock;
    juce::WaitableEvent wake;
};
