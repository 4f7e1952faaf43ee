#pragma once
// Fixtures for the processor shell and parameter tests: a message pump, a panel that
// records what the manager tells it, a host that records what the processor tells it,
// and a play head that makes the processor see a playing or stopped transport.
#include <JuceHeader.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/PluginProcessor.h"

#include "tests/MessageQueueAccess.h"

namespace shelltest
{
// Runs the message loop for the given time (timers, async updates, queued notifications).
inline void pumpMessages(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Runs the message loop until the condition holds (or the time is up).
template <typename Condition>
bool pumpUntil(Condition&& condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

struct PanelCall
{
    PanelCall(std::string w, int x, int y, std::thread::id t = {}) : what(std::move(w)), a(x), b(y), thread(t) {}
    std::string what;
    int a = 0, b = 0;
    std::thread::id thread;
    bool operator==(const PanelCall& o) const { return what == o.what && a == o.a && b == o.b; }
};

// A panel: records every listener call with the thread it arrived on.
class RecordingPanel : public ParameterManagerListener
{
public:
    std::vector<PanelCall> calls;

    void clear() { calls.clear(); }
    std::vector<PanelCall> callsFor(const std::string& what, int a) const
    {
        std::vector<PanelCall> out;
        for (const auto& c : calls)
            if (c.what == what && c.a == a)
                out.push_back(c);
        return out;
    }

    void setValueRequest(ParameterManager*, int row, int value) override { add("value", row, value); }
    void setBlinkRequest(ParameterManager*, int row, bool on) override { add("blink", row, on); }
    void setStringRequest(ParameterManager*, int row, const juce::String&) override { add("string", row, 0); }
    void setParameterStringRequest(ParameterManager*, int row, const juce::String&) override { add("paramString", row, 0); }
    void setDisplayValueRequest(ParameterManager*, int d, int value) override { add("display", d, value); }
    void setDisplayBlinkRequest(ParameterManager*, int d, bool on) override { add("displayBlink", d, on); }
    void NotifyMidiStatusChanged(ParameterManager*, bool connected, int colour) override { add("midiStatus", connected, colour); }
    void showOverDubAnimationRequest(ParameterManager*, unsigned short pads, int kind) override { add("overDub", pads, kind); }
    void showLoopAnimationRequest(ParameterManager*, unsigned short slots, int kind) override { add("loop", slots, kind); }
    void showBankShiftDisplayAnimationRequest(ParameterManager*, int row, int value) override { add("bankShift", row, value); }
    void setValueRequestIntoReleaseFX(ParameterManager*, int row, int value) override { add("valueRel", row, value); }
    void setBlinkRequestIntoReleaseFX(ParameterManager*, int row, bool on) override { add("blinkRel", row, on); }
    void updateGUIForLoadedCustomizeDataIntoReleaseFX(ParameterManager*, int a, int b) override { add("customize", a, b); }
    void sendShowGfxRequest(ParameterManager*, int id, bool show) override { add("gfx", id, show); }
    void NotifyLinkOff(ParameterManager*) override { add("linkOff", 0, 0); }

private:
    void add(const char* what, int a, int b) { calls.push_back({ what, a, b, std::this_thread::get_id() }); }
};

struct HostEvent
{
    enum Kind { begin, changed, end } kind;
    int index;
    float value;
};

// A host: records gestures and value reports in the order they arrive.
class RecordingHost : public juce::AudioProcessorListener
{
public:
    std::vector<HostEvent> events;

    int count(HostEvent::Kind k, int index) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.kind == k && e.index == index) ? 1 : 0;
        return n;
    }
    std::vector<HostEvent> valuesOf(int index) const
    {
        std::vector<HostEvent> out;
        for (const auto& e : events)
            if (e.kind == HostEvent::changed && e.index == index)
                out.push_back(e);
        return out;
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        events.push_back({ HostEvent::changed, index, v });
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({ HostEvent::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({ HostEvent::end, index, 0.0f });
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

class TransportPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(0.0);
        info.setIsPlaying(playing);
        return info;
    }
};

// A processor prepared at 48 kHz, with a host transport the tests can start and stop.
struct ShellFixture
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> processor = std::make_unique<Tvq7700pluginAudioProcessor>();
    TransportPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    ShellFixture()
    {
        processor->setPlayHead(&playHead);
        processor->prepareToPlay(48000.0, 64);
    }
    ~ShellFixture()
    {
        processor->setPlayHead(nullptr);
        processor->releaseResources();
    }

    ParameterManager& manager() { return processor->getParameterManager(); }

    // One audio block: the processor takes the transport state from the play head.
    void runBlock()
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
    }
    void setTransport(bool playing)
    {
        playHead.playing = playing;
        runBlock();
    }
    // The host's automation road (what VST3 and LV2 call on the audio thread).
    void automate(int row, float value) { processor->getHostParameter(row)->setValue(value); }
};

// Panel rules without interlocks that record the display hooks and, when asked, name a
// lit sibling for the toggle path.
class RecordingRules : public IndependentControls
{
public:
    using IndependentControls::IndependentControls;
    struct Display { int display; float value; };
    std::vector<Display> displays;
    int siblingOf = -1, sibling = -1;

    bool isNecessaryToExclusiveOff(int row, int& other) override
    {
        if (row != siblingOf)
            return false;
        other = sibling;
        return true;
    }
    void setDisplayParameter(int display, float value) override { displays.push_back({ display, value }); }
};

// A unit that is always linked: records what would be sent to it.
class RecordingLink : public NoUnit
{
public:
    struct Sent { int row; float value; std::thread::id thread; };
    std::vector<Sent> sent;
    std::vector<std::pair<int, int>> additional;   // index, value
    bool sending = true;
    bool isSending() const override { return sending; }
    void sendMidiRequestToHardware(int row, float v) override { sent.push_back({ row, v, std::this_thread::get_id() }); }
    void sendAdditionalMidiRequest(int index, int value) override { additional.push_back({ index, value }); }
    bool IsConnect() const override { return true; }
};

inline std::vector<uint8_t> fromHex(const char* hex)
{
    std::vector<uint8_t> out;
    int nibble = -1;
    for (const char* p = hex; *p != 0; ++p)
    {
        int v = -1;
        if (*p >= '0' && *p <= '9') v = *p - '0';
        else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
        if (v < 0)
            continue;
        if (nibble < 0)
            nibble = v;
        else
        {
            out.push_back((uint8_t) (nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline std::vector<uint8_t> saveState(Tvq7700pluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const auto* d = static_cast<const uint8_t*>(block.getData());
    return { d, d + block.getSize() };
}

inline void restoreState(Tvq7700pluginAudioProcessor& p, const std::vector<uint8_t>& bytes)
{
    p.setStateInformation(bytes.data(), (int) bytes.size());
}
} // namespace shelltest
