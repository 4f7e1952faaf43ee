// Helper of the Standalone-under-JACK test: a JACK client pair that sends clicks into the
// app's two inputs and records its two outputs, and measures how late each click comes
// back out.
//
// The sender plays a click every `kSpacing` frames, on the left and the right input in
// turn, and the same click on a reference port wired straight to the receiver. Sender ->
// app -> receiver is one chain in JACK's graph, so all three run in the same cycle and
// JACK adds no buffering on the way: the reference click must come back 0 frames late,
// and the app's click exactly the app's own latency later. Both clients index what they
// play and hear by JACK's frame time of the cycle, which is the same for every client in
// a cycle.
//
// usage: tvq_jack_probe <latency> <clicks> <app in L> <app in R> <app out L> <app out R>
// Waits (bounded) for the first click that comes back out of the app, then checks
// <clicks> more: each must come back on its own channel only, <latency> frames late and
// not a frame earlier. Exit 0 when every one does.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int64_t kSpacing = 4801;          // frames between clicks: every offset in a block
constexpr float kClick = 0.5f;
constexpr float kSilence = 1.0e-4f;         // anything quieter is no sound
constexpr int64_t kCapacity = 48000 * 60;   // a minute of frames at 48 kHz
constexpr double kFirstClickSeconds = 20.0; // the app must play within this time

enum Channel { kLeft, kRight, kReference, kChannels };
const char* const kNames[kChannels] = { "left", "right", "reference" };

struct Probe
{
    jack_client_t* sender = nullptr;
    jack_client_t* receiver = nullptr;
    jack_port_t* out[kChannels] {};
    jack_port_t* in[kChannels] {};
    // Set once every connection is made; the sender's next cycle sets `start`, the frame
    // time of the first click.
    std::atomic<bool> connected { false };
    std::atomic<int64_t> start { -1 };
    // Frames recorded, counted from `start`; the samples before it are complete.
    std::atomic<int64_t> recorded { 0 };
    std::atomic<int> gaps { 0 };
    std::atomic<int> xruns { 0 };
    int64_t lastCycleEnd = -1;
    std::vector<float> heard[kChannels];
};

bool isClick(int64_t frame, int channel)
{
    if (frame < 0 || frame % kSpacing != 0)
        return false;
    return channel == kReference || channel == (frame / kSpacing) % 2;
}

