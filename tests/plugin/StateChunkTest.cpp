// The host state chunk: the exact bytes of a fresh instance, save and restore, and every
// kind of bad chunk a project file can hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/plugin/ShellTestSupport.h"
#include "tests/plugin/XpadProbe.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// A fresh instance's chunk, byte for byte.
const char* const kGoldenDefaultChunk =
    "FD000000"                                   // 253 bytes follow
    "70617261 D0000000"                          // "para", 208
    "00000000 0000803F 0000803F 00000000"        // rows 0..3: OutputVolume 0, Quantize 1, AUTO 1, Tap
    "00000000 00000000 0000803F 0000803F"        // 4..7: Nudge+, Nudge-, Input 1, X-PAD 1
    "8180003F 8180003F 8180003F 00000000"        // 8..11: Iso Low/Mid/Hi 128/255
    "00000000 00000000 00000000 00000000"        // 12..15
    "00000000 00000000 00000000 00000000"        // 16..19
    "00000000 00000000 00000000 8180003F"        // 20..23: X-PAD level 128/255
    "8180003F 00000000 00000000 00000000"        // 24..27: Pitch 128/255
    "8180003F 00000000 00000000 00000000"        // 28..31: Sub1 128/255
    "00000000 00000000 00000000 00000000"        // 32..35
    "00000000 00000000 00000000 00000000"        // 36..39
    "00000000 0000803F 00000000 00000000"        // 40..43: EchoSwitch 1
    "0000803F 00000000 00000000 00000000"        // 44..47: DefaultSwitch 1
    "00000000 00000000 00000000 00000000"        // 48..51
    "73657474 09000000 01 00000000 01000000"     // "sett", 9: plug-and-play on, Auto, Black
    "6373746D 0C000000 00000000 00000000 00000000";   // "cstm", 12: three empty strings

// Writes the low byte first, so 253 becomes FD 00 00 00. It overwrites four bytes in place and
// does not grow the vector, so at + 4 must not be past its end.
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}
void putF32(std::vector<uint8_t>& b, size_t at, float v)
{
    // The float's bit pattern is copied, not its value converted: 1.0f is 0x3F800000 and lands as
    // 00 00 80 3F. NaN and the infinities reach the chunk the same way, which the clamping test
    // relies on.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(b, at, u);
}
float getF32(const std::vector<uint8_t>& b, size_t at)
{
    // Must start at zero, because the loop ORs the four bytes into it. Building the word by shifts
    // keeps the read little-endian whatever the machine's own byte order is.
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= (uint32_t) b[at + (size_t) i] << (8 * i);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}
// The 12 bytes in front of row 0 are the total length, the "para" tag and the section's size, four
// bytes each. Row 51, the last, starts at 216 and ends at 220, where "sett" begins.
size_t rowOffset(int row) { return 12 + (size_t) row * 4; }
// 220 is 12 + 52 * 4, and 237 is 220 + 8 bytes of tag and size + 9 of settings. Both hold only
// while "para" is 208 bytes and "sett" is 9; a test that inserts bytes earlier has to shift them
// itself.
constexpr size_t kSettAt = 220, kCstmAt = 237;

// The length does not count its own four bytes: a 257-byte chunk stores 253. Call it after the
// last change of size, or the restore stops at "Data Size Error." before it reaches the fault
// under test. The vector must hold at least four bytes.
void fixLength(std::vector<uint8_t>& b) { putU32(b, 0, (uint32_t) (b.size() - 4)); }

// A customize source that takes any text as a good file, so the "cstm" strings round-trip.
class AcceptingCustomize : public CustomizeSource
{
public:
    // Not owned. When set, each file read adds an entry, so a test can order it against other
    // events; null turns the logging off.
    std::vector<std::string>* log = nullptr;
    juce::String path, folder, text;
    int calls = 0;

    void getFactoryValues(int32_t* out) const override { std::fill(out, out + tvqcustomize::kNumValues, 0); }
    void getValues(int32_t* out) const override
    {
        std::fill(out, out + tvqcustomize::kNumValues, 0);
        // The first value tells whether a text is in force: 2 with one, 0 without. A test can so
        // see that the manager fetched the values again after a restore.
        out[0] = text.isEmpty() ? 0 : 2;
    }
    using CustomizeSource::ReadCutomizeFile;
    int ReadCutomizeFile() override { return 1002; }
    // Keeps the three strings unparsed and gives the same result for every text. The getters below
    // hand them back as they came, so a later save writes the same bytes.
    int ReadCutomizeFile(const juce::String& t, const juce::String& p, const juce::String& f) override
    {
        ++calls;
        if (log != nullptr)
            log->push_back("customize");
        text = t;
        path = p;
        folder = f;
        return 1000;
    }
    juce::String getQcfPath() const override { return path; }
    juce::String getSamplerFolder() const override { return folder; }
    juce::String getQcfTextInForce() const override { return text; }
    void SetSamplerBankAddressInfo(unsigned, float*, unsigned, float** const*, float** const*) override {}
    bool getEachSlotEnableState(int, int) const override { return false; }
    SamplerSlotInfo getSlotInfo(int, int) const override { return {}; }
    uint32_t slotInfoSequence() const override { return 0; }
};

