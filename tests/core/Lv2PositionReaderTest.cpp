// The LV2 position reader: what it takes out of a time:Position object and an event
// sequence, and that it reads nothing outside the object or the sequence, whatever sizes
// their headers claim.
#include <gtest/gtest.h>

#include "core/lv2/PositionReader.h"
#include "tests/core/AtomBuilder.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using lv2atoms::Map;
using lv2atoms::ObjectBuilder;
using lv2atoms::SequenceBuilder;

// An atom at the start of a heap block of exactly `size` bytes (the rest of `bytes` left
// out), so that AddressSanitizer sees a read past them.
class Placed
{
public:
    Placed(const std::vector<uint8_t>& bytes, size_t size) : block(new uint8_t[size])
    {
        std::memcpy(block.get(), bytes.data(), size);
    }
    const LV2_Atom& atom() const { return *reinterpret_cast<const LV2_Atom*>(block.get()); }

private:
    std::unique_ptr<uint8_t[]> block;
};

TEST(HostPositionReader, TakesTheFieldsJalvAndJucesHostSendWhateverTheirNumericTypes)
{
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);

    // jalv and Ardour: no time:beat.
    ObjectBuilder jalv(map, LV2_TIME__Position);
    jalv.with(LV2_TIME__frame, LV2_ATOM__Long, (int64_t) 123456)
        .with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f)
        .with(LV2_TIME__bar, LV2_ATOM__Long, (int64_t) 3)
        .with(LV2_TIME__barBeat, LV2_ATOM__Float, 2.25f)
        .with(LV2_TIME__beatUnit, LV2_ATOM__Int, (int32_t) 4)
        .with(LV2_TIME__beatsPerBar, LV2_ATOM__Float, 4.0f)
        .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 90.0f);
    hostpos::Update u;
    ASSERT_TRUE(hostpos::read(&jalv.atom(), urids, u));
    EXPECT_TRUE(u.hasFrame && u.frame == 123456);
    EXPECT_TRUE(u.hasSpeed && u.speed == 1.0);
    EXPECT_TRUE(u.hasBar && u.bar == 3);
    EXPECT_TRUE(u.hasBarBeat && u.barBeat == 2.25);
    EXPECT_TRUE(u.hasBeatUnit && u.beatUnit == 4);
    EXPECT_TRUE(u.hasBeatsPerBar && u.beatsPerBar == 4.0);
    EXPECT_TRUE(u.hasBpm && u.bpm == 90.0);
    EXPECT_FALSE(u.hasBeat);

    // Other numeric types for the same fields: a double beat, an int bar, a double tempo.
    ObjectBuilder other(map, LV2_TIME__Position);
    other.with(LV2_TIME__beat, LV2_ATOM__Double, 17.125)
        .with(LV2_TIME__bar, LV2_ATOM__Int, (int32_t) 4)
        .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 133.5)
        .with(LV2_TIME__speed, LV2_ATOM__Int, (int32_t) 0);
    ASSERT_TRUE(hostpos::read(&other.atom(), urids, u));
    EXPECT_TRUE(u.hasBeat && u.beat == 17.125);
    EXPECT_TRUE(u.hasBar && u.bar == 4);
    EXPECT_TRUE(u.hasBpm && u.bpm == 133.5);
    EXPECT_TRUE(u.hasSpeed && u.speed == 0.0);
    EXPECT_FALSE(u.hasFrame || u.hasBarBeat || u.hasBeatsPerBar);

    // Not a position (a parameter change), or a field of a type that is not a number.
    ObjectBuilder set(map, "http://lv2plug.in/ns/ext/patch#Set");
    set.with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f);
    hostpos::Update untouched;
    untouched.bpm = 7.0;
    EXPECT_FALSE(hostpos::read(&set.atom(), urids, untouched));
    EXPECT_EQ(untouched.bpm, 7.0);
    ObjectBuilder odd(map, LV2_TIME__Position);
    odd.with(LV2_TIME__beatsPerMinute, LV2_ATOM__URID, (uint32_t) 5);
    ASSERT_TRUE(hostpos::read(&odd.atom(), urids, u));
    EXPECT_FALSE(u.hasBpm);
}

