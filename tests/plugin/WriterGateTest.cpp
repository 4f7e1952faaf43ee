// The writer gate and its queue, driven directly with a queue of two: what finds the queue
// full lands in the order it was made, is dropped when a restore came between (unless it is
// the engine's own), and is never lost; the message thread never waits for room.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "params/WriterGate.h"
#include "tests/ThreadMeeting.h"

namespace
{
enum Kind : uint8_t { hold = 1, queued, host, keep, rule, panel };

struct Landed
{
    int kind = 0;
    int row = 0;
    float f = 0.0f;
    bool operator==(const Landed& o) const { return kind == o.kind && row == o.row && f == o.f; }
};

std::ostream& operator<<(std::ostream& os, const Landed& l)
{
    static const char* const names[] = { "?", "hold", "queued", "host", "keep", "rule", "panel" };
    return os << names[l.kind < 7 ? l.kind : 0] << " " << l.row << "=" << l.f;
}

WriterGate::Change change(Kind kind, int row = 0, float f = 0.0f)
{
    WriterGate::Change c;
    c.kind = kind;
    c.row = row;
    c.f = f;
    c.keep = kind == keep;
    c.latestOfRowWins = kind == host;
    return c;
}

// The gate's owner: records what lands, on whichever thread holds the gate. The test's
// thread is the message thread.
class RecordingClient final : public WriterGate::Client
{
public:
    std::vector<Landed> landed;
    std::function<void(const WriterGate::Change&)> onApply;

    void applyChange(const WriterGate::Change& c) override
    {
        landed.push_back({ c.kind, c.row, c.f });
        if (onApply)
            onApply(c);
    }
    bool isMessageThread() const noexcept override { return std::this_thread::get_id() == messageThread; }

private:
    const std::thread::id messageThread = std::this_thread::get_id();
};

// The host's audio thread: one thread that runs each job it is given, while the test waits.
class AudioThread
{
public:
    AudioThread() : thread([this] { loop(); }) {}
    ~AudioThread()
    {
        quit.store(true);
        thread.join();
    }
    ::testing::AssertionResult run(std::function<void()> next)
    {
        job = std::move(next);
        const int n = asked.load() + 1;
        asked.store(n);
        if (! threadtest::waitUntil([&] { return done.load() == n; }))
            return ::testing::AssertionFailure() << "the audio thread did not run job " << n;
        return ::testing::AssertionSuccess();
    }

private:
    void loop()
    {
        int last = 0;
        while (! quit.load())
        {
            const int n = asked.load();
            if (n == last)
            {
                std::this_thread::yield();
                continue;
            }
            job();
            last = n;
            done.store(n);
        }
    }

