// The LV2 bundle under a host that speaks of its transport the way real LV2 hosts do: a
// time:Position only when the transport starts or stops, relocates or changes tempo, and
// with the fields jalv and Ardour send (frame, speed, bar, barBeat, beatUnit, beatsPerBar,
// beatsPerMinute; never time:beat). At 90 BPM, with a relocation back one bar while
// rolling and a change to 144 BPM in the middle of a bar, the plug-in must play the
// tempo-synced effects at the host's tempo, accept the rows that need a rolling transport,
// and sound exactly as under a host that sends every field in every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/AtomBuilder.h"
#include "tests/host/HostKit.h"
#include "tests/host/Lv2DirectHost.h"

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

namespace
{
// At 48 kHz in blocks of 500 a beat at 90 BPM is 64 blocks and at 144 BPM 40, so that the
// host's changes land on block starts and every position it sends is exact in a float.
constexpr double kRate = 48000.0;
constexpr int kBlock = 500;
constexpr double kBpm = 90.0, kNewBpm = 144.0;
constexpr int kBlocksPerBeat = 64;          // at 90 BPM
constexpr int kBlocksPerBeatAfter = 40;     // at 144 BPM

// The host's transport, block by block.
constexpr int kStart = 16;                                    // rolling from beat 0
constexpr int kAt90(double beat) { return kStart + (int) (beat * kBlocksPerBeat); }
constexpr int kRelocate = kAt90(20);                          // back one bar: beat 20 -> 16
constexpr int kTempoChange = kRelocate + (int) (2.5 * kBlocksPerBeat);   // beat 18.5, mid-bar
constexpr int kAtNew(double beat) { return kTempoChange + (int) ((beat - 18.5) * kBlocksPerBeatAfter); }
constexpr int kStop = kAtNew(28);
constexpr int kBlocks = kStop + 88;

struct HostState
{
    bool rolling = false;
    double beat = 0.0;
    double bpm = kBpm;
    int64_t frame = 0;
};

// Where the transport stands at the start of each block, and the tempo change, which comes
// `changeAt` frames into its block. A host works its position out from the last change: the
// beats are the frames since then at the tempo.
struct Transport
{
    std::vector<HostState> starts;
    HostState change;
};

Transport transport(uint32_t changeAt)
{
    Transport t;
    t.starts.resize((size_t) kBlocks);
    HostState anchor;
    int64_t since = 0;   // frames rolled since the anchor
    for (int b = 0; b < kBlocks; ++b)
    {
        auto at = [&](int64_t frames) {
            HostState s = anchor;
            s.beat = anchor.beat + (double) frames * anchor.bpm / (60.0 * kRate);
            s.frame = anchor.frame + frames;
            return s;
        };
        HostState now = at(since);
        auto change = [&](HostState s, int64_t from) { anchor = s; since = from; };
        if (b == kStart)
            change(now = { true, 0.0, kBpm, 0 }, 0);
        if (b == kRelocate)
            change(now = { true, now.beat - 4.0, now.bpm, now.frame - (int64_t) (4.0 * 60.0 / kBpm * kRate) }, 0);
        if (b == kTempoChange)
        {
            // The block starts as it was; the new tempo holds from the change on.
            HostState there = at(since + changeAt);
            there.bpm = kNewBpm;
            t.change = there;
            change(there, -(int64_t) changeAt);
            if (changeAt == 0)
                now = there;
        }
        if (b == kStop)
            change(now = { false, now.beat, now.bpm, now.frame }, 0);
        t.starts[(size_t) b] = now;
        if (now.rolling)
            since += kBlock;
    }
    return t;
}

struct Automation
{
    int block;
    const char* parameter;
    float value;
};

// The performance, in blocks: a Scene FX echo at 90 BPM, the X-PAD kick and a ROLL, NOISE,
// then after the relocation and the change to 144 BPM an echo and a Release FX
// vinyl brake.
std::vector<Automation> automation()
{
    std::vector<Automation> a;
    const int pressBlocks = 5;
    a.push_back({ kAt90(0), "EchoButton", 1.0f });
    a.push_back({ kAt90(0), "SceneVolume", 1.0f });
    a.push_back({ kAt90(8) - 8, "EchoButton", 0.0f });
    a.push_back({ kAt90(8) - 8, "SceneVolume", 0.0f });

    a.push_back({ kAt90(8), "KickButton", 1.0f });
    a.push_back({ kAt90(8) + pressBlocks, "KickButton", 0.0f });
    a.push_back({ kAt90(8) + pressBlocks, "XpadPosition", 3.0f / 5.0f });
    a.push_back({ kAt90(8) + pressBlocks, "XpadTouch", 1.0f });
    a.push_back({ kAt90(12) - 20, "XpadTouch", 0.0f });
    a.push_back({ kAt90(12) - 15, "RollButton", 1.0f });
    a.push_back({ kAt90(12) - 15 + pressBlocks, "RollButton", 0.0f });
    a.push_back({ kAt90(12) - 1, "XpadPosition", 2.0f / 5.0f });   // the quarter beat
    a.push_back({ kAt90(12) - 1, "XpadTouch", 1.0f });
    a.push_back({ kAt90(16) - 10, "XpadTouch", 0.0f });
    a.push_back({ kAt90(16) - 10, "XpadPosition", 0.0f });

    a.push_back({ kAt90(16), "NoiseButton", 1.0f });
    a.push_back({ kAt90(16), "SceneVolume", 1.0f });
    a.push_back({ kAt90(18), "NoiseButton", 0.0f });
    a.push_back({ kAt90(18), "SceneVolume", 0.0f });

    a.push_back({ kTempoChange, "EchoButton", 1.0f });
    a.push_back({ kTempoChange, "SceneVolume", 1.0f });
    a.push_back({ kAtNew(24) - 8, "EchoButton", 0.0f });
    a.push_back({ kAtNew(24) - 8, "SceneVolume", 0.0f });

    a.push_back({ kAtNew(24), "VinylBrakeSwitch", 1.0f });
    a.push_back({ kAtNew(25), "ReleaseLever", 1.0f });
    a.push_back({ kAtNew(26), "ReleaseLever", 0.0f });
    return a;
}

// Clicks where the echoes and the roll are measured (a beat after the echo is on, on the
// beat the strip is touched), and a tone for the vinyl brake to act on.
constexpr int kClick90 = kAt90(1), kClickRoll = kAt90(12), kClickNew = kAtNew(20);

std::vector<float> input()
{
    std::vector<float> x((size_t) (kBlocks * kBlock), 0.0f);
    for (int c : { kClick90, kClickRoll, kClickNew })
        for (int i = 0; i < 96; ++i)
            x[(size_t) (c * kBlock + i)] = (float) (0.8 * std::exp(-i / 20.0) * std::sin(i * 0.9));
    for (size_t i = (size_t) (kAtNew(24) * kBlock); i < (size_t) (kStop * kBlock); ++i)
        x[i] = (float) (0.2 * std::sin(2.0 * 3.14159265358979 * 440.0 * (double) i / kRate));
    return x;
}

struct Render
{
    std::vector<float> left, right;
    std::string error;
    int positionsSent = 0;
};

lv2direct::TimeFields fields(const HostState& s, bool withBeat)
{
    lv2direct::TimeFields f;
    f.frame = s.frame;
    f.speed = s.rolling ? 1.0f : 0.0f;
    const double bar = std::floor(s.beat / 4.0);
    f.bar = (int64_t) bar;
    f.barBeat = (float) (s.beat - 4.0 * bar);
    f.beatUnit = 4;
    f.beatsPerBar = 4.0f;
    f.bpm = (float) s.bpm;
    if (withBeat)
        f.beat = s.beat;
    return f;
}

enum class Speaks { EveryBlock, OnChange, Never };

// The script through the bare host. EveryBlock: every field, time:beat included, in every
// block (what JUCE's host sends). OnChange: what jalv sends, and when: in the first block
// and whenever rolling, frame or tempo differ from what the last block led it to expect.
// Never: a host without time support.
Render playDirect(Speaks speaks, uint32_t changeAt = 0)
{
    Render r;
    lv2direct::Host host;
    if (! host.load(hostkit::bundlePath(hostkit::Format::LV2).toStdString(), TVQ_LV2_URI, kRate, kBlock, r.error))
        return r;
    const auto in = input();
    const auto moves = transport(changeAt);
    const auto& states = moves.starts;
    const auto steps = automation();
    r.left.assign(in.size(), 0.0f);
    r.right.assign(in.size(), 0.0f);
    size_t next = 0;
    HostState expected;
    for (int b = 0; b < kBlocks; ++b)
    {
        for (; next < steps.size() && steps[next].block <= b; ++next)
            host.setParameter(steps[next].parameter, steps[next].value);
        const auto& s = states[(size_t) b];
        const bool changed = b == 0 || s.rolling != expected.rolling || s.frame != expected.frame || s.bpm != expected.bpm;
        // A host that speaks on changes tells of one inside the block where it happens.
        const bool inside = speaks == Speaks::OnChange && b == kTempoChange && changeAt != 0;
        const auto f = fields(inside ? moves.change : s, speaks == Speaks::EveryBlock);
        const bool send = speaks == Speaks::EveryBlock || (speaks == Speaks::OnChange && (changed || inside));
        r.positionsSent += send ? 1 : 0;
        const size_t at = (size_t) (b * kBlock);
        host.run(in.data() + at, in.data() + at, r.left.data() + at, r.right.data() + at, kBlock, send ? &f : nullptr,
                 inside ? changeAt : 0);
        expected = s;
        if (inside)
            expected.bpm = moves.change.bpm;
        if (s.rolling)
            expected.frame += kBlock;
    }
    return r;
}

// The same script through JUCE's LV2 host (the suite's), its play head answering every
// block, or with no play head at all.
class EveryBlockPlayHead : public juce::AudioPlayHead
{
public:
    HostState state;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(state.rolling);
        i.setTimeInSamples(state.frame);
        i.setBpm(state.bpm);
        i.setTimeSignature(TimeSignature { 4, 4 });
        const double bar = std::floor(state.beat / 4.0);
        i.setBarCount((int64_t) bar);
        i.setPpqPosition(state.beat);
        i.setPpqPositionOfLastBarStart(4.0 * bar);
        return i;
    }
};