TEST(HostPositionReader, ReadsNoPropertyHeaderOrValueBeyondTheObjectsSize)
{
    // Each case: an object whose size field cuts into its last property. Read once from a
    // block that ends where the size says (a read past it is a heap overflow), and once from
    // one that goes on with the property whole (a read past it takes the tempo).
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    constexpr size_t kProperty = sizeof(LV2_Atom_Property_Body);
    struct Case
    {
        const char* what;
        ObjectBuilder object;
        size_t cutFromEnd;   // bytes of the whole object the size field leaves out
    };
    auto speedThen = [&](auto&& last) {
        ObjectBuilder b(map, LV2_TIME__Position);
        b.with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f);
        last(b);
        return b;
    };
    Case cases[] = {
        { "the last property's header cut short",
          speedThen([](ObjectBuilder& b) { b.with(LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 150.0f); }),
          8 + kProperty - 4 },
        { "the last value claims 8 bytes past the end",
          speedThen([](ObjectBuilder& b) { b.with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 150.0); }), 8 },
        { "the last value claims more than the object holds",
          speedThen([](ObjectBuilder& b) { b.claiming(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 4096, 150.0); }), 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t whole = c.object.length();
        const size_t kept = whole - c.cutFromEnd;
        const auto bytes = c.object.claimingSize((uint32_t) (kept - sizeof(LV2_Atom)));
        for (const size_t blockSize : { kept, whole })
        {
            SCOPED_TRACE(blockSize == kept ? "block ends with the object" : "block goes on");
            const Placed placed(bytes, blockSize);
            hostpos::Update u;
            ASSERT_TRUE(hostpos::read(&placed.atom(), urids, u));
            EXPECT_TRUE(u.hasSpeed && u.speed == 1.0);   // the whole property before it
            EXPECT_FALSE(u.hasBpm);
        }
    }
}

TEST(HostPositionReader, APropertyOfAnUnexpectedTypeOrSizeIsIgnored)
{
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    struct Case
    {
        const char* what;
        ObjectBuilder object;
    };
    auto position = [&] { return ObjectBuilder(map, LV2_TIME__Position); };
    Case cases[] = {
        { "a float tempo of 8 bytes", position().claiming(LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 8, std::array<float, 2> { 150.0f, 150.0f }) },
        { "an int beat unit of 8 bytes", position().claiming(LV2_TIME__beatUnit, LV2_ATOM__Int, 8, (int64_t) 4) },
        { "a double beat of 4 bytes", position().claiming(LV2_TIME__beat, LV2_ATOM__Double, 4, 2.0f) },
        { "a long frame of 4 bytes", position().claiming(LV2_TIME__frame, LV2_ATOM__Long, 4, (int32_t) 7) },
        { "a tempo as a URID", position().with(LV2_TIME__beatsPerMinute, LV2_ATOM__URID, (uint32_t) 5) },
        { "a speed as a string", position().claiming(LV2_TIME__speed, LV2_ATOM__String, 4, (uint32_t) 0x00302e31) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Update u;
        ASSERT_TRUE(hostpos::read(&c.object.atom(), urids, u));
        EXPECT_FALSE(u.hasBpm || u.hasBeatUnit || u.hasBeat || u.hasFrame || u.hasSpeed);
    }
}

TEST(HostPositionReader, TakesEachPositionOfTheSequenceAtItsOffsetAndNoEventBeyondTheSequence)
{
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    auto at = [&](double bpm, double beat) {
        ObjectBuilder b(map, LV2_TIME__Position);
        b.with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f)
            .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, bpm)
            .with(LV2_TIME__beat, LV2_ATOM__Double, beat);
        return b;
    };
    ObjectBuilder first = at(120.0, 4.0), second = at(60.0, 8.0), beyond = at(240.0, 100.0);
    ObjectBuilder other(map, "http://lv2plug.in/ns/ext/patch#Set");
    other.with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 30.0);

    // The first at the block's start, a parameter change, the second 24000 frames in, and a
    // last one whose atom claims a byte more than the sequence holds.
    SequenceBuilder seq(map);
    seq.event(0, first).event(0, other).event(24000, second).event(30000, beyond, 1);
    hostpos::Keeper keeper(48000.0);
    hostpos::takePositions(&seq.sequence(), urids, 48000, keeper);
    EXPECT_DOUBLE_EQ(keeper.atBlockStart().ppq, 4.0);
    keeper.advance(48000);
    const auto p = keeper.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 8.0 + 0.5);   // half a second at 60 BPM after the second
    EXPECT_EQ(p.bpm, 60.0);

    // An event time outside the block counts from its nearer end.
    SequenceBuilder late(map);
    late.event(-5, first).event(1 << 30, second);
    hostpos::Keeper k(48000.0);
    hostpos::takePositions(&late.sequence(), urids, 480, k);
    k.advance(480);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, 8.0);
}
} // namespace