// An instance moved away from its defaults, to see what a restore changes.
void moveAwayFromDefaults(ShellFixture& f)
{
    // The transport runs while the changes are made and is stopped at the end, so callers get the
    // instance with it off.
    f.setTransport(true);
    f.automate(OutputVolume, 200.0f / 255.0f);
    f.automate(QuantizeButton, 0.0f);
    // The three Iso rows get different values, 10, 20 and 30 of 255, so a restore that swapped two
    // of them would show.
    f.automate(IsoLowVolume, 10.0f / 255.0f);
    f.automate(IsoMidVolume, 20.0f / 255.0f);
    f.automate(IsoHiVolume, 30.0f / 255.0f);
    f.automate(IsolatorButton, 1.0f);
    f.automate(EchoButton, 1.0f);
    f.automate(Sub1Volume, 77.0f / 255.0f);
    f.automate(Sub2Volume, 99.0f / 255.0f);
    // EchoSwitch and DefaultSwitch are 1 in a fresh instance, so moving away from the defaults
    // means switching them off; UserSwitch goes the other way.
    f.automate(EchoSwitch, 0.0f);
    f.automate(VinylBrakeSwitch, 1.0f);
    f.automate(DefaultSwitch, 0.0f);
    f.automate(UserSwitch, 1.0f);
    f.automate(HoldButton, 1.0f);
    f.automate(XpadPosition, 0.6f);
    f.automate(BankLed2Button, 1.0f);
    // Sets what the element shows, not the parameter's value. The chunk stores this shown value
    // for a pad sound, so Kick is saved as 1.0 although it was not pressed.
    f.manager().getElement(KickButton)->setDisplayParameter(1);   // the lit X-PAD sound
    // Skin and colour are no host rows and are set directly. Both differ from the fresh 0 and 1,
    // so a restore that skipped "sett" could not pass for a good one.
    f.manager().skinSetting = 2;
    f.manager().deviceColour = 3;
    f.setTransport(false);
}
} // namespace

TEST(StateChunk, AFreshInstanceWritesTheDefault257Bytes)
{
    Tvq7700pluginAudioProcessor p;
    const auto golden = fromHex(kGoldenDefaultChunk);
    // Checks the hand-written text first: 4 of length + 216 of "para" + 17 of "sett" + 20 of
    // "cstm" = 257. A digit lost in the literal then fails here and not as a difference in the
    // saved state.
    ASSERT_EQ(golden.size(), 257u);
    EXPECT_EQ(saveState(p), golden);
}

TEST(StateChunk, SaveRestoreSaveGivesTheSameChunk)
{
    ShellFixture a;
    moveAwayFromDefaults(a);
    const auto first = saveState(*a.processor);
    EXPECT_FLOAT_EQ(getF32(first, rowOffset(KickButton)), 1.0f);
    // Hold and the X-PAD position latch: the state holds them as they are and a restore
    // brings them back, with the position untouched (nothing sounds until a pad is touched).
    EXPECT_EQ(a.manager().getParameterRaw(HoldButton), 1);
    EXPECT_FLOAT_EQ(getF32(first, rowOffset(HoldButton)), 1.0f);
    // The chunk holds the fraction 0.6, while the row's raw value is 3, as checked on the restored
    // instance below.
    EXPECT_FLOAT_EQ(getF32(first, rowOffset(XpadPosition)), 0.6f);

    ShellFixture b;
    restoreState(*b.processor, first);
    // An empty log means that no section was refused and no extra value was skipped; otherwise the
    // joined entries are printed with the failure.
    EXPECT_TRUE(b.manager().getLastStateLog().isEmpty()) << b.manager().getLastStateLog().joinIntoString("|");
    EXPECT_EQ(saveState(*b.processor), first);

    // The live values are compared as well, because equal chunks do not prove them equal:
    // momentary rows are written as off whatever their state.
    for (int row = 0; row < kNumHostRows; ++row)
    {
        // Kick is left out because its 1.0 in the chunk stands for the lit sound, not for a raw
        // value that both instances must share.
        if (row != KickButton)
        {
            EXPECT_EQ(b.manager().getParameterRaw(row), a.manager().getParameterRaw(row)) << row;
        }
    }
    EXPECT_EQ(b.manager().skinSetting.load(), 2);
    EXPECT_EQ(b.manager().deviceColour.load(), 3);
    EXPECT_EQ(b.manager().getParameterRaw(HoldButton), 1);
    // The host's row comes back as 3 while the engine's position, checked next, stays negative:
    // the restored position is remembered but not played.
    EXPECT_EQ(b.manager().getParameterRaw(XpadPosition), 3);
    EXPECT_EQ(b.manager().getParameterRaw(XpadDspPosition), -4);   // untouched
}

