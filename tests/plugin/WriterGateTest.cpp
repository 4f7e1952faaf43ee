// The writer gate, driven directly: what waits lands in the order it was made, whichever
// thread made it, is dropped only when a restore came between (unless it is the engine's
// own), and is never lost, however long the gate is held; no producer waits for room.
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
    // As the manager places them: host values and the engine's own by row, a rule's
    // follow-up by row, the panel's acts in order.
    switch (kind)
    {
        case host:
        case queued: c.place = WriterGate::Place::hostValue; break;
        case keep: c.place = WriterGate::Place::engineValue; break;
        case rule: c.place = WriterGate::Place::followUp; break;
        case hold:
        case panel: c.place = WriterGate::Place::inOrder; break;
    }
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

// A gate whose blocks land at most `budget` changes each; the test's thread takes it (the
// host is not processing yet) and, while it holds it, runs `whileHeld`: a block then
// cannot take the gate and queues what it writes. A block after that lands what waits.
struct HeldGate
{
    RecordingClient client;
    WriterGate gate;
    AudioThread audio;

    explicit HeldGate(size_t budget = 4096) : gate(client, budget) { gate.setPrepared(true); }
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
    // Inside a block that lacks the gate: two host values wait.
    void fillQueue()
    {
        gate.write(change(queued, 1));
        gate.write(change(queued, 2));
    }
};
} // namespace

TEST(WriterGate, AHostValueABlockQueuedLandsBeforeALaterChangeOfItsRow)
{
    HeldGate g;
    g.whileHeld([&] {
        EXPECT_TRUE(g.block([&] {
            g.fillQueue();
            g.gate.write(change(host, 5, 1.0f));
        }));
    });
    // The host stops; while the message thread's dispatch lands what waits, another
    // thread changes the same row: made after the host's value, it lands after it.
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
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, AHostValueABlockQueuedIsDroppedWhenARestoreCameBetween)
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

TEST(WriterGate, NothingTheAudioThreadQueuesIsLostWhileTheGateIsHeld)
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
        EXPECT_FALSE(g.gate.hasQueued());
    }
}

TEST(WriterGate, TheMessageThreadNeverWaitsAndItsChangesLandInOrder)
{
    RecordingClient client;
    WriterGate gate { client, 2 };   // a block lands two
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
        gate.write(change(panel, row));
    EXPECT_TRUE(client.landed.empty());
    EXPECT_TRUE(gate.hasQueued());
    ASSERT_TRUE(blockBoundary());   // the next block lands the first two
    // The panel's next change goes behind the two that wait.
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
    EXPECT_FALSE(gate.hasQueued());
}

TEST(WriterGate, EveryChangeOfABlockThatLacksTheGateLandsThoughBlocksLandFewAtATime)
{
    // Blocks land two changes each; a block that lacks the gate makes seven of the engine's
    // own and changes one host row three times: the row's last value replaces the others
    // and takes its turn, nothing else is lost, and the blocks after land it all in order.
    HeldGate g { 2 };
    g.whileHeld([&] {
        EXPECT_TRUE(g.block([&] {
            g.gate.write(change(host, 9, 0.25f));
            for (int row = 1; row <= 7; ++row)
            {
                g.gate.write(change(keep, row));
                if (row == 3)
                    g.gate.write(change(host, 9, 0.5f));
            }
            g.gate.write(change(host, 9, 0.75f));
        }));
    });
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(g.block());
    std::vector<Landed> expected = { { hold, 0, 0.0f } };
    for (int row = 1; row <= 7; ++row)
        expected.push_back({ keep, row, 0.0f });
    expected.push_back({ host, 9, 0.75f });
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, ChangesLandInTheOrderTheyWereMadeWhicheverThreadMadeThem)
{
    // A block holds the gate. The panel changes rows 1, 2 and then row 5 to 0; the block
    // changes row 6; a host thread then changes row 5 to 1; the panel row 7. The next
    // block lands them as made: row 5 ends at the host's later value.
    RecordingClient client;
    WriterGate gate { client };
    gate.setPrepared(true);
    AudioThread audio;
    ASSERT_TRUE(audio.run([&] { gate.beginAudioBlock(); }));
    gate.write(change(panel, 1));
    gate.write(change(panel, 2));
    gate.write(change(panel, 5, 0.0f));
    ASSERT_TRUE(audio.run([&] { gate.post(change(rule, 6, 1.0f)); }));
    std::thread hostThread([&] { gate.write(change(host, 5, 1.0f)); });
    hostThread.join();
    gate.write(change(panel, 7));
    EXPECT_TRUE(client.landed.empty());
    EXPECT_FALSE(gate.drain());   // the host is processing: the block lands them
    ASSERT_TRUE(audio.run([&] {
        gate.endAudioBlock();
        gate.beginAudioBlock();
        gate.endAudioBlock();
    }));
    const std::vector<Landed> expected = { { panel, 1, 0.0f }, { panel, 2, 0.0f }, { panel, 5, 0.0f },
                                           { rule, 6, 1.0f },  { host, 5, 1.0f },  { panel, 7, 0.0f } };
    EXPECT_EQ(client.landed, expected);
    EXPECT_FALSE(gate.hasQueued());
}

