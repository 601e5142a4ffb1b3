// TNAudioMixBuffer: carries one tap context's audio to the dummy runner, converted to the runner's rate and added into its buffer.
#pragma once

#include "platform/Foundation/Check.h"

#include <cstdint>
#include <memory>

class HDXBuffer;
struct ausampler;
struct rbuffer;

// One writer (the tap context's processing) and one reader (the runner's IO
// cycle) meet only in a single-producer, single-consumer ring of interleaved
// floats, so neither takes a lock; the converter and both staging areas
// belong to the reader. Everything is made at creation: write() and mix()
// allocate nothing, take no lock and log nothing. Compared by identity.
//
// The ring holds 32 buffers of the frame count given at creation, and each
// staging area holds as many samples as the ring does: no read can take more
// than the ring holds, so a read never passes the areas' end, and a mix whose
// converted output would not fit is skipped.
class TNAudioMixBuffer {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr uint32_t kBuffersInRing = 32;

    // Null, with a log line, for a format that cannot be carried: no frames,
    // no channels, a rate that is not a positive number, or a ring that
    // would not fit a 32-bit byte count. Any thread.
    static std::shared_ptr<TNAudioMixBuffer> create(uint32_t frames, uint32_t channels, double rate);
    TNAudioMixBuffer(PassKey, uint32_t frames, uint32_t channels, double rate);
    ~TNAudioMixBuffer();
    TNAudioMixBuffer(const TNAudioMixBuffer&) = delete;
    TNAudioMixBuffer& operator=(const TNAudioMixBuffer&) = delete;

    uint32_t channels() const noexcept { return m_channels; }
    double rate() const noexcept { return m_rate; }

    // Writer side, real-time. A buffer of another channel count or rate
    // (compared exactly) is ignored; what does not fit the free space is dropped.
    void write(const HDXBuffer& buffer) noexcept RT_SAFE;
    // Reader side, real-time. Adds exactly `destination`'s frames into it,
    // converting from this buffer's rate to the destination's, once the ring
    // holds the input that takes; with less stored, or a destination of
    // another channel count, or a conversion too large to stage, the
    // destination is left as it was and nothing is consumed.
    void mix(HDXBuffer& destination) noexcept RT_SAFE;
    // Reader side: empties the ring under its lock (a mix meanwhile takes nothing).
    void flush() noexcept;

    // Bytes stored, and the ring's capacity. Any thread.
    int32_t storedBytes() const noexcept;
    int32_t capacityBytes() const noexcept;

private:
    const uint32_t m_channels;
    const double m_rate;
    const size_t m_stagingSamples;
    std::unique_ptr<float[]> m_resampled;   // Reader only.
    std::unique_ptr<float[]> m_readBuffer;  // Reader only.
    ausampler* m_sampler = nullptr;         // Reader only; keeps its phase from one mix to the next.
    rbuffer* m_ringbuffer = nullptr;
};