// A change queued before a restore, on any thread, must not land after it: restore a state,
// run two seconds of audio and the message loop with no automation, save again, and the
// restored chunk comes back unchanged.
TEST(StateChunk, AChangeQueuedBeforeARestoreDoesNotLandAfterIt)
{
    struct Case
    {
        const char* what;
        int row;
        // Takes the manager as an argument because a new instance is made for every case.
        std::function<void(ParameterManager&)> queue;   // runs on another thread
    };
    const Case cases[] = {
        { "the host's position following the engine's", XpadPosition,
          [](ParameterManager& m) { m.setParameterNotifyingHost(XpadDspPosition, 1.0f); } },
        { "a rule's deferred change", HoldButton, [](ParameterManager& m) { m.postToSelf(HoldButton, 1); } },
        { "a value from the unit", HoldButton, [](ParameterManager& m) { m.postFromUnit(HoldButton, 1); } },
    };
    for (const auto& c : cases)
    {
        ShellFixture f;
        const auto saved = saveState(*f.processor);
        // The queued change would set the row to 1, so the saved value has to be 0 for a late
        // landing to be visible.
        ASSERT_FLOAT_EQ(getF32(saved, rowOffset(c.row)), 0.0f) << c.what;

        // Joining at once makes the order certain: the change is queued before the restore starts.
        // Neither an audio block nor the message loop runs in between on this thread, so nothing
        // here delivers it early.
        std::thread([&] { c.queue(f.manager()); }).join();
        std::thread([&] { restoreState(*f.processor, saved); }).join();   // the host's thread
        // 20 rounds of 100 ms make the two seconds; 75 blocks in 4800 samples are 64 samples a
        // block. Audio and messages alternate so that a change waiting on either side gets its
        // chance to land.
        for (int chunk = 0; chunk < 20; ++chunk)
        {
            for (int block = 0; block < 75; ++block)   // 100 ms at 48 kHz
                f.runBlock();
            pumpMessages(10);
        }

        EXPECT_EQ(saveState(*f.processor), saved) << c.what;
        EXPECT_EQ(f.manager().getParameterRaw(c.row), 0) << c.what;
    }

    // A change queued after the restore still lands.
    ShellFixture f;
    // The counter-check: without it, a restore that left the queues dead for good would pass the
    // cases above.
    const auto saved = saveState(*f.processor);
    restoreState(*f.processor, saved);
    // The change is posted from another thread again, so the message loop has to run before the
    // value can be checked.
    std::thread([&] { f.manager().postToSelf(HoldButton, 1); }).join();
    pumpMessages(50);
    EXPECT_EQ(f.manager().getParameterRaw(HoldButton), 1);
}