namespace
{
// The owner for the races: checks as each change lands that no two land at once and that
// their numbers rise; keeps each producer's values by row.
class CheckingClient final : public WriterGate::Client
{
public:
    void applyChange(const WriterGate::Change& c) override
    {
        if (inside.exchange(true))
            overlapped.store(true);
        if (c.order != 0)
        {
            if (c.order <= lastOrder)
                outOfOrder = true;
            lastOrder = c.order;
        }
        if (c.row >= 0 && c.row < kRows)
            byRow[(size_t) c.row].push_back(c.value);
        inside.store(false);
    }

    static constexpr int kRows = 16;
    std::atomic<bool> inside { false }, overlapped { false };
    uint64_t lastOrder = 0;
    bool outOfOrder = false;
    std::array<std::vector<int>, kRows> byRow;
};

WriterGate::Change numbered(Kind kind, int row, int value)
{
    auto c = change(kind, row);
    c.value = value;
    c.keep = true;   // the restores between drop none: every change must land
    return c;
}
} // namespace

TEST(WriterGate, ThreadsRacingTheGateThroughRestoresLoseNothingAndLandInOrder)
{
    // Blocks that land two changes each and write the host rows 0..3 every block; a panel
    // thread and a host thread making numbered changes of their own rows; a restore that
    // takes the gate again and again. Every change lands once, in the order of its number,
    // one at a time; the panel's and the host thread's each in the order made; each host
    // row's values rise and end at the last one written.
    constexpr int kBlocks = 400, kPanel = 300, kHost = 300, kRestores = 20;
    CheckingClient client;
    WriterGate gate { client, 2 };
    gate.setPrepared(true);
    threadtest::StartLine start(4);
    std::atomic<bool> audioDone { false };
    std::thread audio([&] {
        start.arrive();
        for (int b = 1; b <= kBlocks; ++b)
        {
            gate.beginAudioBlock();
            for (int row = 0; row < 4; ++row)
                gate.write(numbered(host, row, b));
            if (b % 7 == 0)
                gate.post(numbered(rule, 4, b));
            gate.endAudioBlock();
            threadtest::delaySteps(2000);   // the blocks span the other threads' work
        }
        audioDone.store(true);
    });
    std::thread panelThread([&] {
        start.arrive();
        for (int i = 1; i <= kPanel; ++i)
            gate.write(numbered(panel, 8, i));
    });
    std::thread hostThread([&] {
        start.arrive();
        for (int i = 1; i <= kHost; ++i)
            gate.write(numbered(host, 9, i));   // not the audio thread: each one counts
    });
    start.arrive();
    for (int r = 0; r == 0 || (r < kRestores && ! audioDone.load()); ++r)
        gate.runAlone([&] {
            gate.restoreBegins();
            threadtest::delaySteps(20000);
        });
    audio.join();
    panelThread.join();
    hostThread.join();
    // The host stops: what still waits lands on this thread.
    gate.setPrepared(false);
    ASSERT_TRUE(threadtest::waitUntil([&] {
        gate.drain();
        return ! gate.hasQueued();
    }));

    EXPECT_FALSE(client.overlapped.load());
    EXPECT_FALSE(client.outOfOrder);
    const auto inSequence = [](const std::vector<int>& v, int n) {
        if ((int) v.size() != n)
            return false;
        for (int i = 0; i < n; ++i)
            if (v[(size_t) i] != i + 1)
                return false;
        return true;
    };
    EXPECT_TRUE(inSequence(client.byRow[8], kPanel)) << client.byRow[8].size() << " of " << kPanel;
    EXPECT_TRUE(inSequence(client.byRow[9], kHost)) << client.byRow[9].size() << " of " << kHost;
    for (int row = 0; row < 5; ++row)
    {
        const auto& v = client.byRow[(size_t) row];
        ASSERT_FALSE(v.empty()) << "row " << row;
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_LT(v[i - 1], v[i]) << "row " << row;
        EXPECT_EQ(v.back(), row < 4 ? kBlocks : kBlocks - kBlocks % 7) << "row " << row;
    }
}