Render playJuce(bool withPlayHead)
{
    Render r;
    juce::String error;
    auto loaded = hostkit::load(hostkit::Format::LV2, hostkit::bundlePath(hostkit::Format::LV2), kRate, kBlock, error);
    if (loaded.instance == nullptr)
    {
        r.error = error.toStdString();
        return r;
    }
    auto& plugin = *loaded.instance;
    EveryBlockPlayHead head;
    plugin.setPlayHead(withPlayHead ? &head : nullptr);
    plugin.setNonRealtime(true);
    const auto in = input();
    const auto states = transport(0).starts;
    const auto steps = automation();
    r.left.assign(in.size(), 0.0f);
    r.right.assign(in.size(), 0.0f);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int b = 0; b < kBlocks; ++b)
    {
        for (; next < steps.size() && steps[next].block <= b; ++next)
        {
            auto* param = hostkit::findParameter(plugin, steps[next].parameter);
            if (param == nullptr)
            {
                r.error = std::string("no parameter ") + steps[next].parameter;
                return r;
            }
            param->beginChangeGesture();
            param->setValueNotifyingHost(steps[next].value);
            param->endChangeGesture();
        }
        head.state = states[(size_t) b];
        const size_t at = (size_t) (b * kBlock);
        buffer.copyFrom(0, 0, in.data() + at, kBlock);
        buffer.copyFrom(1, 0, in.data() + at, kBlock);
        plugin.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock, r.left.begin() + (long) at);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock, r.right.begin() + (long) at);
    }
    plugin.setPlayHead(nullptr);
    return r;
}

