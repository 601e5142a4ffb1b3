// HALIORegion: layouts checked against the mapping, and futex doorbells shared between processes.
#include "platform/CoreAudio/HALIORegion.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace platform::coreaudio::halio {

namespace {

// Works out where each stream's samples lie in a mapping, inputs first and then outputs behind the
// header, and lets threads sleep on and wake a 32-bit word through the futex system call. Offsets
// follow from the channel counts alone, so a header's claim is tested by rebuilding the layout
// from its counts and comparing the resulting size with the mapping.
uint64_t headerSize()
{
    // Rounds up to a multiple of 64: 65 becomes 128, and 128 stays 128.
    return (sizeof(RegionHeader) + 63) & ~uint64_t(63);
}

} // namespace

std::optional<Layout> Layout::of(const std::vector<UInt32>& input, const std::vector<UInt32>& output)
{
    if (input.size() > kMaxStreams || output.size() > kMaxStreams)
        return std::nullopt;
    Layout layout;
    layout.inputCount = uint32_t(input.size());
    layout.outputCount = uint32_t(output.size());
    uint64_t offset = headerSize();
    uint32_t channels = 0;
    for (size_t index = 0; index < input.size(); ++index) {
        // Bounding each stream first keeps the sum small: 32 streams of 512 channels give 16384,
        // so the total tested below cannot wrap.
        if (input[index] > kMaxChannels)
            return std::nullopt;
        channels += input[index];
        layout.inputChannels[index] = input[index];
        layout.inputOffset[index] = offset;
        offset += capacity(input[index]);
    }
    for (size_t index = 0; index < output.size(); ++index) {
        if (output[index] > kMaxChannels)
            return std::nullopt;
        channels += output[index];
        layout.outputChannels[index] = output[index];
        layout.outputOffset[index] = offset;
        offset += capacity(output[index]);
    }
    if (channels > 2 * kMaxChannels)
        return std::nullopt;
    layout.size = offset;
    return layout;
}

std::optional<Layout> layoutOfHeader(const RegionHeader& header, uint64_t mappedSize)
{
    if (header.inputCount > kMaxStreams || header.outputCount > kMaxStreams)
        return std::nullopt;
    std::vector<UInt32> input(header.inputChannels, header.inputChannels + header.inputCount);
    std::vector<UInt32> output(header.outputChannels, header.outputChannels + header.outputCount);
    auto layout = Layout::of(input, output);
    if (!layout || layout->size > mappedSize)
        return std::nullopt;
    return layout;
}

void waitWhile(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanoseconds)
{
    // 1500000000 splits into 1 s and 500000000 ns. A timeout or a signal also ends the wait, so a
    // return does not prove that the word changed.
    timespec timeout {time_t(timeoutNanoseconds / 1000000000), long(timeoutNanoseconds % 1000000000)};
    // Not FUTEX_PRIVATE: the word lies in memory other processes map.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, timeoutNanoseconds < 0 ? nullptr : &timeout, nullptr, 0);
}

void wakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

} // namespace platform::coreaudio::halio
