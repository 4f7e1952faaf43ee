/*
 * Reads a regular file through a POSIX descriptor that the stream owns and closes. The factory
 * checks the opened descriptor and fixes the length at that moment; reads then use pread at the
 * stream's own position, so seeking is mere arithmetic.
 */
#include "customize/RegularFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<RegularFileStream> RegularFileStream::open(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return nullptr;
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ! S_ISREG(st.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFileStream>(new RegularFileStream(fd, (juce::int64) st.st_size));
}

bool RegularFileStream::existsAtAll(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    struct stat st {};
    return path.isNotEmpty() && ::stat(path.toRawUTF8(), &st) == 0;
}

RegularFileStream::RegularFileStream(int f, juce::int64 len) : fd(f), length(len) {}

RegularFileStream::~RegularFileStream()
{
    if (fd >= 0)
        ::close(fd);
}

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= length)
        return 0;
    auto* dest = static_cast<char*>(destBuffer);
    int total = 0;
    // Goes on after short reads and interrupted calls, so a count below the request means the end
    // of the file or an error.
    while (total < maxBytesToRead)
    {
        const ssize_t n = ::pread(fd, dest + total, (size_t) (maxBytesToRead - total), (off_t) position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += (int) n;
        position += n;
    }
    return total;
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    // A target outside 0..length is clamped and reported as false: 80 in a file of 50 bytes moves
    // to 50.
    position = juce::jlimit((juce::int64) 0, length, newPosition);
    return position == newPosition;
}