std::vector<double> repeats(const std::vector<float>& x, int fromBlock, int toBlock)
{
    return hostkit::repeatTimes(x, (size_t) (fromBlock * kBlock), (size_t) (toBlock * kBlock), kRate);
}

double spacingMs(const std::vector<double>& at) { return hostkit::medianSpacingMs(at, kRate); }

// The period of a repeating pattern in milliseconds: the lag of the 1 ms envelope's largest
// autocorrelation between `shortest` and `longest` ms (a sound with peaks of its own, as the
// X-PAD kick, is timed by its whole shape).
double periodMs(const std::vector<float>& x, int fromBlock, int toBlock, int shortest, int longest)
{
    const auto env = hostkit::envelopeMs(x, (size_t) (fromBlock * kBlock), (size_t) (toBlock * kBlock), kRate);
    int best = 0;
    double bestR = -1.0;
    for (int lag = shortest; lag <= longest && lag < (int) env.size(); ++lag)
    {
        double r = 0.0;
        for (size_t i = 0; i + (size_t) lag < env.size(); ++i)
            r += (double) env[i] * env[i + (size_t) lag];
        r /= (double) (env.size() - (size_t) lag);
        if (r > bestR)
        {
            bestR = r;
            best = lag;
        }
    }
    return best;
}

double rms(const std::vector<float>& x, int fromBlock, int toBlock)
{
    double s = 0.0;
    for (size_t i = (size_t) (fromBlock * kBlock); i < (size_t) (toBlock * kBlock); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt(s / ((double) (toBlock - fromBlock) * kBlock));
}

// Where two renders part, and by how much at most (dBFS; -infinity when equal).
struct Difference
{
    long first = -1;
    double peakDb = -INFINITY;
};

Difference compare(const Render& a, const Render& b)
{
    Difference d;
    double peak = 0.0;
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
    {
        const double e = std::max(std::fabs((double) a.left[i] - b.left[i]), std::fabs((double) a.right[i] - b.right[i]));
        if (e > 0.0 && d.first < 0)
            d.first = (long) i;
        peak = std::max(peak, e);
    }
    if (peak > 0.0)
        d.peakDb = 20.0 * std::log10(peak);
    return d;
}

class HostedLv2Position : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        onChange = new Render(playDirect(Speaks::OnChange));
        everyBlock = new Render(playDirect(Speaks::EveryBlock));
    }
    static void TearDownTestSuite()
    {
        delete onChange;
        delete everyBlock;
        onChange = everyBlock = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(onChange->error, "");
        ASSERT_EQ(everyBlock->error, "");
        ASSERT_EQ(onChange->left.size(), (size_t) (kBlocks * kBlock));
        // The host spoke five times: at start-up, start, relocation, tempo change and stop.
        ASSERT_EQ(onChange->positionsSent, 5);
        ASSERT_EQ(everyBlock->positionsSent, kBlocks);
    }
    static Render* onChange;
    static Render* everyBlock;
};

Render* HostedLv2Position::onChange = nullptr;
Render* HostedLv2Position::everyBlock = nullptr;

