// The writer gate, driven directly: what waits lands in the order it was made, whichever
// thread made it, is dropped only when a restore came between (unless it is the engine's
// own), and is never lost, however long the gate is held; no producer waits for room, a
// block's start lands at most its budget, and a host value on any thread but the
// message thread neither locks nor allocates.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "params/WriterGate.h"
#include "tests/ThreadMeeting.h"
#include "tests/rtwatch/RealtimeWatch.h"

namespace
{
// host and queued: a knob's host value; pad: a pad's host value; keep: the engine's own;
// own: a change the engine makes and tells the host of (not kept through a restore);
// engine: the engine's own value of a knob.
enum Kind : uint8_t { hold = 1, queued, host, keep, rule, panel, pad, own, engine };

struct Landed
{
    int kind = 0;
    int row = 0;
    float f = 0.0f;
    bool operator==(const Landed& o) const { return kind == o.kind && row == o.row && f == o.f; }
};

std::ostream& operator<<(std::ostream& os, const Landed& l)
{
    static const char* const names[] = { "?", "hold", "queued", "host", "keep", "rule", "panel", "pad", "own", "engine" };
    return os << names[l.kind < 10 ? l.kind : 0] << " " << l.row << "=" << l.f;
}

WriterGate::Change change(Kind kind, int row = 0, float f = 0.0f)
{
    WriterGate::Change c;
    c.kind = kind;
    c.row = row;
    c.f = f;
    c.keep = kind == keep || kind == engine;
    // As the manager marks them: host values (of a knob) may take the place of their row's
    // earlier one while it waits last and are made on a thread that must not allocate; the
    // rest count each on its own.
    c.merge = kind == host || kind == queued || kind == engine;
    c.realtime = kind == host || kind == queued || kind == pad;
    return c;
}

// The gate's owner: records what lands, on whichever thread holds the gate. The test's
// thread is the message thread.
class RecordingClient final : public WriterGate::Client
{
public:
    std::vector<Landed> landed;
    std::vector<Landed> droppedChanges;
    std::function<void(const WriterGate::Change&)> onApply;