int sendCycle(jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*>(arg);
    const auto now = (int64_t) jack_last_frame_time(probe.sender);
    auto start = probe.start.load(std::memory_order_relaxed);
    if (start < 0 && probe.connected.load(std::memory_order_acquire))
    {
        start = now + frames; // the first click falls at the start of the next cycle
        probe.start.store(start, std::memory_order_relaxed);
    }
    for (int c = 0; c < kChannels; ++c)
    {
        auto* buffer = static_cast<float*>(jack_port_get_buffer(probe.out[c], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            buffer[i] = start >= 0 && isClick(now + i - start, c) ? kClick : 0.0f;
    }
    return 0;
}

int receiveCycle(jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*>(arg);
    const auto now = (int64_t) jack_last_frame_time(probe.receiver);
    if (probe.lastCycleEnd >= 0 && now != probe.lastCycleEnd)
        probe.gaps.fetch_add(1, std::memory_order_relaxed);
    probe.lastCycleEnd = now + frames;
    const auto start = probe.start.load(std::memory_order_relaxed);
    if (start < 0)
        return 0;
    const float* buffers[kChannels];
    for (int c = 0; c < kChannels; ++c)
        buffers[c] = static_cast<const float*>(jack_port_get_buffer(probe.in[c], frames));
    int64_t end = probe.recorded.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const auto at = now + i - start;
        if (at < 0 || at >= kCapacity)
            continue;
        for (int c = 0; c < kChannels; ++c)
            probe.heard[c][(size_t) at] = buffers[c][i];
        end = at + 1;
    }
    probe.recorded.store(end, std::memory_order_release);
    return 0;
}

int countXrun(void* arg)
{
    static_cast<Probe*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

jack_client_t* openClient(const std::string& name)
{
    jack_status_t status {};
    auto* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        std::fprintf(stderr, "jack probe: cannot open the JACK client %s (status 0x%x)\n", name.c_str(), (unsigned) status);
    return client;
}

bool connect(jack_client_t* client, const char* from, const char* to)
{
    const int error = jack_connect(client, from, to);
    if (error != 0)
        std::fprintf(stderr, "jack probe: cannot connect %s to %s (error %d)\n", from, to, error);
    return error == 0;
}

// The first frame at or after `from` (up to `to`) where the channel is not silent, or -1.
int64_t firstSound(const std::vector<float>& samples, int64_t from, int64_t to)
{
    for (auto i = from; i < to; ++i)
        if (std::fabs(samples[(size_t) i]) > kSilence)
            return i;
    return -1;
}

// What came back of the click at `frame`: "" when it is right, or what is wrong.
std::string judgeClick(const Probe& probe, int64_t frame, int64_t latency)
{
    const int clicked = (int) ((frame / kSpacing) % 2);
    const auto end = frame + kSpacing;
    std::string wrong;
    char text[200];
    const auto reference = firstSound(probe.heard[kReference], frame, end);
    if (reference != frame || probe.heard[kReference][(size_t) frame] != kClick
        || firstSound(probe.heard[kReference], frame + 1, end) >= 0)
    {
        std::snprintf(text, sizeof text, " the reference click came back %lld frames late, not at once;",
                      (long long) (reference - frame));
        wrong += text;
    }
    const auto back = firstSound(probe.heard[clicked], frame, end);
    if (back - frame != latency)
    {
        std::snprintf(text, sizeof text, " the %s click came back %lld frames late, not %lld;", kNames[clicked],
                      (long long) (back < 0 ? -1 : back - frame), (long long) latency);
        wrong += text;
    }
    const auto other = firstSound(probe.heard[1 - clicked], frame, end);
    if (other >= 0)
    {
        std::snprintf(text, sizeof text, " the %s click is heard on the %s output too;", kNames[clicked],
                      kNames[1 - clicked]);
        wrong += text;
    }
    return wrong;
}

double peakAfter(const std::vector<float>& samples, int64_t frame)
{
    double peak = 0.0;
    for (auto i = frame; i < frame + kSpacing; ++i)
        peak = std::fmax(peak, std::fabs(samples[(size_t) i]));
    return peak;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: tvq_jack_probe <latency> <clicks> <app in L> <app in R> <app out L> <app out R>\n");
        return 2;
    }
    const auto latency = (int64_t) std::atoll(argv[1]);
    const auto clicks = std::atoi(argv[2]);
    const char* appIn[2] = { argv[3], argv[4] };
    const char* appOut[2] = { argv[5], argv[6] };

    Probe probe;
    for (auto& samples : probe.heard)
        samples.assign((size_t) kCapacity, 0.0f);
    const auto id = std::to_string((long) ::getpid());
    probe.sender = openClient("tvq-probe-send-" + id);
    probe.receiver = openClient("tvq-probe-hear-" + id);
    if (probe.sender == nullptr || probe.receiver == nullptr)
        return 1;
    for (int c = 0; c < kChannels; ++c)
    {
        probe.out[c] = jack_port_register(probe.sender, kNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.in[c] = jack_port_register(probe.receiver, kNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (probe.out[c] == nullptr || probe.in[c] == nullptr)
            return std::fprintf(stderr, "jack probe: cannot register its ports\n"), 1;
    }
    jack_set_process_callback(probe.sender, sendCycle, &probe);
    jack_set_process_callback(probe.receiver, receiveCycle, &probe);
    jack_set_xrun_callback(probe.receiver, countXrun, &probe);
    if (jack_activate(probe.receiver) != 0 || jack_activate(probe.sender) != 0)
        return std::fprintf(stderr, "jack probe: cannot activate its clients\n"), 1;

    bool connected = connect(probe.sender, jack_port_name(probe.out[kReference]), jack_port_name(probe.in[kReference]));
    for (int c = 0; c < 2; ++c)
    {
        connected = connect(probe.sender, jack_port_name(probe.out[c]), appIn[c]) && connected;
        connected = connect(probe.sender, appOut[c], jack_port_name(probe.in[c])) && connected;
    }
    if (! connected)
        return 1;
    probe.connected.store(true, std::memory_order_release);

    // Clicks before the app plays (it may still be starting its device) come back silent;
    // the first one that comes back starts the count.
    const auto rate = (double) jack_get_sample_rate(probe.sender);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kFirstClickSeconds);
    int64_t first = -1;
    int64_t next = 0;
    int judged = 0, failures = 0;
    while (judged < clicks)
    {
        const auto recorded = probe.recorded.load(std::memory_order_acquire);
        for (; next + kSpacing <= recorded && judged < clicks; next += kSpacing)
        {
            const int clicked = (int) ((next / kSpacing) % 2);
            if (first < 0)
            {
                if (firstSound(probe.heard[kLeft], next, next + kSpacing) < 0
                    && firstSound(probe.heard[kRight], next, next + kSpacing) < 0)
                    continue;
                first = next;
                std::printf("first click back after %.2f s of clicks\n", (double) next / rate);
            }
            const auto wrong = judgeClick(probe, next, latency);
            ++judged;
            std::printf("click %d (%s, offset %lld in its %u-frame cycle): %s peak %.3f\n", judged, kNames[clicked],
                        (long long) (next % jack_get_buffer_size(probe.sender)), jack_get_buffer_size(probe.sender),
                        wrong.empty() ? "back on time," : wrong.c_str(), peakAfter(probe.heard[clicked], next));
            failures += wrong.empty() ? 0 : 1;
        }
        if (first < 0 && std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "jack probe: no click came back out of the app in %.0f s (is its input muted?)\n",
                         kFirstClickSeconds);
            failures = 1;
            break;
        }
        if (recorded + kSpacing > kCapacity)
        {
            std::fprintf(stderr, "jack probe: ran out of room before %d clicks were judged\n", clicks);
            failures = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_deactivate(probe.sender);
    jack_deactivate(probe.receiver);
    std::printf("%d clicks judged, %d wrong; %d gaps in JACK's frame time, %d xruns\n", judged, failures,
                probe.gaps.load(), probe.xruns.load());
    jack_client_close(probe.sender);
    jack_client_close(probe.receiver);
    return failures == 0 && probe.gaps.load() == 0 ? 0 : 1;
}