// Whatever the instance was doing (a held roll, a finger on the strip, the lever out over
// latched effects, an overdub with Mute held, BankShift held), a state restored on the host's
// thread while the audio thread runs is the state two seconds later, byte for byte, with the
// X-PAD at rest.
TEST(StateChunk, ARestoreIsFinalWhateverWasPressedHeldOrPulledBeforeIt)
{
    // The state: an Isolate FX, ROLL and BankShift on, bank 2 and the Snare lit.
    auto saved = fromHex(kGoldenDefaultChunk);
    for (int row : { IsolatorButton, RollButton, BankShiftButton, BankLed2Button, SnareButton })
        putF32(saved, rowOffset(row), 1.0f);

    struct Case
    {
        const char* what;
        // The order matters: a case such as the lever one switches an effect on, pulls the lever
        // and then switches that effect off under it.
        std::vector<std::pair<int, float>> before;   // host automation, a few blocks apart
    };
    const Case cases[] = {
        { "a roll held at position 2",
          { { RollButton, 1.0f }, { HoldButton, 1.0f }, { XpadTouch, 1.0f }, { XpadPosition, 0.6f }, { XpadTouch, 0.0f } } },
        { "a finger on the strip at position 4 with Kick",
          { { KickButton, 1.0f }, { XpadTouch, 1.0f }, { XpadPosition, 1.0f } } },
        { "the lever out over a Scene FX and an Isolate FX switched off under it",
          { { HpfEchoButton, 1.0f }, { IsolatorButton, 1.0f }, { ReleaseLever, 2.0f / 3.0f }, { IsolatorButton, 0.0f },
            { CutAddButton, 1.0f } } },
        { "an overdub with Kick recorded, Mute held and the finger on the strip",
          { { OverDubButton, 1.0f }, { KickButton, 1.0f }, { XpadTouch, 1.0f }, { XpadPosition, 0.4f },
            { MuteButton, 1.0f } } },
        { "BankShift held over the bank the state lights", { { BankLed2Button, 1.0f }, { BankShiftButton, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShellFixture f;
        f.setTransport(true);
        for (const auto& [row, value] : c.before)
        {
            f.automate(row, value);
            // Lets the audio side take this step before the next one arrives; the message loop
            // then gets a turn for whatever the step deferred.
            for (int i = 0; i < 20; ++i)
                f.runBlock();
            pumpMessages(1);
        }

        // The audio thread runs before, during and after the restore on the host's thread.
        std::atomic<int> blocks { 0 };
        std::atomic<bool> restored { false }, stop { false };
        // While this thread lives, no other code here may call runBlock on the fixture; the
        // two-second run further down waits until it is joined.
        std::thread audio([&] {
            while (! stop.load())
            {
                f.runBlock();
                blocks.fetch_add(1);
            }
        });
        std::thread host([&] {
            // Ten finished blocks prove that the audio thread is up, so the restore meets running
            // audio and not a thread still starting.
            while (blocks.load() < 10)
                std::this_thread::yield();
            restoreState(*f.processor, saved);
            restored.store(true);
        });
        // Waits by pumping messages instead of joining straight away, so work handed to the
        // message loop during the restore can run while it is in progress.
        ASSERT_TRUE(pumpUntil([&] { return restored.load(); }, 10000));
        host.join();
        const int atRestore = blocks.load();
        // The result is kept and asserted after the audio thread is joined. A failing ASSERT
        // returns from the test, and destroying a std::thread that is still joinable ends the
        // program.
        const bool ranAfter = pumpUntil([&] { return blocks.load() > atRestore + 10; }, 10000);
        stop.store(true);
        audio.join();
        ASSERT_TRUE(ranAfter);

        for (int chunk = 0; chunk < 20; ++chunk)
        {
            for (int block = 0; block < 75; ++block)   // 100 ms at 48 kHz
                f.runBlock();
            pumpMessages(5);
        }
        const auto after = saveState(*f.processor);
        EXPECT_EQ(after, saved);
        // The comparison above already covers these bytes; going row by row names the row that
        // differs.
        for (int row = 0; row < kNumHostRows; ++row)
        {
            EXPECT_EQ(getF32(after, rowOffset(row)), getF32(saved, rowOffset(row))) << "row " << row;
        }
        // These rows are 0 in the saved state. Their raw values are read because the chunk writes
        // momentary rows such as Mute as off, and would hide one still held.
        for (int row : { HoldButton, XpadPosition, XpadTouch, OverDubButton, MuteButton, ReleaseLever })
        {
            EXPECT_EQ(f.manager().getParameterRaw(row), 0) << "row " << row;
        }
        EXPECT_LT(f.manager().getParameterRaw(XpadDspPosition), 0);   // no position
        EXPECT_EQ(f.processor->getRollIndex(), 1);
    }
}

TEST(StateChunk, APadPressNotYetTakenByTheAudioThreadDoesNotReachTheFrameAfterARestore)
{
    // The case without a restore is the control: it shows that a press does reach the frame, so
    // the zeros expected after a restore mean something.
    struct Case { const char* what; int row; bool restore; };
    const Case cases[] = {
        { "Kick pressed, no restore", KickButton, false },
        { "Kick pressed, then a restore", KickButton, true },
        { "Hihat pressed, then a restore", HihatButton, true },
        { "ROLL pressed, then a restore", RollButton, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        xpadtest::XpadFixture f;
        // Taken before the press, so the state that is restored has no pad down.
        const auto saved = saveState(*f.processor);
        f.press(c.row);
        if (c.restore)
            restoreState(*f.processor, saved);
        // padEdge counts from the ROLL button, so ROLL is entry 0. No block runs between the press
        // and this frame, so the edge can be missing only because the restore dropped it.
        EXPECT_EQ(f.frame().padEdge[c.row - RollButton] != 0, ! c.restore);
    }
}

TEST(StateChunk, MomentaryRowsAreSavedOffWhateverTheirState)
{
    ParameterManager m;
    // Without interlocks, so that every momentary row really is on when the state is saved.
    m.setPanelRules(std::make_unique<IndependentControls>(m));
    // Hold first: it cannot be switched on during overdub.
    for (int row : { HoldButton, TapButton, NudgePlusButton, NudgeMinusButton, OverDubButton, DeleteButton,
                     MuteButton, XpadTouch })
        m.setParameter(row, 1.0f, false);
    m.setParameter(ReleaseLever, 1.0f, false);
    m.setParameter(XpadPosition, 0.6f, false);
    m.setParameter(KickButton, 1.0f, false);   // pressed, but not the lit sound
    ASSERT_EQ(m.getParameterRaw(XpadPosition), 3);
    juce::MemoryBlock block;
    m.getAllParameterState(block);
    // Copied into a vector so that getF32 and rowOffset work on it; the block has the same layout
    // as a host chunk, total length included.
    std::vector<uint8_t> bytes((const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize());
    for (int row : { TapButton, NudgePlusButton, NudgeMinusButton, OverDubButton, XpadTouch, ReleaseLever,
                     DeleteButton, MuteButton, KickButton })
        EXPECT_EQ(getF32(bytes, rowOffset(row)), 0.0f) << row;
    // Hold and the position latch: they are saved as they are.
    EXPECT_EQ(getF32(bytes, rowOffset(HoldButton)), 1.0f);
    EXPECT_FLOAT_EQ(getF32(bytes, rowOffset(XpadPosition)), 0.6f);
}

TEST(StateChunk, TheLitSoundIsRestoredAsShownWithoutPressingIt)
{
    auto chunk = fromHex(kGoldenDefaultChunk);
    putF32(chunk, rowOffset(ClapButton), 1.0f);
    ShellFixture f;
    RecordingPanel panel;
    RecordingHost host;
    f.manager().addListener(&panel);
    f.processor->addListener(&host);
    restoreState(*f.processor, chunk);
    // The two values part here: the element shows 1 while the raw value stays 0, since a raw 1
    // would be a press.
    EXPECT_EQ(f.manager().getElementsDisplayParameter(ClapButton), 1);
    EXPECT_EQ(f.manager().getParameterRaw(ClapButton), 0);
    // The host is told nothing about the pad, while the panel gets exactly one call, with value 1,
    // to light it.
    EXPECT_EQ(host.valuesOf(ClapButton).size(), 0u);
    EXPECT_EQ(panel.callsFor("value", ClapButton).size(), 1u);
    EXPECT_EQ(panel.callsFor("value", ClapButton)[0].b, 1);
    // Both recorders are declared after the fixture and so destroyed before it; they have to be
    // taken off first, or it would keep pointers to dead objects.
    f.processor->removeListener(&host);
    f.manager().removeListener(&panel);
}

TEST(StateChunk, BankLedsAreRestoredAfterTheCustomizeFileAndReportedToTheHost)
{
    auto chunk = fromHex(kGoldenDefaultChunk);
    putF32(chunk, rowOffset(BankLed2Button), 1.0f);
    ShellFixture f;
    std::vector<std::string> order;
    // The manager owns the source once it is handed over; the plain pointer is kept to set the log
    // and is good as long as the manager keeps the source.
    auto* customize = new AcceptingCustomize();
    customize->log = &order;
    f.manager().setCustomizeSource(std::unique_ptr<CustomizeSource>(customize));

    struct OrderHost : RecordingHost
    {
        std::vector<std::string>* log = nullptr;
        void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float v) override
        {
            // The base class still records the call; the override adds the bank's entry to the log
            // shared with the customize source.
            RecordingHost::audioProcessorParameterChanged(p, index, v);
            if (index == BankLed2Button)
                log->push_back("bank2");
        }
    } host;
    host.log = &order;
    f.processor->addListener(&host);
    restoreState(*f.processor, chunk);
    EXPECT_EQ(f.manager().getParameterRaw(BankLed2Button), 1);
    // Comparing the whole list checks the count as well as the order: one file read, then one
    // report of the bank.
    EXPECT_EQ(order, (std::vector<std::string> { "customize", "bank2" }));
    f.processor->removeListener(&host);
}

TEST(StateChunk, CustomizeStringsRoundTripAsUtf8)
{
    ShellFixture a;
    auto* customize = new AcceptingCustomize();
    a.manager().setCustomizeSource(std::unique_ptr<CustomizeSource>(customize));
    // The characters outside ASCII make bytes and characters differ: this path has 18 characters
    // but 21 bytes, so a length counted in characters would cut it short.
    customize->path = juce::String::fromUTF8("/home/d\xc3\xbc/set \xe2\x99\xaa.qcf");
    customize->folder = juce::String::fromUTF8("/home/d\xc3\xbc/set \xe2\x99\xaa/");
    customize->text = "<?xml version=\"1.0\"?>\n<TVQ-7700 version=\"1.0\"></TVQ-7700>";
    const auto saved = saveState(*a.processor);
    const size_t l1 = customize->path.getNumBytesAsUTF8(), l2 = customize->folder.getNumBytesAsUTF8(),
                 l3 = customize->text.getNumBytesAsUTF8();
    // The strings add just their bytes to the 257 of an empty set: no terminators and no padding.
    EXPECT_EQ(saved.size(), 257 + l1 + l2 + l3);

    ShellFixture b;
    RecordingPanel panel;
    b.manager().addListener(&panel);
    auto* restored = new AcceptingCustomize();
    b.manager().setCustomizeSource(std::unique_ptr<CustomizeSource>(restored));
    restoreState(*b.processor, saved);
    EXPECT_EQ(restored->path, customize->path);
    EXPECT_EQ(restored->folder, customize->folder);
    EXPECT_EQ(restored->text, customize->text);
    EXPECT_EQ(b.manager().GetCustomizeDataLoadedFlag(), 1);
    // The test source gives 2 here only when it holds a text, so the manager must have asked it
    // again after the restore.
    EXPECT_EQ(b.manager().getCustomizeData(0), 2);   // the values now in force
    EXPECT_EQ(panel.callsFor("customize", 0).size(), 1u);
    EXPECT_EQ(saveState(*b.processor), saved);
    b.manager().removeListener(&panel);
}

TEST(StateChunk, ExtraValuesAndLongerSettingsOfALaterFormatAreSkipped)
{
    auto chunk = fromHex(kGoldenDefaultChunk);
    putF32(chunk, rowOffset(OutputVolume), 1.0f);
    // "para" of 212: a 53rd value, logged and skipped.
    chunk.insert(chunk.begin() + (long) kSettAt, { 0x00, 0x00, 0x40, 0x40 });   // 3.0
    // 53 values of 4 bytes. The size must cover the inserted value, or the reader would look for
    // "sett" four bytes too early.
    putU32(chunk, 8, 212);
    // "sett" of 12: three further bytes skipped.
    const size_t sett = kSettAt + 4;
    // 12 is the 9 known bytes plus 3 new ones. They go in behind the known fields, at sett + 17,
    // and just before "cstm", so the reader has to step by the stored size to find the next tag.
    putU32(chunk, sett + 4, 12);
    chunk.insert(chunk.begin() + (long) (sett + 8 + 9), { 0xAA, 0xBB, 0xCC });
    putU32(chunk, sett + 8 + 1, 2);   // skin White
    fixLength(chunk);

    ShellFixture f;
    restoreState(*f.processor, chunk);
    EXPECT_EQ(f.manager().getParameterRaw(OutputVolume), 255);
    EXPECT_EQ(f.manager().skinSetting.load(), 2);
    // The extra row value is logged as text, 3.0 as "3", while the extra settings bytes leave no
    // entry. A single entry also shows that "cstm" was found after both insertions.
    EXPECT_EQ(f.manager().getLastStateLog(), juce::StringArray("3"));
}

TEST(StateChunk, BadChunksStopAtTheirFaultAndLeaveWhatWasApplied)
{
    const auto golden = fromHex(kGoldenDefaultChunk);
    // The good chunk the bad ones are made from: OutputVolume 1.0, BankLed1 on, skin Platinum.
    auto good = golden;
    // One witness for each stage: OutputVolume for "para", the skin for "sett", and BankLed1 for
    // the step after "cstm". Their values differ from what moveAwayFromDefaults sets, so applied
    // and untouched can be told apart.
    putF32(good, rowOffset(OutputVolume), 1.0f);
    putF32(good, rowOffset(BankLed1Button), 1.0f);
    putU32(good, kSettAt + 8 + 1, 3);

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* log;
        // The stages are applied in this order, up to the fault. The bank row lies in "para" but
        // waits for the customize section, so banksApplied is false in every case here.
        bool paraApplied, settApplied, banksApplied;
    };
    // Adding 16 or more to this wraps past zero in 32 bits, so a bounds check built on such a sum
    // would let it through.
    const uint32_t huge = 0xFFFFFFF0u;
    // The near misses are off by one: a "para" size of 246 with 245 bytes left, or a path of 9
    // with 8 left in its section. Cases that resize the chunk also correct the total length, so
    // the fault is met in the section they name.
    const std::vector<Case> cases = {
        { "length one short", [](auto& b) { putU32(b, 0, (uint32_t) b.size() - 5); }, "Data Size Error.", false, false, false },
        { "length one long", [](auto& b) { putU32(b, 0, (uint32_t) b.size() - 3); }, "Data Size Error.", false, false, false },
        { "length huge", [&](auto& b) { putU32(b, 0, huge); }, "Data Size Error.", false, false, false },
        { "only the length", [](auto& b) { b.resize(4); fixLength(b); }, "Parameter Chunk Error.", false, false, false },
        { "wrong para tag", [](auto& b) { b[4] = 'P'; }, "Parameter Chunk Error.", false, false, false },
        { "para length past the end", [&](auto& b) { putU32(b, 8, huge); }, "Parameter Chunk Error.", false, false, false },
        { "para length one past the end", [](auto& b) { putU32(b, 8, (uint32_t) b.size() - 12 + 1); },
          "Parameter Chunk Error.", false, false, false },
        { "wrong sett tag", [](auto& b) { b[kSettAt] = 'x'; }, "Setting Chunk Error.", true, false, false },
        { "sett shorter than its fields", [](auto& b) { putU32(b, kSettAt + 4, 5); }, "Setting Chunk Error.", true, false, false },
        { "sett length past the end", [&](auto& b) { putU32(b, kSettAt + 4, huge); }, "Setting Chunk Error.", true, false, false },
        { "chunk ends after para", [](auto& b) { b.resize(kSettAt); fixLength(b); }, "Setting Chunk Error.", true, false, false },
        { "wrong cstm tag", [](auto& b) { b[kCstmAt + 3] = 'M'; }, "Custamize Chunk Error.", true, true, false },
        { "cstm length past the end", [&](auto& b) { putU32(b, kCstmAt + 4, huge); }, "Custamize Chunk Error.", true, true, false },
        { "path length negative", [](auto& b) { putU32(b, kCstmAt + 8, 0xFFFFFFFFu); }, "Custamize Chunk Error.", true, true, false },
        { "path length past the section", [](auto& b) { putU32(b, kCstmAt + 8, 9); }, "Custamize Chunk Error.", true, true, false },
        { "folder length huge", [&](auto& b) { putU32(b, kCstmAt + 12, huge); }, "Custamize Chunk Error.", true, true, false },
        { "text length lying", [](auto& b) { putU32(b, kCstmAt + 16, 1); }, "Custamize Chunk Error.", true, true, false },
        { "cstm cut short", [](auto& b) { b.resize(b.size() - 2); putU32(b, kCstmAt + 4, 10); fixLength(b); },
          "Custamize Chunk Error.", true, true, false },
        { "path not UTF-8", [](auto& b) {
              // 14 is the 12 bytes of the three lengths plus 2 of path. C3 opens a two-byte
              // character, but 28 is no continuation byte, so the sizes are right and just the
              // encoding is wrong.
              putU32(b, kCstmAt + 4, 14);
              putU32(b, kCstmAt + 8, 2);
              b.insert(b.begin() + (long) kCstmAt + 12, { 0xC3, 0x28 });
              fixLength(b);
          }, "Custamize Chunk Error.", true, true, false },
        { "text ends inside a character", [](auto& b) {
              putU32(b, kCstmAt + 4, 13);
              putU32(b, kCstmAt + 16, 1);
              // F0 opens a four-byte character and nothing follows it. The text is the last thing
              // in the chunk, so appending puts the byte in its place.
              b.push_back(0xF0);
              fixLength(b);
          }, "Custamize Chunk Error.", true, true, false },
    };

    for (const auto& c : cases)
    {
        auto bad = good;
        c.spoil(bad);
        ShellFixture f;
        moveAwayFromDefaults(f);
        // Read after the move and before the restore, because a refused section has to leave these
        // values and not the defaults.
        const int outputBefore = f.manager().getParameterRaw(OutputVolume);
        const int skinBefore = f.manager().skinSetting.load();
        const int bank1Before = f.manager().getParameterRaw(BankLed1Button);

        restoreState(*f.processor, bad);

        // Exactly one entry is expected: reading stops at the first fault. The texts are compared
        // letter for letter, spelling included.
        EXPECT_EQ(f.manager().getLastStateLog(), juce::StringArray(c.log)) << c.name;
        EXPECT_EQ(f.manager().getParameterRaw(OutputVolume), c.paraApplied ? 255 : outputBefore) << c.name;
        EXPECT_EQ(f.manager().skinSetting.load(), c.settApplied ? 3 : skinBefore) << c.name;
        EXPECT_EQ(f.manager().getParameterRaw(BankLed1Button), c.banksApplied ? 1 : bank1Before) << c.name;
        // Whatever was read, the instance still saves a well-formed chunk.
        const auto after = saveState(*f.processor);
        // 257 bytes also means that the three customize strings are still empty.
        EXPECT_EQ(after.size(), 257u) << c.name;
    }
}

TEST(StateChunk, EveryTruncationIsRejectedWithoutTouchingTheInstance)
{
    const auto golden = fromHex(kGoldenDefaultChunk);
    // One instance takes all 256 cuts in turn, so a change made by any of them would still show in
    // the comparison at the end.
    ShellFixture f;
    moveAwayFromDefaults(f);
    const auto before = saveState(*f.processor);
    // Starts at 1 because an empty chunk is handled differently and has its own test. From 4 bytes
    // on, the length field still says 253 while at most 252 bytes follow.
    for (size_t n = 1; n < golden.size(); ++n)
    {
        std::vector<uint8_t> cut(golden.begin(), golden.begin() + (long) n);
        restoreState(*f.processor, cut);
        ASSERT_EQ(f.manager().getLastStateLog(), juce::StringArray("Data Size Error.")) << n;
    }
    EXPECT_EQ(saveState(*f.processor), before);
}

TEST(StateChunk, StoredValuesAreClampedIntoTheirRowsAndNaNTakesTheDefault)
{
    auto chunk = fromHex(kGoldenDefaultChunk);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int row; float stored; int raw; };
    // Fractions are cut, not rounded: 0.5 * 255 = 127.5 gives 127. Values out of range, the
    // infinities included, end at the nearer limit.
    const Case cases[] = {
        { IsoLowVolume, nan, 128 },   // NaN: the row's default, not 0
        { QuantizeButton, nan, 1 },
        { OutputVolume, 2.0f, 255 },
        { SceneVolume, -1.0f, 0 },
        { Sub2Volume, inf, 255 },
        { Sub1Volume, -inf, 0 },
        { EchoSwitch, 1.0e9f, 1 },
        { PitchVolume, 0.5f, 127 },
    };
    for (const auto& c : cases)
        putF32(chunk, rowOffset(c.row), c.stored);

    ShellFixture f;
    // Both rows are moved to 0 first, so 128 and 1 afterwards can come neither from the old value
    // nor from reading NaN as 0.
    f.automate(IsoLowVolume, 0.0f);
    f.automate(QuantizeButton, 0.0f);
    restoreState(*f.processor, chunk);
    for (const auto& c : cases)
        EXPECT_EQ(f.manager().getParameterRaw(c.row), c.raw) << c.row;
}

TEST(StateChunk, AnEmptyChunkChangesNoRowButDropsTheLink)
{
    ShellFixture f;
    RecordingPanel panel;
    f.manager().addListener(&panel);
    moveAwayFromDefaults(f);
    const auto before = saveState(*f.processor);
    f.manager().linkStatus = 2;
    // Drops the calls caused by the setup, so the count below belongs to the restore alone.
    panel.clear();
    // Called directly so that the processor really gets a null pointer and size 0.
    f.processor->setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(*f.processor), before);
    EXPECT_EQ(f.manager().linkStatus.load(), 0);
    EXPECT_EQ(panel.callsFor("linkOff", 0).size(), 1u);
    f.manager().removeListener(&panel);
}

// Whatever skin setting and body colour a project holds are kept and saved back as they
// came; the panel is told the skin it is to show, Black for a number without a skin.
TEST(StateChunk, ARestoreKeepsTheSkinSettingsAsTheyCameAndTellsThePanelItsSkin)
{
    // told is the skin the panel should hear: a setting of 1 to 3 as it is, 0 replaced by the
    // colour if that is 1 to 3, and 1 for the rest. The lowest int32 is written as a subtraction
    // because 2147483648 does not fit an int.
    struct Case { int32_t skin, colour, told; };
    const Case cases[] = {
        { 0, 2, 2 },           // Auto shows the body colour
        { 3, 1, 3 },
        { 7, 2, 1 },           // beyond Platinum: Black
        { -1, 3, 1 },
        { 4, 1, 1 },
        { 99, -7, 1 },
        { 0, 0, 1 },           // Auto with a colour of no skin: Black
        { 0, 9, 1 },
        { 0, -2147483647 - 1, 1 },
        { 2147483647, 3, 1 },
    };
    for (const auto& c : cases)
    {
        auto chunk = fromHex(kGoldenDefaultChunk);
        // The fields start behind the tag, the size and the one-byte flag: skin at 229, colour at
        // 233. The cast keeps the bits, so -1 is stored as FF FF FF FF.
        putU32(chunk, kSettAt + 8 + 1, (uint32_t) c.skin);
        putU32(chunk, kSettAt + 8 + 5, (uint32_t) c.colour);
        ShellFixture f;
        RecordingPanel panel;
        f.manager().addListener(&panel);
        restoreState(*f.processor, chunk);
        EXPECT_TRUE(f.manager().getLastStateLog().isEmpty()) << c.skin;
        EXPECT_EQ(f.manager().skinSetting.load(), c.skin);
        EXPECT_EQ(f.manager().deviceColour.load(), c.colour) << c.skin;
        EXPECT_EQ(saveState(*f.processor), chunk) << "saved back as restored: " << c.skin << " " << c.colour;
        const auto status = panel.callsFor("midiStatus", 0);
        // Must stop the test when the count is wrong, as the next line reads the first entry. The
        // skin travels in the b value of this call.
        ASSERT_EQ(status.size(), 1u) << c.skin;
        EXPECT_EQ(status[0].b, c.told) << c.skin << " " << c.colour;
        f.manager().removeListener(&panel);
    }
}