namespace
{
// The events of a sequence as JUCE's LV2 wrapper walks them (LV2's sequence iteration,
// which checks no event's size), each as its time, type and body bytes.
struct Event
{
    int64_t frames;
    uint32_t type;
    std::vector<uint8_t> body;
    bool operator==(const Event& o) const { return frames == o.frames && type == o.type && body == o.body; }
};

std::vector<Event> events(const LV2_Atom_Sequence& seq)
{
    std::vector<Event> out;
    LV2_ATOM_SEQUENCE_FOREACH(&seq, e)
    {
        const auto* body = reinterpret_cast<const uint8_t*>(&e->body + 1);
        out.push_back({ e->time.frames, e->body.type, std::vector<uint8_t>(body, body + e->body.size) });
    }
    return out;
}

// A copy's buffer of exactly `capacity` bytes, 8-byte aligned, so that AddressSanitizer
// sees a write or read past it.
struct CopyBuffer
{
    explicit CopyBuffer(size_t capacity) : size(capacity), words(new uint64_t[capacity / 8]) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.get()); }
    const LV2_Atom_Sequence& sequence() { return *reinterpret_cast<const LV2_Atom_Sequence*>(words.get()); }
    size_t size;
    std::unique_ptr<uint64_t[]> words;
};

constexpr const char* kSet = "http://lv2plug.in/ns/ext/patch#Set";
constexpr const char* kValue = "http://lv2plug.in/ns/ext/patch#value";

// A parameter change as JUCE's host sends it: patch:value as a float.
ObjectBuilder parameterChange(Map& map, float value)
{
    ObjectBuilder b(map, kSet);
    b.with(kValue, LV2_ATOM__Float, value);
    return b;
}
} // namespace

TEST(HostPositionReader, JucesCopyOfTheSequenceHoldsEveryWholeEventButThePositions)
{
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    ObjectBuilder position(map, LV2_TIME__Position);
    position.with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f).with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 120.0);
    ObjectBuilder set = parameterChange(map, 0.25f), other = parameterChange(map, 0.75f),
                  beyond = parameterChange(map, 1.0f);

    // A position among parameter changes, and a last event that claims a byte more than the
    // sequence holds.
    SequenceBuilder whole(map);
    whole.event(0, position).event(0, set).event(100, position).event(300, other);
    SequenceBuilder seq = whole;
    seq.event(400, beyond, 1);
    const auto& host = seq.sequence();
    const auto all = events(whole.sequence());
    ASSERT_EQ(all.size(), 4u);

    CopyBuffer copy(4096);
    const size_t used = hostpos::copyWithoutPositions(&host, urids, copy.data(), copy.size);
    const auto& juce = copy.sequence();
    EXPECT_EQ(juce.atom.type, urids.atomSequence);
    EXPECT_EQ(used, sizeof(LV2_Atom) + juce.atom.size);
    EXPECT_EQ(std::memcmp(&juce.body, &host.body, sizeof host.body), 0);   // the time unit
    const std::vector<Event> expected { all[1], all[3] };
    EXPECT_EQ(events(juce), expected);
    for (size_t i = used; i < used + hostpos::kCopySlack; ++i)
        ASSERT_EQ(copy.data()[i], 0) << i;

    // Anything but a sequence is an empty one.
    LV2_Atom_Sequence chunk = host;
    chunk.atom.type = map(LV2_ATOM__Chunk);
    CopyBuffer empty(64);
    EXPECT_EQ(hostpos::copyWithoutPositions(&chunk, urids, empty.data(), empty.size), sizeof(LV2_Atom_Sequence));
    EXPECT_TRUE(events(empty.sequence()).empty());
}