    void applyChange(const WriterGate::Change& c) override
    {
        landed.push_back({ c.kind, c.row, c.f });
        if (onApply)
            onApply(c);
    }
    void changeDropped(const WriterGate::Change& c) override { droppedChanges.push_back({ c.kind, c.row, c.f }); }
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

TEST(WriterGate, EveryChangeOfABlockThatLacksTheGateLandsInOrderThoughBlocksLandFewAtATime)
{
    // Blocks land two changes each; a block that lacks the gate makes seven of the engine's
    // own and changes one host row three times between them: each host value lands in its
    // turn (the engine's changes between them could have read it), nothing is lost, and
    // the blocks after land it all in the order made.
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
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(g.block());
    std::vector<Landed> expected = { { hold, 0, 0.0f }, { host, 9, 0.25f } };
    for (int row = 1; row <= 7; ++row)
    {
        expected.push_back({ keep, row, 0.0f });
        if (row == 3)
            expected.push_back({ host, 9, 0.5f });
    }
    expected.push_back({ host, 9, 0.75f });
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, AValueReplacesOnlyWhatNothingAfterItCouldHaveSeen)
{
    // A block that lacks the gate, or two of them. What lands, and what a panel toggle
    // (whose rule reads row 43) sees of row 43 when it lands.
    struct Case
    {
        const char* what;
        std::function<void(HeldGate&)> blocks;
        std::vector<Landed> expected;
        float toggleSees;
    };
    const auto panelToggle = [](HeldGate& g) {
        std::thread panelThread([&] { g.gate.post(change(panel, 50)); });
        panelThread.join();
    };
    const Case cases[] = {
        { "a knob's value, a toggle that reads it, the knob's next value",
          [&](HeldGate& g) {
              EXPECT_TRUE(g.block([&] { g.gate.write(change(host, 43, 1.0f)); }));
              panelToggle(g);
              EXPECT_TRUE(g.block([&] { g.gate.write(change(host, 43, 0.0f)); }));
          },
          { { hold, 0, 0.0f }, { host, 43, 1.0f }, { panel, 50, 0.0f }, { host, 43, 0.0f } }, 1.0f },
        { "a pad's press and release, in two blocks",
          [&](HeldGate& g) {
              EXPECT_TRUE(g.block([&] { g.gate.write(change(pad, 17, 1.0f)); }));
              EXPECT_TRUE(g.block([&] { g.gate.write(change(pad, 17, 0.0f)); }));
          },
          { { hold, 0, 0.0f }, { pad, 17, 1.0f }, { pad, 17, 0.0f } }, -1.0f },
        { "a knob's values one after another: the last takes their place",
          [&](HeldGate& g) {
              EXPECT_TRUE(g.block([&] {
                  for (int k = 1; k <= 100000; ++k)
                      g.gate.write(change(host, 43, (float) k / 100000.0f));
              }));
              panelToggle(g);
          },
          { { hold, 0, 0.0f }, { host, 43, 1.0f }, { panel, 50, 0.0f } }, 1.0f },
        { "nine knobs swept in turn, far more often than there are nodes: one each",
          [&](HeldGate& g) {
              EXPECT_TRUE(g.block([&] {
                  for (int k = 0; k < 9 * (int) WriterGate::kRealtimeNodes; ++k)
                      g.gate.write(change(host, k % 9, (float) k));
              }));
          },
          [] {
              std::vector<Landed> l = { { hold, 0, 0.0f } };
              for (int row = 0; row < 9; ++row)
                  l.push_back({ host, row, (float) (9 * (int) WriterGate::kRealtimeNodes - 9 + row) });
              return l;
          }(),
          -1.0f },
        { "a knob's host value, the engine's value of that knob, the host's next",
          [&](HeldGate& g) {
              EXPECT_TRUE(g.block([&] {
                  g.gate.write(change(host, 8, 1.0f));
                  g.gate.write(change(engine, 8, 0.5f));
                  g.gate.write(change(host, 9, 0.5f));
                  g.gate.write(change(host, 8, 0.0f));
              }));
          },
          { { hold, 0, 0.0f }, { host, 8, 1.0f }, { engine, 8, 0.5f }, { host, 9, 0.5f }, { host, 8, 0.0f } }, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeldGate g;
        g.whileHeld([&] { c.blocks(g); });
        float row43 = -1.0f, seen = -1.0f;
        g.client.onApply = [&](const WriterGate::Change& ch) {
            if (ch.row == 43)
                row43 = ch.f;
            if (ch.kind == panel)
                seen = row43;
        };
        ASSERT_TRUE(g.block());
        EXPECT_EQ(g.client.landed, c.expected);
        EXPECT_EQ(seen, c.toggleSees);
        EXPECT_EQ(g.gate.droppedCount(), 0u);
        EXPECT_FALSE(g.gate.hasQueued());
    }
}

TEST(WriterGate, ARestoreKeepsTheEnginesOwnChangeThoughALaterOneOfItsRowWaits)
{
    HeldGate g;
    g.whileHeld([&] {
        EXPECT_TRUE(g.block([&] {
            g.gate.write(change(keep, 5, 1.0f));   // the engine's own: lands through a restore
            g.gate.write(change(own, 5, 0.5f));    // not its own: dropped by the restore
        }));
        g.gate.restoreBegins();
    });
    ASSERT_TRUE(g.block());
    const std::vector<Landed> expected = { { hold, 0, 0.0f }, { keep, 5, 1.0f } };
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, ABlocksStartLandsAtMostItsBudgetHoweverManyHostValuesComeBeforeIt)
{
    // The panel queues ten changes while a block holds the gate; between that block and
    // the next the audio thread writes eight host values. They land nothing themselves and
    // wait behind the panel's; each block's start lands two.
    RecordingClient client;
    WriterGate gate { client, 2 };
    gate.setPrepared(true);
    AudioThread audio;
    ASSERT_TRUE(audio.run([&] { gate.beginAudioBlock(); }));
    for (int row = 1; row <= 10; ++row)
        gate.write(change(panel, row));
    ASSERT_TRUE(audio.run([&] {
        gate.endAudioBlock();
        for (int row = 11; row <= 18; ++row)
            gate.write(change(host, row, 1.0f));
    }));
    EXPECT_TRUE(client.landed.empty());
    std::vector<Landed> expected;
    for (int row = 1; row <= 18; ++row)
        expected.push_back({ row <= 10 ? panel : host, row, row <= 10 ? 0.0f : 1.0f });
    for (size_t blocks = 1; blocks <= 9; ++blocks)
    {
        ASSERT_TRUE(audio.run([&] {
            gate.beginAudioBlock();
            gate.endAudioBlock();
        }));
        ASSERT_EQ(client.landed.size(), 2 * blocks) << "after block " << blocks;
    }
    EXPECT_EQ(client.landed, expected);
    EXPECT_FALSE(gate.hasQueued());
}

TEST(WriterGate, AHostValueOnAThreadThatRanNoBlockNeitherLocksNorAllocates)
{
    // A block ran on one thread; the panel queued a hundred changes (more than the spare
    // nodes). The host then moves processing to a thread of its own: its host values come
    // before that thread's first block, whatever waits, and with a restore holding the
    // gate as well. Under the watch they and the block take no lock and allocate nothing;
    // everything lands in order.
    for (const bool restoreHolds : { false, true })
    {
        SCOPED_TRACE(restoreHolds ? "a restore holds the gate" : "the gate is free");
        RecordingClient client;
        client.landed.reserve(256);   // the recording allocates nothing under the watch
        WriterGate gate { client };
        gate.setPrepared(true);
        {
            AudioThread first;
            ASSERT_TRUE(first.run([&] {
                gate.beginAudioBlock();
                gate.endAudioBlock();
            }));
        }
        for (int row = 0; row < 100; ++row)
            gate.post(change(panel, row));
        rtwatch::AudioThreadWatch watch;
        const auto hostValuesAndBlock = [&] {
            rtwatch::Armed armed(watch);
            for (int row = 100; row < 108; ++row)
                gate.write(change(host, row, 1.0f));
            gate.beginAudioBlock();
            gate.endAudioBlock();
        };
        AudioThread moved;
        if (restoreHolds)
            gate.runAlone([&] { EXPECT_TRUE(moved.run(hostValuesAndBlock)); });
        else
            ASSERT_TRUE(moved.run(hostValuesAndBlock));
        EXPECT_TRUE(watch.counts().clean()) << watch.report();
        ASSERT_TRUE(moved.run([&] {
            gate.beginAudioBlock();
            gate.endAudioBlock();
        }));
        ASSERT_EQ(client.landed.size(), 108u);
        for (int row = 0; row < 108; ++row)
            EXPECT_EQ(client.landed[(size_t) row].row, row);
        EXPECT_FALSE(gate.hasQueued());
    }
}

TEST(WriterGate, WhenTheFixedNodesAreSpentTheHolderLandsWhatWaitsAndAnyOtherChangeIsDropped)
{
    // Values of two pads in turn (none replaces another), more than the fixed nodes.
    constexpr int kExtra = 10;
    constexpr int kWrites = (int) WriterGate::kRealtimeNodes + kExtra;
    const auto knobs = [](WriterGate& gate) {
        for (int k = 0; k < kWrites; ++k)
            gate.write(change(pad, k % 2, (float) k));
    };
    const auto inOrder = [](const std::vector<Landed>& landed, size_t from, int first, int count) {
        if (landed.size() != from + (size_t) count)
            return ::testing::AssertionFailure() << landed.size() << " landed";
        for (int k = 0; k < count; ++k)
            if (landed[from + (size_t) k].f != (float) (first + k))
                return ::testing::AssertionFailure() << "at " << k << ": " << landed[from + (size_t) k];
        return ::testing::AssertionSuccess();
    };
    {
        SCOPED_TRACE("a block that holds the gate and is behind its budget");
        RecordingClient client;
        WriterGate gate { client, 2 };
        gate.setPrepared(true);
        AudioThread audio;
        ASSERT_TRUE(audio.run([&] { gate.beginAudioBlock(); }));
        for (int row = 10; row < 20; ++row)
            gate.write(change(panel, row));
        ASSERT_TRUE(audio.run([&] {
            gate.endAudioBlock();
            gate.beginAudioBlock();   // lands two of the panel's ten
            knobs(gate);
            gate.endAudioBlock();
        }));
        EXPECT_EQ(gate.droppedCount(), 0u);
        ASSERT_TRUE(audio.run([&] {
            gate.beginAudioBlock();
            gate.endAudioBlock();
        }));
        ASSERT_GE(client.landed.size(), 10u);
        for (int row = 10; row < 20; ++row)
            EXPECT_EQ(client.landed[(size_t) row - 10].row, row);
        EXPECT_TRUE(inOrder(client.landed, 10, 0, kWrites));
    }
    {
        SCOPED_TRACE("a block that lacks the gate");
        HeldGate g;
        g.whileHeld([&] { EXPECT_TRUE(g.block([&] { knobs(g.gate); })); });
        EXPECT_EQ(g.gate.droppedCount(), (uint64_t) kExtra);
        ASSERT_EQ(g.client.droppedChanges.size(), (size_t) kExtra);
        EXPECT_EQ(g.client.droppedChanges.front().f, (float) WriterGate::kRealtimeNodes);
        ASSERT_TRUE(g.block());
        ASSERT_TRUE(g.block());
        EXPECT_TRUE(inOrder(g.client.landed, 1, 0, (int) WriterGate::kRealtimeNodes));
        EXPECT_FALSE(g.gate.hasQueued());
    }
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
// The owner for the races: checks as each change lands that no two land at once; keeps
// each producer's values by row and the order in which the changes (named by f) landed.
class CheckingClient final : public WriterGate::Client
{
public:
    void applyChange(const WriterGate::Change& c) override
    {
        if (inside.exchange(true))
            overlapped.store(true);
        if (c.row >= 0 && c.row < kRows)
            byRow[(size_t) c.row].push_back(c.value);
        landedIds.push_back((int) c.f);
        inside.store(false);
    }

    static constexpr int kRows = 16;
    std::atomic<bool> inside { false }, overlapped { false };
    std::array<std::vector<int>, kRows> byRow;
    std::vector<int> landedIds;
};

// When each change of a race began and ended being made, on one clock for all threads.
class MadeAt
{
public:
    explicit MadeAt(int ids) : began((size_t) ids), ended((size_t) ids) {}

    // Makes change `id` through `make`, noting when.
    template <typename Make>
    void make(int id, Make&& made)
    {
        began[(size_t) id].store(clock.fetch_add(1));
        made();
        ended[(size_t) id].store(clock.fetch_add(1));
    }
    // A change that landed after one whose making began only once it was made: landed out
    // of the order made. Empty when there is none. mergeableRow(id) names the row of a
    // mergeable change (-1 for any other): such a change may take the place of an earlier
    // one of its row, and so land before mergeable changes of other rows made before it.
    template <typename MergeableRow>
    std::string outOfOrder(const std::vector<int>& landed, MergeableRow&& mergeableRow) const
    {
        struct Latest
        {
            uint64_t begin = 0;
            int id = -1;
            void take(uint64_t b, int i)
            {
                if (b >= begin)
                    begin = b, id = i;
            }
        };
        Latest all, unmergeable;
        std::map<int, Latest> ofRow;
        for (const int id : landed)
        {
            const int row = mergeableRow(id);
            const Latest& before = row < 0 ? all
                                   : ofRow[row].begin > unmergeable.begin ? ofRow[row]
                                                                          : unmergeable;
            if (before.id >= 0 && before.begin > ended[(size_t) id].load())
                return "change " + std::to_string(id) + " landed after change " + std::to_string(before.id)
                       + ", which was begun after it was made";
            const uint64_t b = began[(size_t) id].load();
            all.take(b, id);
            if (row < 0)
                unmergeable.take(b, id);
            else
                ofRow[row].take(b, id);
        }
        return {};
    }

private:
    std::atomic<uint64_t> clock { 1 };
    std::vector<std::atomic<uint64_t>> began, ended;
};

WriterGate::Change numbered(Kind kind, int row, int value, int id)
{
    auto c = change(kind, row, (float) id);
    c.value = value;
    c.keep = true;   // the restores between drop none: every change must land
    return c;
}
} // namespace

TEST(WriterGate, ThreadsRacingTheGateThroughRestoresLoseNothingAndLandInOrder)
{
    // Blocks that land two changes each and write the host rows 0..3 every block; a panel
    // thread and a host thread making numbered changes of their own rows; a restore that
    // takes the gate again and again. Every change lands once and one at a time; none
    // lands after a change that was begun only once it had been made; the panel's and the
    // host thread's each land in the order made; each host row's values rise and end at
    // the last one written.
    constexpr int kBlocks = 400, kPanel = 300, kHost = 300, kRestores = 20;
    constexpr int kAudioIds = kBlocks * 5, kIds = kAudioIds + kPanel + kHost + 1;
    CheckingClient client;
    MadeAt madeAt(kIds);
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
            {
                const int id = (b - 1) * 5 + row + 1;
                madeAt.make(id, [&] { gate.write(numbered(host, row, b, id)); });
            }
            if (b % 7 == 0)
            {
                const int id = (b - 1) * 5 + 5;
                madeAt.make(id, [&] { gate.post(numbered(rule, 4, b, id)); });
            }
            gate.endAudioBlock();
            threadtest::delaySteps(2000);   // the blocks span the other threads' work
        }
        audioDone.store(true);
    });
    std::thread panelThread([&] {
        start.arrive();
        for (int i = 1; i <= kPanel; ++i)
        {
            const int id = kAudioIds + i;
            madeAt.make(id, [&] { gate.write(numbered(panel, 8, i, id)); });
        }
    });
    std::thread hostThread([&] {
        start.arrive();
        for (int i = 1; i <= kHost; ++i)
        {
            const int id = kAudioIds + kPanel + i;
            // Not the audio thread, and a pad's values: each one counts.
            madeAt.make(id, [&] { gate.write(numbered(pad, 9, i, id)); });
        }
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
    EXPECT_EQ(madeAt.outOfOrder(client.landedIds,
                                [](int id) { return id <= kAudioIds && id % 5 != 0 ? (id - 1) % 5 : -1; }),
              "");
    EXPECT_EQ(gate.droppedCount(), 0u);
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

namespace
{
// Holds another thread's change where a restore must wait for it (a merge into a waiting
// node, an append whose link is not made), until a restore is seen waiting for it or has
// passed without. The holder calls restoreBegins() between hold() and release().
class RestoreRace : public WriterGate::Pauses
{
public:
    enum class At { merge, append };
    RestoreRace(WriterGate& g, At a, int r) : gate(g), at(a), row(r) { gate.setPausesForTest(this); }
    ~RestoreRace()
    {
        releaser.join();
        gate.setPausesForTest(nullptr);
    }

    // Starts `change` on a thread of its own and returns once it is held.
    ::testing::AssertionResult hold(const WriterGate::Change& c)
    {
        changer = std::thread([this, c] { gate.post(c); });
        releaser = std::thread([this] {
            threadtest::waitUntil([this] { return held.load() && (waited.load() || restoreDone.load()); });
            go.store(true);
            changer.join();
        });
        if (! threadtest::waitUntil([this] { return held.load(); }))
            return ::testing::AssertionFailure() << "the change never reached the point it is held at";
        return ::testing::AssertionSuccess();
    }
    void restoreBegins()
    {
        gate.restoreBegins();
        restoreDone.store(true);
    }
    bool restoreWaited() const { return waited.load(); }

    void merging(const WriterGate::Change& c) override { pause(At::merge, c); }
    void appending(const WriterGate::Change& c) override { pause(At::append, c); }
    void restoreWaits() override { waited.store(true); }

private:
    void pause(At where, const WriterGate::Change& c)
    {
        if (where != at || c.row != row || held.exchange(true))
            return;
        threadtest::waitUntil([this] { return go.load(); });
    }

    WriterGate& gate;
    const At at;
    const int row;
    std::thread changer, releaser;
    std::atomic<bool> held { false }, go { false }, restoreDone { false }, waited { false };
};
} // namespace

TEST(WriterGate, AValueWaitingWhileAMergeIntoItFailsAcrossARestoreDoesNotLandAfterIt)
{
    // A knob's host value waits; another thread puts a later value of its row into it and
    // is held there; a panel change queued meanwhile makes that merge fail, so the later
    // value is appended on its own and the node waits again with the old one.
    HeldGate g;
    bool waited = false;
    g.whileHeld([&] {
        g.gate.post(change(queued, 5, 0.25f));
        RestoreRace race(g.gate, RestoreRace::At::merge, 5);
        ASSERT_TRUE(race.hold(change(queued, 5, 0.75f)));
        g.gate.post(change(panel, 7, 1.0f));
        race.restoreBegins();
        waited = race.restoreWaited();
    });
    ASSERT_TRUE(g.block());
    // Made before the restore: the first value and the panel's. The later value was made
    // as the restore began: it may land.
    const std::vector<Landed> expected = { { hold, 0, 0.0f }, { queued, 5, 0.75f } };
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_TRUE(waited) << "the restore passed over a node being merged into";
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, ChangesQueuedBehindAnAppendUnderWayAreDroppedByARestore)
{
    // A panel change is appended and held before its link is made; two more are queued
    // behind it, linked, before the restore begins.
    HeldGate g;
    bool waited = false;
    g.whileHeld([&] {
        RestoreRace race(g.gate, RestoreRace::At::append, 9);
        ASSERT_TRUE(race.hold(change(panel, 9, 1.0f)));
        g.gate.post(change(panel, 10, 1.0f));
        g.gate.post(change(rule, 11, 1.0f));
        race.restoreBegins();
        waited = race.restoreWaited();
    });
    ASSERT_TRUE(g.block());
    const std::vector<Landed> expected = { { hold, 0, 0.0f } };
    EXPECT_EQ(g.client.landed, expected);
    EXPECT_TRUE(waited) << "the restore stopped at a link not made yet";
    EXPECT_FALSE(g.gate.hasQueued());
}

TEST(WriterGate, BlocksBesideARestoreThatChangesRowsShareNoUnguardedState)
{
    // Blocks run without a pause while a restore takes the gate again and again and makes
    // a rule's change inside it (applied at once: the restore holds the gate). Under
    // ThreadSanitizer any state the block writes without the gate and the holder reads
    // shows as a race.
    RecordingClient client;
    WriterGate gate { client };
    gate.setPrepared(true);
    std::atomic<bool> restoring { true };
    threadtest::StartLine start(2);
    std::thread audio([&] {
        start.arrive();
        for (int b = 0; restoring.load() || b < 10; ++b)
        {
            gate.beginAudioBlock();
            gate.write(change(host, 1, (float) (b % 100) / 100.0f));
            gate.endAudioBlock();
        }
    });
    start.arrive();
    constexpr int kRestores = 300;
    int appliedInside = 0;
    for (int r = 0; r < kRestores; ++r)
        gate.runAlone([&] {
            gate.restoreBegins();
            const auto before = client.landed.size();
            gate.write(change(rule, 3, 1.0f));
            appliedInside += client.landed.size() == before + 1 ? 1 : 0;
        });
    restoring.store(false);
    audio.join();
    EXPECT_EQ(appliedInside, kRestores);
}
