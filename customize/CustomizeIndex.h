#pragma once
// The customize index: the flat list of 273 values that the command writer, the
// interlocks and the panel's labels read by position, and the store that hands a
// consistent copy of it to the audio thread.
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

#include "customize/CustomizeData.h"

class CustomizeIndex
{
public:
    static constexpr int kSize = 273;

    // Entry `index` of the flat list built from `data`; 0 outside 0..272.
    //   0-31    isolate effect f, column c 1..8: f * 8 + c - 1
    //   32-151  scene effect f, column c 1..12: 32 + f * 12 + c - 1 (43 holds Echo's column 12)
    //   152-172 release effect f, column c 1..7: 152 + f * 7 + c - 1
    //   173-272 X-PAD record x: 20 entries from 173 + 20x (values 1..3, the triples
    //           (4 + d, 8 + d, 12 + d) for d = 0..3, then values 16..20)
    static int32_t valueAt(const CustomizeData_t& data, int index);
    static void flatten(const CustomizeData_t& data, int32_t out[kSize]);

    // Starts with every entry 0.
    CustomizeIndex();

    //==== writers (message thread, host thread), serialised by a lock
    void publish(const CustomizeData_t& data);
    void publish(const int32_t values[kSize]);
    void set(int index, int32_t value);         // one entry; an index outside 0..272 is ignored
    // The list in force, for threads other than the audio thread; 0 outside 0..272.
    int32_t get(int index) const;

    //==== the audio thread (one reader): a complete list as last published, never half
    // old and half new; it stays valid and unchanged until this reader calls acquire again.
    const int32_t* acquire() noexcept;

private:
    void publishLocked();

    juce::CriticalSection writeLock;
    int32_t master[kSize] {};

    // Triple buffer: the writer fills its back buffer and swaps it into the middle; the
    // reader swaps the middle with its front buffer when a new list is waiting there.
    static constexpr uint8_t kFresh = 4;
    int32_t buffers[3][kSize] {};
    std::atomic<uint8_t> middle { 1 };
    uint8_t back = 2;     // writer's
    uint8_t front = 0;    // reader's
};