    std::function<void()> job;
    std::atomic<int> asked { 0 }, done { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

// A gate with a queue of two (the audio thread's own holds four); the test's thread takes
// it (the host is not processing yet) and, while it holds it, runs `whileHeld`: a block
// then cannot take the gate and queues what it writes. A block after that applies the
// queue.
struct HeldGate
{
    RecordingClient client;
    WriterGate gate { client, 2, 4 };
    AudioThread audio;

    HeldGate() { gate.setPrepared(true); }
    // A block that writes `writes` on the audio thread.
    ::testing::AssertionResult block(std::function<void()> writes = {})
    {
        return audio.run([this, writes] {
            gate.beginAudioBlock();
            if (writes)
                writes();
            gate.endAudioBlock();
        });
    }
    void whileHeld(std::function<void()> held)
    {
        client.onApply = [held, this](const WriterGate::Change& c) {
            if (c.kind == hold)
            {
                EXPECT_FALSE(gate.onAudioThread());
                held();
            }
        };
        gate.write(change(hold));
        client.onApply = nullptr;
    }
    // Inside a block that lacks the gate: two changes fill the queue.
    void fillQueue()
    {
        gate.write(change(queued, 1));
        gate.write(change(queued, 2));
    }
};
} // namespace

TEST(WriterGate, AHostValueThatFoundTheQueueFullLandsBeforeALaterChangeOfItsRow)
{
    HeldGate g;
    g.whileHeld([&] {
        EXPECT_TRUE(g.block([&] {
            g.fillQueue();
            g.gate.write(change(host, 5, 1.0f));   // the queue is full
        }));
    });
    // The host stops; while the message thread's dispatch applies the queue, another
    // thread's change of the same row finds room in it: made after the host's value, it
    // lands after it.
    g.gate.setPrepared(false);
    g.client.onApply = [&](const WriterGate::Change& c) {
        if (c.kind == queued && c.row == 1)
        {
            std::thread panelThread([&] { g.gate.post(change(panel, 5, 0.0f)); });
            panelThread.join();
        }
    };
    EXPECT_TRUE(g.gate.drain());
    const std::vector<Landed> expected = { { hold, 0, 0.0f }, { queued, 1, 0.0f }, { queued, 2, 0.0f },
                                           { host, 5, 1.0f }, { panel, 5, 0.0f } };
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_EQ(g.gate.droppedCount(), 0);
}

TEST(WriterGate, AHostValueThatFoundTheQueueFullIsDroppedWhenARestoreCameBetween)
{
    HeldGate g;
    g.whileHeld([&] {
        EXPECT_TRUE(g.block([&] {
            g.fillQueue();
            g.gate.write(change(host, 5, 1.0f));
        }));
        g.gate.restoreBegins();   // the holder restores a state
        EXPECT_TRUE(g.block([&] { g.gate.write(change(host, 6, 1.0f)); }));
    });
    ASSERT_TRUE(g.block());
    const std::vector<Landed> expected = { { hold, 0, 0.0f }, { host, 6, 1.0f } };
    EXPECT_EQ(g.client.landed, expected);
}

TEST(WriterGate, NothingTheAudioThreadQueuesIsLostToAFullQueue)
{
    struct Case
    {
        const char* what;
        bool restoreBetween;
        std::vector<Landed> expected;
    };
    const Case cases[] = {
        { "in the order made", false,
          { { hold, 0, 0.0f }, { queued, 1, 0.0f }, { queued, 2, 0.0f }, { keep, 1, 0.0f }, { rule, 3, 0.0f },
            { keep, 2, 0.0f }, { host, 7, 1.0f } } },
        { "a restore between: the engine's own still land", true, { { hold, 0, 0.0f }, { keep, 1, 0.0f }, { keep, 2, 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeldGate g;
        g.whileHeld([&] {
            EXPECT_TRUE(g.block([&] {
                g.fillQueue();
                g.gate.write(change(keep, 1));   // the end of a Release FX, AUTO following the host
                g.gate.post(change(rule, 3));    // a rule's follow-up
                g.gate.write(change(keep, 2));
                g.gate.write(change(host, 7, 1.0f));
            }));
            if (c.restoreBetween)
                g.gate.restoreBegins();
        });
        ASSERT_TRUE(g.block());
        EXPECT_EQ(g.client.landed, c.expected);
        EXPECT_EQ(g.gate.droppedCount(), 0);
        EXPECT_FALSE(g.gate.hasQueued());
    }
}

TEST(WriterGate, TheMessageThreadNeverWaitsForAFullQueueAndItsChangesLandInOrder)
{
    RecordingClient client;
    WriterGate gate { client, 2, 4 };
    gate.setPrepared(true);
    AudioThread audio;
    const auto blockBoundary = [&] {
        return audio.run([&] {
            gate.endAudioBlock();
            gate.beginAudioBlock();
        });
    };
    // A block holds the gate: the host is processing, the panel's changes are queued.
    ASSERT_TRUE(audio.run([&] { gate.beginAudioBlock(); }));
    ASSERT_TRUE(gate.isProcessing());
    for (int row = 1; row <= 4; ++row)
        gate.write(change(panel, row));   // the third and fourth find the queue full
    EXPECT_TRUE(client.landed.empty());
    EXPECT_TRUE(gate.hasQueued());
    ASSERT_TRUE(blockBoundary());   // the next block takes the first two
    // The queue has room again, but the panel's next change goes behind the two waiting.
    gate.write(change(panel, 5));
    for (int k = 0; k < 3; ++k)
    {
        gate.drain();   // the message thread's dispatch
        ASSERT_TRUE(blockBoundary());
    }
    ASSERT_TRUE(audio.run([&] { gate.endAudioBlock(); }));
    std::vector<Landed> expected;
    for (int row = 1; row <= 5; ++row)
        expected.push_back({ panel, row, 0.0f });
    EXPECT_EQ(client.landed, expected);
    EXPECT_EQ(gate.droppedCount(), 0);
    EXPECT_FALSE(gate.hasQueued());
}