TEST(HostPositionReader, JucesCopyLeavesOutAnObjectWithAPropertyThatDoesNotLieWholeInsideIt)
{
    // LV2's walk of an object, JUCE's, reads past a property cut short and stands still on a
    // value that claims 2^32 - 16 bytes. Each case: such a parameter change between two
    // sound ones; the copy holds the sound ones.
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    ObjectBuilder sound = parameterChange(map, 0.5f);
    ObjectBuilder whole(map, kSet);
    whole.with(kValue, LV2_ATOM__Double, 0.5);
    constexpr size_t kBody = sizeof(LV2_Atom) + sizeof(LV2_Atom_Object_Body);
    constexpr size_t kProperty = sizeof(LV2_Atom_Property_Body);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> atom;   // the object's bytes, its header first
    };
    auto claimingValue = [&](uint32_t size) {
        ObjectBuilder b(map, kSet);
        b.claiming(kValue, LV2_ATOM__Float, size, 0.5f);
        const auto& a = b.atom();
        const auto* p = reinterpret_cast<const uint8_t*>(&a);
        return std::vector<uint8_t>(p, p + sizeof(LV2_Atom) + a.size);
    };
    auto cutAt = [&](size_t length) {
        auto b = whole.claimingSize((uint32_t) (length - sizeof(LV2_Atom)));
        b.resize(length);
        return b;
    };
    const Case cases[] = {
        { "a property's header cut short by the object's size", cutAt(kBody + kProperty - 4) },
        { "a value that claims 8 bytes past the object's end", cutAt(kBody + kProperty) },
        { "a value that claims 2^32 - 16 bytes", claimingValue(0xfffffff0u) },
        { "a value that claims 2^32 - 1 bytes", claimingValue(0xffffffffu) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SequenceBuilder seq(map), expected(map);
        seq.event(0, sound).raw(10, c.atom, c.atom.size()).event(20, sound);
        expected.event(0, sound).event(20, sound);
        CopyBuffer copy(1024);
        hostpos::copyWithoutPositions(&seq.sequence(), urids, copy.data(), copy.size);
        EXPECT_EQ(events(copy.sequence()), events(expected.sequence()));
    }
}

TEST(HostPositionReader, JucesCopyStopsAtItsCapacityAndAReadPastItsLastValueStaysInside)
{
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    ObjectBuilder set = parameterChange(map, 0.5f);
    SequenceBuilder seq(map);
    for (int i = 0; i < 40; ++i)
        seq.event(i, set);
    const size_t eventBytes = sizeof(int64_t) + set.length();   // its time, then the object

    // A copy with room for ten whole events and most of an eleventh takes the first ten.
    CopyBuffer copy(sizeof(LV2_Atom_Sequence) + 10 * eventBytes + (eventBytes - 8) + hostpos::kCopySlack);
    hostpos::copyWithoutPositions(&seq.sequence(), urids, copy.data(), copy.size);
    const auto got = events(copy.sequence());
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.back().frames, 9);

    // A float value that claims no bytes, at the end of the copy's last object: JUCE reads
    // a float's body whatever the value claims, and finds the zeroed slack, inside the copy.
    ObjectBuilder empty(map, kSet);
    empty.claiming(kValue, LV2_ATOM__Float, 0, 0.5f);
    const size_t length = sizeof(LV2_Atom) + sizeof(LV2_Atom_Object_Body) + sizeof(LV2_Atom_Property_Body);
    SequenceBuilder last(map);
    last.raw(0, empty.claimingSize((uint32_t) (length - sizeof(LV2_Atom))), length);
    const auto& host = last.sequence();
    CopyBuffer exact(sizeof(LV2_Atom) + host.atom.size + hostpos::kCopySlack);
    hostpos::copyWithoutPositions(&host, urids, exact.data(), exact.size);
    int walked = 0;
    LV2_ATOM_SEQUENCE_FOREACH(&exact.sequence(), e)
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&e->body);
        const LV2_Atom* v = nullptr;
        lv2_atom_object_get(object, map(kValue), &v, 0);
        ASSERT_NE(v, nullptr);
        float f = 1.0f;
        std::memcpy(&f, v + 1, sizeof f);
        EXPECT_EQ(f, 0.0f);
        ++walked;
    }
    EXPECT_EQ(walked, 1);
}