TEST_F(HostedLv2Position, EffectsFollowTheTempoOfAHostThatSpeaksOnlyOnChanges)
{
    const struct
    {
        const char* what;
        int from, to;
        double expectedMs;
    } cases[] = {
        { "Scene FX echo at 90 BPM (half a beat)", kClick90, kAt90(8) - 8, 60000.0 / kBpm / 2.0 },
        { "ROLL at the quarter beat, 90 BPM", kClickRoll, kAt90(16) - 10, 60000.0 / kBpm / 4.0 },
        { "Scene FX echo at 144 BPM after the mid-bar change", kClickNew, kAtNew(24) - 8, 60000.0 / kNewBpm / 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto at = repeats(onChange->left, c.from, c.to);
        EXPECT_GE(at.size(), 4u);
        EXPECT_NEAR(spacingMs(at), c.expectedMs, 1.5);
        // The reference host gives the same spacing: the measurement is the effect's.
        EXPECT_NEAR(spacingMs(repeats(everyBlock->left, c.from, c.to)), c.expectedMs, 1.5);
    }
    // The X-PAD kick on the strip at its half-beat position.
    const double xpad = 60000.0 / kBpm / 2.0;
    EXPECT_NEAR(periodMs(onChange->left, kAt90(8) + 10, kAt90(12) - 20, 150, 600), xpad, 1.5);
    EXPECT_NEAR(periodMs(everyBlock->left, kAt90(8) + 10, kAt90(12) - 20, 150, 600), xpad, 1.5);
}

TEST_F(HostedLv2Position, RowsThatNeedARollingTransportAreAcceptedBetweenUpdates)
{
    // NOISE is held for two beats over silence: accepted, it is heard.
    EXPECT_GT(rms(onChange->left, kAt90(16) + 8, kAt90(18)), 1e-3);
    // The X-PAD kick pressed on the strip sounds over silence.
    EXPECT_GT(rms(onChange->left, kAt90(8), kAt90(9)), 1e-3);
}

TEST_F(HostedLv2Position, SoundsExactlyAsUnderAHostThatSendsEveryFieldInEveryBlock)
{
    // Bit for bit: the plug-in moves the kept beat on as this host works its beat out
    // (frames since the last change x tempo / (60 x rate), one rounding), so both hosts
    // give it the same numbers in every block.
    const auto d = compare(*onChange, *everyBlock);
    EXPECT_EQ(d.first, -1) << "first difference at " << (double) d.first / kRate << " s, peak " << d.peakDb << " dBFS";
}

TEST_F(HostedLv2Position, TheBareHostDrivesThePluginAsJucesHostDoes)
{
    // The reference render itself, through the suite's host on JUCE's LV2 hosting: the bare
    // host's atoms and parameter changes reach the plug-in as JUCE's do.
    const auto juceRender = playJuce(true);
    ASSERT_EQ(juceRender.error, "");
    const auto d = compare(juceRender, *everyBlock);
    EXPECT_EQ(d.first, -1) << "first difference at " << (double) d.first / kRate << " s, peak " << d.peakDb << " dBFS";
}
TEST(HostedLv2PositionInsideABlock, ATempoChangeInsideABlockHoldsFromItsOffsetOn)
{
    // The change to 144 BPM comes 300 frames into its block. The plug-in must hear the
    // start of that block where it was and the next blocks from the change on, as a host
    // that sends every block's start (the old tempo's position for that block) tells it.
    constexpr uint32_t kChangeAt = 300;
    const auto onChange = playDirect(Speaks::OnChange, kChangeAt);
    const auto everyBlock = playDirect(Speaks::EveryBlock, kChangeAt);
    ASSERT_EQ(onChange.error, "");
    ASSERT_EQ(everyBlock.error, "");
    ASSERT_EQ(onChange.positionsSent, 5);
    const auto d = compare(onChange, everyBlock);
    EXPECT_EQ(d.first, -1) << "first difference at " << (double) d.first / kRate << " s, peak " << d.peakDb << " dBFS";
    // The offset matters: the same script with the change on a block's start sounds otherwise.
    EXPECT_NE(compare(everyBlock, playDirect(Speaks::EveryBlock, 0)).first, -1);
}

TEST(HostedLv2PositionNone, AHostThatNeverSendsAPositionGetsTheSameAsWithoutAPlayHead)
{
    // No position ever: the plug-in has no play head position, as under JUCE's host without
    // a play head (120 BPM and a stopped transport), and NOISE is refused.
    const auto never = playDirect(Speaks::Never);
    const auto juceRender = playJuce(false);
    ASSERT_EQ(never.error, "");
    ASSERT_EQ(juceRender.error, "");
    EXPECT_EQ(never.positionsSent, 0);
    const auto d = compare(never, juceRender);
    EXPECT_EQ(d.first, -1) << "first difference at " << (double) d.first / kRate << " s, peak " << d.peakDb << " dBFS";
    EXPECT_LT(rms(never.left, kAt90(16) + 8, kAt90(18)), 1e-6);
}

// What a host's control input holds in one block of the damaged-position script.
enum class Input { Nothing, Speed, Speed60Bpm, CutHeader, ValuePastTheEnd, EventPastTheSequence };

// A control input holding one time:Position, speed 1 and then a tempo of 60 BPM, whose
// sizes lie as `input` says; the buffer ends where the sequence does.
std::vector<uint8_t> damagedInput(lv2direct::Host& host, Input input)
{
    std::vector<uint8_t> b;
    lv2atoms::AtomWriter w(b);
    w.put(LV2_Atom { 0, host.map(LV2_ATOM__Sequence) });
    w.put(LV2_Atom_Sequence_Body { 0, 0 });
    w.put(int64_t { 0 });   // the event's time
    const size_t object = w.size();
    w.put(LV2_Atom_Object { { 0, host.map(LV2_ATOM__Object) }, { 0, host.map(LV2_TIME__Position) } });
    w.put(LV2_Atom_Property_Body { host.map(LV2_TIME__speed), 0, { sizeof(float), host.map(LV2_ATOM__Float) } });
    w.put(1.0f);
    w.pad();
    const size_t tempo = w.size();
    w.put(LV2_Atom_Property_Body { host.map(LV2_TIME__beatsPerMinute), 0, { sizeof(double), host.map(LV2_ATOM__Double) } });
    w.put(60.0);
    if (input == Input::CutHeader)
        b.resize(tempo + 4);   // the object ends inside the tempo's header
    if (input == Input::ValuePastTheEnd)
        b.resize(tempo + sizeof(LV2_Atom_Property_Body));   // the value's 8 bytes are not there
    w.closeAtom(object);
    if (input == Input::EventPastTheSequence)
    {
        uint32_t claimed = 0;
        std::memcpy(&claimed, b.data() + object, sizeof claimed);
        claimed += 16;   // the event claims more than the sequence holds
        std::memcpy(b.data() + object, &claimed, sizeof claimed);
    }
    w.closeAtom(0);
    return b;
}

TEST(HostedLv2DamagedPosition, APositionWhoseSizesLieIsReadNoFurtherThanTheHostsBytes)
{
    // A Scene FX echo at 90 BPM over clicks; in three blocks the host's whole control input
    // is one damaged position, in a buffer that ends where it does (under AddressSanitizer a
    // read past it is a heap overflow, in the plug-in's reader or in JUCE's wrapper). The
    // speed before the damage is taken, the tempo after it is not, and an event that runs
    // past the sequence is not read at all: the render is the one of a host that sent the
    // whole properties alone, bit for bit.
    constexpr int kDamagedBlocks = 240;
    const int damagedAt[] = { 60, 120, 180 };
    auto render = [&](Input damage, bool asDamaged, std::string& error) {
        std::vector<float> left((size_t) (kDamagedBlocks * kBlock)), right(left.size());
        lv2direct::Host host;
        if (! host.load(hostkit::bundlePath(hostkit::Format::LV2).toStdString(), TVQ_LV2_URI, kRate, kBlock, error))
            return left;
        std::vector<float> in(left.size(), 0.0f);
        for (size_t click = 0; click + 64 < in.size(); click += (size_t) kRate / 2)
            for (size_t i = 0; i < 64; ++i)
                in[click + i] = (float) (0.8 * std::exp(-(double) i / 12.0) * std::sin((double) i * 0.9));
        host.setParameter("EchoButton", 1.0f);
        host.setParameter("SceneVolume", 1.0f);
        const auto start = fields(HostState { true, 0.0, kBpm, 0 }, false);
        for (int b = 0; b < kDamagedBlocks; ++b)
        {
            const size_t at = (size_t) (b * kBlock);
            const bool damaged = std::find(std::begin(damagedAt), std::end(damagedAt), b) != std::end(damagedAt);
            if (damaged && asDamaged)
            {
                host.runWithInput(damagedInput(host, damage), in.data() + at, in.data() + at, left.data() + at,
                                  right.data() + at, kBlock);
                continue;
            }
            // A host that sends the whole properties: the speed, and the tempo or not.
            const bool sendsSpeed = damaged && (damage == Input::Speed || damage == Input::Speed60Bpm);
            lv2direct::TimeFields whole;
            whole.speed = 1.0f;
            if (damage == Input::Speed60Bpm)
                whole.bpm = 60.0f;
            const lv2direct::TimeFields* sent = b == 0 ? &start : sendsSpeed ? &whole : nullptr;
            host.run(in.data() + at, in.data() + at, left.data() + at, right.data() + at, kBlock, sent);
        }
        return left;
    };
    std::string error;
    const auto speedAlone = render(Input::Speed, false, error);
    ASSERT_EQ(error, "");
    const auto nothing = render(Input::Nothing, false, error);
    // The tempo, had it been taken, changes the echo.
    EXPECT_NE(render(Input::Speed60Bpm, false, error), speedAlone);

    const struct
    {
        const char* what;
        Input damage;
        const std::vector<float>& expected;
    } cases[] = {
        { "the last property's header cut short by the object's size", Input::CutHeader, speedAlone },
        { "the last value claims 8 bytes past the object's end", Input::ValuePastTheEnd, speedAlone },
        { "the event claims more than the sequence holds", Input::EventPastTheSequence, nothing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto got = render(c.damage, true, error);
        ASSERT_EQ(error, "");
        EXPECT_TRUE(got == c.expected);
    }
}
} // namespace

namespace
{
// A Scene FX echo over one click, under the bare host: the host sends one position at the
// start, rolling from bar 0 (`start`), then nothing; the echo and its volume are switched on
// in the first block, with the test's own atoms (`among`) between the two changes. The
// host's control input starts `misaligned` bytes past an 8-byte boundary.
std::vector<float> echoOverAClick(const lv2direct::TimeFields& start, const std::vector<std::vector<uint8_t>>& among,
                                  bool sceneVolume, int blocks, std::string& error, size_t misaligned = 0)
{
    std::vector<float> left((size_t) (blocks * kBlock)), right(left.size());
    lv2direct::Host host;
    if (! host.load(hostkit::bundlePath(hostkit::Format::LV2).toStdString(), TVQ_LV2_URI, kRate, kBlock, error))
        return left;
    host.placeControlAt(misaligned);
    std::vector<float> in(left.size(), 0.0f);
    for (size_t i = 0; i < 96; ++i)
        in[(size_t) (kClick90 - kStart) * kBlock + i] = (float) (0.8 * std::exp(-(double) i / 20.0) * std::sin((double) i * 0.9));
    host.setParameter("EchoButton", 1.0f);
    for (const auto& atom : among)
        host.sendAtom(atom);
    if (sceneVolume)
        host.setParameter("SceneVolume", 1.0f);
    for (int b = 0; b < blocks; ++b)
    {
        const size_t at = (size_t) (b * kBlock);
        host.run(in.data() + at, in.data() + at, left.data() + at, right.data() + at, kBlock, b == 0 ? &start : nullptr);
    }
    return left;
}

// What jalv sends as it starts rolling at 90 BPM from bar 0, in a meter of the test's.
lv2direct::TimeFields rollingFromBarZero(float beatsPerBar, int32_t beatUnit)
{
    auto f = fields(HostState { true, 0.0, kBpm, 0 }, false);
    f.beatUnit = beatUnit;
    f.beatsPerBar = beatsPerBar;
    return f;
}
} // namespace

TEST(HostedLv2Meter, AHostThatNamesItsTempoInQuarterNotesIsFollowedInEveryMeter)
{
    // A host that sends its position only on changes (jalv) names the tempo its user set, in
    // quarter notes, whatever the meter: a "90 6/8" session runs 90 quarter notes a minute.
    // The echo repeats every half beat of 90 BPM, 333 ms, in each meter.
    constexpr int kBlocks = 10 * kBlocksPerBeat;
    const struct
    {
        const char* what;
        float beatsPerBar;
        int32_t beatUnit;
    } meters[] = { { "4/4", 4.0f, 4 }, { "6/8", 6.0f, 8 }, { "3/8", 3.0f, 8 }, { "12/8", 12.0f, 8 } };
    for (const auto& m : meters)
    {
        SCOPED_TRACE(m.what);
        std::string error;
        const auto out = echoOverAClick(rollingFromBarZero(m.beatsPerBar, m.beatUnit), {}, true, kBlocks, error);
        ASSERT_EQ(error, "");
        const auto at = repeats(out, kClick90 - kStart, kBlocks);
        EXPECT_GE(at.size(), 4u);
        EXPECT_NEAR(spacingMs(at), 60000.0 / kBpm / 2.0, 1.5);
    }
}

TEST(HostedLv2ControlInput, ChangesAfterAnAtomTooLargeForJucesCopyReachThePlugin)
{
    // The echo switched on, an atom of 70 000 bytes (more than the copy JUCE's wrapper reads
    // holds), then the echo's volume: the plug-in plays as if the large atom had not been
    // sent. Without the volume it would play otherwise.
    constexpr int kBlocks = 6 * kBlocksPerBeat;
    const auto start = rollingFromBarZero(4.0f, 4);
    std::vector<uint8_t> large(sizeof(LV2_Atom) + 70000, 0x55);
    std::string error;
    const auto withoutLarge = echoOverAClick(start, {}, true, kBlocks, error);
    ASSERT_EQ(error, "");
    EXPECT_NE(echoOverAClick(start, {}, false, kBlocks, error), withoutLarge);

    // Any type the plug-in does not read: a URID no host has mapped.
    const LV2_Atom header { 70000, 0x7fff0000u };
    std::memcpy(large.data(), &header, sizeof header);
    const auto withLarge = echoOverAClick(start, { large }, true, kBlocks, error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(withLarge == withoutLarge);
}

TEST(HostedLv2ControlInput, AControlInputNotOn8BytesIsReadAsAnAlignedOne)
{
    // LV2 asks hosts for 8-byte aligned atom buffers; one that breaks the rule still has its
    // position and parameter changes taken, without undefined behaviour (under the
    // sanitizers a header read in place there is a fault): the same samples as aligned.
    constexpr int kBlocks = 4 * kBlocksPerBeat;
    const auto start = rollingFromBarZero(4.0f, 4);
    std::string error;
    const auto aligned = echoOverAClick(start, {}, true, kBlocks, error);
    ASSERT_EQ(error, "");
    for (const size_t offset : { 1u, 4u })
    {
        SCOPED_TRACE(offset);
        EXPECT_TRUE(echoOverAClick(start, {}, true, kBlocks, error, offset) == aligned);
    }
}

namespace
{
// A song under a host's transport (lv2direct::Transport) in cycles of 1024 frames, as a
// JACK host runs them, with the Scene FX echo on and a performance of the test's: each
// step at its second, a parameter change or a transport move.
constexpr uint32_t kCycle = 1024;

struct Step
{
    double at;   // seconds of the render
    const char* parameter;   // a parameter change, or nullptr for a transport move:
    float value;
    enum Move { None, Stop, LocateToBar2, Roll } move = None;
};

struct SongRender
{
    std::vector<float> left, right;
    std::vector<double> quarters, tempo;   // the host's, at each cycle's start
    std::string error;
    int positionsSent = 0;
};

SongRender playSong(lv2direct::Transport transport, double seconds, const std::vector<float>& in,
                    const std::vector<Step>& steps)
{
    SongRender r;
    lv2direct::Host host;
    if (! host.load(hostkit::bundlePath(hostkit::Format::LV2).toStdString(), TVQ_LV2_URI, kRate, kCycle, r.error))
        return r;
    const auto cycles = (size_t) (seconds * kRate) / kCycle;
    r.left.assign(cycles * kCycle, 0.0f);
    r.right.assign(r.left.size(), 0.0f);
    host.setParameter("EchoButton", 1.0f);
    host.setParameter("SceneVolume", 1.0f);
    transport.roll();
    size_t next = 0;
    for (size_t c = 0; c < cycles; ++c)
    {
        const size_t at = c * kCycle;
        for (; next < steps.size() && steps[next].at * kRate <= (double) at; ++next)
        {
            const auto& s = steps[next];
            if (s.parameter != nullptr)
                host.setParameter(s.parameter, s.value);
            else if (s.move == Step::Stop)
                transport.stop();
            else if (s.move == Step::LocateToBar2)
                transport.locateToBar(2);
            else if (s.move == Step::Roll)
                transport.roll();
        }
        r.quarters.push_back(transport.quarters());
        const auto* sent = transport.cycle(kCycle);
        r.tempo.push_back(transport.tempo());
        r.positionsSent += sent != nullptr ? 1 : 0;
        host.run(in.data() + at, in.data() + at, r.left.data() + at, r.right.data() + at, kCycle, sent);
    }
    return r;
}

// Clicks at `times` seconds, over silence.
std::vector<float> clicksAt(const std::vector<double>& times, double seconds)
{
    std::vector<float> x((size_t) (seconds * kRate) + kCycle, 0.0f);
    for (const double t : times)
        for (size_t i = 0; i < 96; ++i)
            x[(size_t) (t * kRate) + i] = (float) (0.8 * std::exp(-(double) i / 20.0) * std::sin((double) i * 0.9));
    return x;
}
} // namespace

TEST(HostedLv2OnceABeat, TheEchoKeepsTheHostsTempoThroughAWholeSong)
{
    // A JACK host that sends its position once a beat, time:beat counting within the bar
    // from 1 and barBeat the beats before the bar: a click every 7.5 s of a song of 20 s
    // (60 s in 6/8), the echo repeating every half beat of the host's tempo in quarter
    // notes after each, in every meter and after a tempo change at the start of bar 6.
    const struct
    {
        const char* what;
        float beatsPerBar;
        int32_t beatUnit;
        double bpm, newBpm;
        double seconds;
    } songs[] = {
        { "4/4 at 90", 4.0f, 4, 90.0, 90.0, 20.0 },    { "4/4 at 140", 4.0f, 4, 140.0, 140.0, 20.0 },
        { "6/8 at 90", 6.0f, 8, 90.0, 90.0, 60.0 },    { "3/8 at 120", 3.0f, 8, 120.0, 120.0, 20.0 },
        { "12/8 at 90", 12.0f, 8, 90.0, 90.0, 20.0 },  { "6/8, 90 then 140 from bar 6", 6.0f, 8, 90.0, 140.0, 20.0 },
    };
    for (const auto& s : songs)
    {
        SCOPED_TRACE(s.what);
        std::vector<double> clicks;
        for (double t = 0.5; t < s.seconds - 3.0; t += 7.5)
            clicks.push_back(t);
        const auto in = clicksAt(clicks, s.seconds);
        lv2direct::Transport transport(lv2direct::Transport::Speaks::OnceABeat, kRate, s.beatsPerBar, s.beatUnit, s.bpm);
        transport.changeTempoAt(6, s.newBpm);
        const auto r = playSong(transport, s.seconds, in, {});
        ASSERT_EQ(r.error, "");
        // About once a beat (and at the start), far fewer than the cycles.
        EXPECT_LT(r.positionsSent, (int) r.quarters.size() / 8);
        for (const double t : clicks)
        {
            const auto from = (size_t) (t * kRate), to = from + (size_t) (2.5 * kRate);
            const double tempo = r.tempo[from / kCycle];
            if (r.tempo[to / kCycle] != tempo)
                continue;   // the tempo changes under this click's repeats
            SCOPED_TRACE(t);
            const auto at = hostkit::repeatTimes(r.left, from, to, kRate);
            EXPECT_GE(at.size(), 4u);
            EXPECT_NEAR(hostkit::medianSpacingMs(at, kRate), 60000.0 / tempo / 2.0, 1.5);
        }
    }
}

TEST(HostedLv2OnceABeat, PlaysOnTheHostsBarGridAsUnderAHostThatSendsEveryCycle)
{
    // The X-PAD kick pattern on the strip, a ROLL and Trans/Roll over a tone, timed by the
    // host's position, then a stop, a relocation to the start of bar 2 and a roll, and
    // the same again: bit for bit what the plug-in plays under JUCE's host, whose running
    // time:beat gives the position in every cycle, in 4/4 and in 6/8.
    constexpr double kSong = 16.0;
    auto in = clicksAt({ 0.5, 5.0, 11.0, 15.0 }, kSong);
    for (const auto& [from, to] : { std::pair { 6.0, 8.5 }, std::pair { 13.0, 15.0 } })
        for (size_t i = (size_t) (from * kRate); i < (size_t) (to * kRate); ++i)
            in[i] += (float) (0.2 * std::sin(2.0 * 3.14159265358979 * 440.0 * (double) i / kRate));
    const std::vector<Step> steps = {
        { 2.0, "KickButton", 1.0f },          { 2.1, "KickButton", 0.0f },
        { 2.1, "XpadPosition", 3.0f / 5.0f }, { 2.1, "XpadTouch", 1.0f },
        { 4.0, "XpadTouch", 0.0f },           { 4.2, "RollButton", 1.0f },
        { 4.3, "RollButton", 0.0f },          { 4.3, "XpadPosition", 2.0f / 5.0f },
        { 4.3, "XpadTouch", 1.0f },           { 5.5, "XpadTouch", 0.0f },
        { 6.0, "TransRollButton", 1.0f },     { 8.0, "TransRollButton", 0.0f },
        { 9.0, nullptr, 0.0f, Step::Stop },   { 9.5, nullptr, 0.0f, Step::LocateToBar2 },
        { 10.0, nullptr, 0.0f, Step::Roll },  { 11.0, "XpadPosition", 3.0f / 5.0f },
        { 11.0, "XpadTouch", 1.0f },          { 12.5, "XpadTouch", 0.0f },
        { 13.0, "TransRollButton", 1.0f },    { 14.5, "TransRollButton", 0.0f },
    };
    const struct
    {
        const char* what;
        float beatsPerBar;
        int32_t beatUnit;
    } meters[] = { { "4/4 at 90", 4.0f, 4 }, { "6/8 at 90", 6.0f, 8 } };
    for (const auto& m : meters)
    {
        SCOPED_TRACE(m.what);
        using lv2direct::Transport;
        const auto onceABeat = playSong(Transport(Transport::Speaks::OnceABeat, kRate, m.beatsPerBar, m.beatUnit, 90.0),
                                        kSong, in, steps);
        const auto everyCycle = playSong(Transport(Transport::Speaks::EveryCycle, kRate, m.beatsPerBar, m.beatUnit, 90.0),
                                         kSong, in, steps);
        ASSERT_EQ(onceABeat.error, "");
        ASSERT_EQ(everyCycle.error, "");
        ASSERT_EQ(onceABeat.quarters, everyCycle.quarters);
        EXPECT_LT(onceABeat.positionsSent, (int) onceABeat.quarters.size() / 8);
        long first = -1;
        for (size_t i = 0; i < onceABeat.left.size() && first < 0; ++i)
            if (onceABeat.left[i] != everyCycle.left[i] || onceABeat.right[i] != everyCycle.right[i])
                first = (long) i;
        EXPECT_EQ(first, -1) << "first difference at " << (double) first / kRate << " s";
    }
}

TEST(HostedLv2TempoNote, ASessionThatCountsItsTempoInEighthsIsFollowedFromItsFirstBeat)
{
    // Ardour sends its position every cycle, its tempo counted in the session's tempo note:
    // 180 eighths a minute in 6/8 is 90 quarter notes. Rolling from bar 0, the host's first
    // crossing of a beat (a third of a second in) tells the note: a click after it echoes
    // every half beat of 90 quarter notes, 333 ms, as under the VST3, and so does one after
    // a stop, a relocation and a roll.
    using lv2direct::Transport;
    const struct
    {
        const char* what;
        float beatsPerBar;
        int32_t beatUnit;
        int note;
        double quartersPerMinute;
    } sessions[] = {
        { "6/8 at 180 eighths", 6.0f, 8, 8, 90.0 },
        { "3/8 at 180 eighths", 3.0f, 8, 8, 90.0 },
        { "6/8 at 90 quarter notes", 6.0f, 8, 4, 90.0 },
    };
    for (const auto& s : sessions)
    {
        SCOPED_TRACE(s.what);
        Transport t(Transport::Speaks::Ardour, kRate, s.beatsPerBar, s.beatUnit, s.quartersPerMinute);
        t.countTempoIn(s.note);
        const auto in = clicksAt({ 0.4, 7.0 }, 10.0);
        const std::vector<Step> steps = { { 5.0, nullptr, 0.0f, Step::Stop },
                                          { 5.5, nullptr, 0.0f, Step::LocateToBar2 },
                                          { 6.0, nullptr, 0.0f, Step::Roll } };
        const auto r = playSong(t, 10.0, in, steps);
        ASSERT_EQ(r.error, "");
        for (const double click : { 0.4, 7.0 })
        {
            SCOPED_TRACE(click);
            const auto at = hostkit::repeatTimes(r.left, (size_t) (click * kRate), (size_t) ((click + 2.5) * kRate), kRate);
            EXPECT_GE(at.size(), 4u);
            EXPECT_NEAR(hostkit::medianSpacingMs(at, kRate), 60000.0 / s.quartersPerMinute / 2.0, 1.5);
        }
    }
}
