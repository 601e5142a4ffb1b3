// HALIORegion: the shared memory one remote IO procedure's cycles pass through, and its two doorbells.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::coreaudio::halio {

inline constexpr uint32_t kMaxStreams = 16;
inline constexpr uint32_t kMaxFrames = 4096;
// Per stream; a region holds at most twice this over all its streams (16 MiB).
inline constexpr uint32_t kMaxChannels = 512;

// The region starts with this header; the samples follow, each stream's
// interleaved floats at its offset, room for kMaxFrames frames. The server
// posts cycle n by writing the input, the sizes and time stamps, then `posted`
// = n; the client answers by writing the output and then `done` = n. Each side
// keeps its own copy of the layout and checks what it reads against it, since
// the other process can write anything here.
struct RegionHeader {
    alignas(64) std::atomic<uint32_t> posted {0};
    alignas(64) std::atomic<uint32_t> done {0};
    // The processor the client's cycle thread last answered on (platform/Mach/ProcessorHint.h), 0 before its first
    // answer: a hint for the server's wait, which nothing else trusts.
    std::atomic<uint32_t> processor {0};
    alignas(64) uint32_t frames = 0;
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
    uint32_t inputChannels[kMaxStreams] = {};
    uint32_t outputChannels[kMaxStreams] = {};
    // This cycle's bytes per stream; 0 for a stream without data.
    uint32_t inputBytes[kMaxStreams] = {};
    uint32_t outputBytes[kMaxStreams] = {};
    AudioTimeStamp now;
    AudioTimeStamp inputTime;
    AudioTimeStamp outputTime;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Where each stream's samples lie, made from the channel counts alone.
struct Layout {
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
    uint32_t inputChannels[kMaxStreams] = {};
    uint32_t outputChannels[kMaxStreams] = {};
    uint64_t inputOffset[kMaxStreams] = {};
    uint64_t outputOffset[kMaxStreams] = {};
    uint64_t size = 0;

    // Nothing for more streams or channels than a region carries.
    static std::optional<Layout> of(const std::vector<UInt32>& input, const std::vector<UInt32>& output);
    static uint64_t capacity(uint32_t channels) { return uint64_t(channels) * kMaxFrames * sizeof(Float32); }
};

// The layout a mapping's header claims, when it fits in `mappedSize` bytes.
std::optional<Layout> layoutOfHeader(const RegionHeader& header, uint64_t mappedSize);


// Waits while `word` holds `expected`, at most `timeoutNanoseconds` (negative: no limit); across processes.
void waitWhile(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanoseconds);
void wakeAll(std::atomic<uint32_t>& word);

} // namespace platform::coreaudio::halio
