#pragma once
// A read-only input stream on a regular file. A FIFO, a device or a directory is refused
// before any read (opening one would block the loading thread or read without end), and
// the check is made on the opened descriptor, so the file cannot be swapped in between.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class RegularFileStream : public juce::InputStream
{
public:
    // Null when the path does not name a readable regular file.
    static std::unique_ptr<RegularFileStream> open(const juce::File& file);
    // True when the path names an existing file system object of any kind.
    static bool existsAtAll(const juce::File& file);

    ~RegularFileStream() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    RegularFileStream(int fd, juce::int64 length);
    int fd = -1;
    juce::int64 length = 0;
    juce::int64 position = 0;
};