namespace
{
// One atom's bytes, its header first, with a body of `size` bytes of `fill`.
std::vector<uint8_t> atomOf(uint32_t type, uint32_t size, uint8_t fill)
{
    std::vector<uint8_t> b(sizeof(LV2_Atom) + size, fill);
    const LV2_Atom header { size, type };
    std::memcpy(b.data(), &header, sizeof header);
    return b;
}
} // namespace

TEST(HostPositionReader, JucesCopyPassesOverAnEventWithoutRoomAndKeepsTheSmallerOnesAfterIt)
{
    // A note-on, an atom of 70 000 bytes (more than the entry point's copy holds), a note-off
    // and a parameter change: the copy holds the notes and the change.
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    const uint32_t midi = map("http://lv2plug.in/ns/ext/midi#MidiEvent");
    const auto noteOn = atomOf(midi, 3, 0x90), noteOff = atomOf(midi, 3, 0x80);
    const auto large = atomOf(map(LV2_ATOM__Chunk), 70000, 0x55);
    ObjectBuilder set = parameterChange(map, 0.25f);
    SequenceBuilder seq(map), expected(map);
    seq.raw(0, noteOn, noteOn.size()).raw(10, large, large.size()).raw(20, noteOff, noteOff.size()).event(30, set);
    expected.raw(0, noteOn, noteOn.size()).raw(20, noteOff, noteOff.size()).event(30, set);

    CopyBuffer copy(hostpos::kCopyCapacity);
    hostpos::copyWithoutPositions(&seq.sequence(), urids, copy.data(), copy.size);
    const auto got = events(copy.sequence());
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got, events(expected.sequence()));
}

TEST(HostPositionReader, AHostBufferAtAnyAddressIsReadAsAnAlignedOne)
{
    // LV2 asks for 8-byte aligned atom buffers; a host that does not keep to it still gets
    // its positions and parameter changes taken (under UndefinedBehaviorSanitizer, a header
    // read in place at such an address is a fault).
    Map map;
    const auto urids = hostpos::Urids::map(map.feature);
    ObjectBuilder start(map, LV2_TIME__Position), change(map, LV2_TIME__Position);
    start.with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f)
        .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 120.0)
        .with(LV2_TIME__beat, LV2_ATOM__Double, 4.0);
    change.with(LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0f);
    ObjectBuilder set = parameterChange(map, 0.75f);
    SequenceBuilder seq(map);
    seq.event(0, start).event(0, set).event(240, change);
    const auto& aligned = seq.sequence();
    const size_t length = sizeof(LV2_Atom) + aligned.atom.size;

    hostpos::Keeper expectedKeeper(48000.0);
    hostpos::takePositions(&aligned, urids, 480, expectedKeeper);
    expectedKeeper.advance(480);
    CopyBuffer expectedCopy(1024);
    const size_t expectedUsed = hostpos::copyWithoutPositions(&aligned, urids, expectedCopy.data(), expectedCopy.size);
    ASSERT_EQ(events(expectedCopy.sequence()).size(), 1u);

    for (const size_t offset : { 1u, 2u, 4u, 7u })
    {
        SCOPED_TRACE(offset);
        // The host's bytes `offset` bytes past an aligned address, in a block that ends with them.
        const std::unique_ptr<uint8_t[]> block(new uint8_t[offset + length]);
        std::memcpy(block.get() + offset, &aligned, length);
        const uint8_t* host = block.get() + offset;

        hostpos::Update u;
        EXPECT_TRUE(hostpos::read(host + sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body) + sizeof(int64_t), urids, u));
        EXPECT_TRUE(u.hasBeat && u.beat == 4.0);
        hostpos::Keeper keeper(48000.0);
        hostpos::takePositions(host, urids, 480, keeper);
        keeper.advance(480);
        const auto p = keeper.atBlockStart(), q = expectedKeeper.atBlockStart();
        EXPECT_EQ(p.ppq, q.ppq);
        EXPECT_EQ(p.bpm, 60.0);
        CopyBuffer copy(1024);
        ASSERT_EQ(hostpos::copyWithoutPositions(host, urids, copy.data(), copy.size), expectedUsed);
        EXPECT_EQ(std::memcmp(copy.data(), expectedCopy.data(), expectedUsed), 0);
    }
}
