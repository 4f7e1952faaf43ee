// The LV2 host position: what the reader takes out of a time:Position object, and how the
// keeper holds and moves the position between the host's updates.
#include <gtest/gtest.h>

#include "core/beat/HostPosition.h"

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// A URID map for the tests.
struct Map
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [](LV2_URID_Map_Handle h, const char* uri) {
                              auto& m = static_cast<Map*>(h)->ids;
                              return m.emplace(uri, (LV2_URID) m.size() + 1).first->second;
                          } };
    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

// Builds one atom object of the given type from (key, type, bytes) properties.
class ObjectBuilder
{
public:
    ObjectBuilder(Map& m, const char* otype) : map(m)
    {
        put(LV2_Atom_Object { { 0, map(LV2_ATOM__Object) }, { 0, map(otype) } });
    }
    template <typename T>
    ObjectBuilder& with(const char* key, const char* type, T value)
    {
        put(LV2_Atom_Property_Body { map(key), 0, { (uint32_t) sizeof(T), map(type) } });
        put(value);
        while (bytes.size() % 8 != 0)
            bytes.push_back(0);
        return *this;
    }
    const LV2_Atom& atom()
    {
        const auto size = (uint32_t) (bytes.size() - sizeof(LV2_Atom));
        std::memcpy(bytes.data(), &size, sizeof size);
        aligned.assign((bytes.size() + 7) / 8, 0);
        std::memcpy(aligned.data(), bytes.data(), bytes.size());
        return *reinterpret_cast<const LV2_Atom*>(aligned.data());
    }

private:
    template <typename T>
    void put(const T& v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    Map& map;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> aligned;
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
    ASSERT_TRUE(hostpos::read(jalv.atom(), urids, u));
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
    ASSERT_TRUE(hostpos::read(other.atom(), urids, u));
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
    EXPECT_FALSE(hostpos::read(set.atom(), urids, untouched));
    EXPECT_EQ(untouched.bpm, 7.0);
    ObjectBuilder odd(map, LV2_TIME__Position);
    odd.with(LV2_TIME__beatsPerMinute, LV2_ATOM__URID, (uint32_t) 5).with(LV2_TIME__beatsPerBar, LV2_ATOM__Float, -4.0f);
    ASSERT_TRUE(hostpos::read(odd.atom(), urids, u));
    EXPECT_FALSE(u.hasBpm || u.hasBeatsPerBar);
}

hostpos::Update jalvAt(int64_t bar, double barBeat, double bpm, double speed = 1.0)
{
    hostpos::Update u;
    u.hasSpeed = true;
    u.speed = speed;
    u.hasBpm = true;
    u.bpm = bpm;
    u.hasBar = true;
    u.bar = bar;
    u.hasBarBeat = true;
    u.barBeat = barBeat;
    u.hasBeatsPerBar = true;
    u.beatsPerBar = 4.0;
    u.hasBeatUnit = true;
    u.beatUnit = 4;
    return u;
}

TEST(HostPositionKeeper, KnowsNothingUntilTheHostSendsAPosition)
{
    hostpos::Keeper k(48000.0);
    EXPECT_FALSE(k.known());
    k.advance(4800);
    EXPECT_FALSE(k.known());
    k.take(jalvAt(0, 0.0, 120.0, 0.0), 0);
    EXPECT_TRUE(k.known());
}

TEST(HostPositionKeeper, MovesThePositionOnBetweenUpdates)
{
    // Each case: the update, where in the block it came, the frames run after it, and the
    // beat position, playing state and bar expected at the start of the next block.
    struct Case
    {
        const char* what;
        hostpos::Update update;
        uint32_t offset, frames;
        double beat;
        bool playing;
        int64_t bar;
        double barStart;
    };
    auto withBeat = [](hostpos::Update u, double beat) {
        u.hasBeat = true;
        u.beat = beat;
        return u;
    };
    auto withoutBars = [](hostpos::Update u) {
        u.hasBar = u.hasBarBeat = false;
        return u;
    };
    const Case cases[] = {
        { "bar and barBeat: 2 x 4 + 1.5 beats, one second at 90 BPM later", jalvAt(2, 1.5, 90.0), 0, 48000, 11.0, true, 2, 8.0 },
        { "into the next bar", jalvAt(2, 1.5, 90.0), 0, 96000, 12.5, true, 3, 12.0 },
        { "time:beat wins over bar and barBeat", withBeat(jalvAt(2, 1.5, 90.0), 10.0), 0, 48000, 11.5, true, 2, 8.5 },
        { "time:beat alone", withoutBars(withBeat(jalvAt(0, 0.0, 120.0), 3.0)), 0, 24000, 4.0, true, 0, 0.0 },
        { "at half speed", jalvAt(0, 0.0, 120.0, 0.5), 0, 48000, 1.0, true, 0, 0.0 },
        { "stopped: held", jalvAt(1, 3.0, 120.0, 0.0), 0, 480000, 7.0, false, 1, 4.0 },
        { "sent 100 frames into the block: the block started 100 frames before it",
          jalvAt(0, 1.0, 120.0), 100, 0, 1.0 - 100.0 * 2.0 / 48000.0, true, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        k.take(c.update, c.offset);
        k.advance(c.frames);
        const auto p = k.atBlockStart();
        EXPECT_TRUE(p.hasBeat);
        EXPECT_NEAR(p.beat, c.beat, 1e-12);
        EXPECT_EQ(p.speed != 0.0, c.playing);
        if (c.update.hasBar)
        {
            EXPECT_TRUE(p.hasBar);
            EXPECT_EQ(p.bar, c.bar);
            EXPECT_NEAR(p.barStartBeat, c.barStart, 1e-12);
        }
        EXPECT_TRUE(p.hasBpm && p.bpm == c.update.bpm);
    }
}

TEST(HostPositionKeeper, ANewPositionReplacesTheMovedOneFieldByField)
{
    hostpos::Keeper k(48000.0);
    k.take(jalvAt(4, 0.0, 90.0), 0);
    k.advance(64000);   // two beats: beat 18
    ASSERT_DOUBLE_EQ(k.atBlockStart().beat, 18.0);

    // The host jumps back a bar.
    k.take(jalvAt(3, 2.0, 90.0), 0);
    EXPECT_DOUBLE_EQ(k.atBlockStart().beat, 14.0);
    k.advance(32000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().beat, 15.0);

    // A tempo change alone, in the middle of a block: the beats so far at the old tempo,
    // the rest at the new one.
    hostpos::Update tempo;
    tempo.hasBpm = true;
    tempo.bpm = 120.0;
    k.take(tempo, 16000);   // 16000 frames into the block: beat 15.5 there
    k.advance(40000);       // the block ends 24000 frames (one beat at 120) after the change
    const auto p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.beat, 16.5);
    EXPECT_EQ(p.bpm, 120.0);
    EXPECT_NE(p.speed, 0.0);   // the speed is kept

    // A stop holds the position where it came; a start moves on from there.
    hostpos::Update stop;
    stop.hasSpeed = true;
    k.take(stop, 0);
    k.advance(48000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().beat, 16.5);
    stop.speed = 1.0;
    k.take(stop, 0);
    k.advance(12000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().beat, 17.0);
}

TEST(HostPositionKeeper, BarAndBarBeatWithoutAMeterGiveNoBeatPosition)
{
    hostpos::Keeper k(48000.0);
    auto u = jalvAt(2, 1.0, 100.0);
    u.hasBeatsPerBar = false;
    k.take(u, 0);
    EXPECT_FALSE(k.atBlockStart().hasBeat);
    // A meter from an earlier update places it.
    k.take(jalvAt(0, 0.0, 100.0), 0);
    k.take(u, 0);
    EXPECT_TRUE(k.atBlockStart().hasBeat);
    EXPECT_EQ(k.atBlockStart().beat, 9.0);
}

TEST(HostPositionKeeper, TheMovedPositionIsWorkedOutFromTheUpdateNotSummedBlockByBlock)
{
    // Many short blocks give the same number as one long one: no error piles up, and the
    // beat is the one a host gets from frames x tempo / (60 x rate).
    hostpos::Keeper a(44100.0), b(44100.0);
    a.take(jalvAt(1, 0.5, 97.0), 0);
    b.take(jalvAt(1, 0.5, 97.0), 0);
    for (int i = 0; i < 10000; ++i)
        a.advance(37);
    b.advance(370000);
    EXPECT_EQ(a.atBlockStart().beat, b.atBlockStart().beat);
    EXPECT_EQ(a.atBlockStart().beat, 4.5 + 370000.0 * 97.0 / (60.0 * 44100.0));
}
} // namespace
