// TNMixQueue: a ring of interleaved float samples addressed by sample time, between a producer and a device's IO.
#pragma once

#include "platform/Foundation/Check.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HDXAudioBuffer;
class HDXBuffer;

// A producer writes each buffer at a sample time of its choosing, copying over
// what the ring holds there (copyIn) or adding to it (mixIn); the consumer
// reads consecutive periods from sample time 0 on, adds them into its output
// and clears what it read. Time t lives at float (t mod queueSize) × channels.
// The storage is twice the ring, so a run of at most queueSize frames never
// wraps; longer buffers are refused by writes and reads alike. A queue made
// with no channels or no frames has no ring and moves no samples.
//
// One producer thread and one consumer thread (the device's IO). Neither
// allocates nor waits on the other: the ring is held by one side at a time
// through a flag; a write that meets a read in progress spins for the few
// microseconds the read's transfer takes, but only for a bounded number of
// tries (kWriteTries): a reader still holding the ring after them costs the
// write, which is refused and counted (droppedWrites()). A read that meets a
// write plays nothing from the ring that cycle and leaves the read time where
// it is (the writer's lead grows by that period). A reset is never dropped: it
// keeps trying, yielding between rounds. Reads, writes, reset() and the
// sample times may be used from those two threads; the plain accessors from
// any thread.
class TNMixQueue {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // How often a write tries for a ring a read holds before it is dropped.
    static constexpr uint32_t kWriteTries = 1u << 16;

    static std::shared_ptr<TNMixQueue> create(uint32_t channels, double rate, uint32_t size);
    TNMixQueue(PassKey, uint32_t channels, double rate, uint32_t size);
    ~TNMixQueue();
    TNMixQueue(const TNMixQueue&) = delete;
    TNMixQueue& operator=(const TNMixQueue&) = delete;

    uint32_t queueSize() const noexcept { return m_queueSize; }
    // Floats in the storage: channels × queueSize × 2.
    int64_t allocatedSize() const noexcept { return m_allocatedSize; }
    uint32_t channels() const noexcept { return m_channels; }
    double rate() const noexcept { return m_rate; }
    // False until a write delivers audible samples or lands at sample time 0;
    // only a reset clears it. While false, reads leave the output untouched.
    bool hasAudio() const noexcept { return m_hasAudio.load(std::memory_order_acquire); }
    // A flag for the owner's diagnostics; the queue itself never reads it.
    bool logging() const noexcept { return m_logging.load(std::memory_order_relaxed); }
    void setLogging(bool logging) noexcept { m_logging.store(logging, std::memory_order_relaxed); }

    // Writes refuse a buffer of another rate or channel count, of more than
    // queueSize frames, or a negative sample time, and give up on a ring a
    // read keeps holding. True when written.
    bool copyIn(const HDXAudioBuffer& buffer, int64_t sampleTime) noexcept RT_SAFE;
    bool mixIn(const HDXBuffer& buffer, int64_t sampleTime) noexcept RT_SAFE;
    // Adds the next period into `buffer` (the device IO's cleared output),
    // clears it in the ring and advances the read time. Nothing happens until
    // the queue has audio, or for a buffer of another shape or rate, of no
    // frames or of more than queueSize frames. True when a period was read.
    bool read(HDXBuffer& buffer) noexcept RT_SAFE;
    // Empties the ring; both sample times become −1.
    void reset() noexcept RT_SAFE;

    // min(last write − read time, queueSize); negative once the reader has
    // passed the start of the last write.
    int64_t readLatency() const noexcept;
    double readLatencySeconds() const noexcept;
    // The sample time of the next read; −1 after a reset.
    int64_t getLastReadSampleTime() const noexcept { return m_lastReadSampleTime.load(std::memory_order_acquire); }
    int64_t getLastWriteSampleTime() const noexcept { return m_lastWriteSampleTime.load(std::memory_order_acquire); }
    // Writes given up since creation because a read held the ring throughout their tries.
    uint64_t droppedWrites() const noexcept { return m_droppedWrites.load(std::memory_order_relaxed); }
    // Takes the ring as a read in progress holds it (false when the other side
    // has it), and gives it back: for whoever must show what a writer meets
    // without racing a reader's thread.
    bool holdRingAsReader() noexcept;
    void releaseRing() noexcept;

    // Moves a proposed write time to one that suits the reader r: a time
    // behind the reader moves up to it, one within `frames` ahead stays, one
    // further ahead is pulled back to the reader. Before the first read after
    // a reset the reader counts as at 0, so the answer is always a time a
    // write accepts.
    void nextWriteSampleTime(uint32_t frames, int64_t& sampleTime) const noexcept;

private:
    class Holder;
    bool accepts(uint32_t channels, uint32_t frames, double rate) const noexcept;
    float* runAt(int64_t sampleTime) const noexcept;
    template<typename Transfer>
    bool write(uint32_t channels, uint32_t frames, double rate, int64_t sampleTime, bool audible, Transfer&& transfer) noexcept;

    const uint32_t m_queueSize;
    const uint32_t m_channels;
    const double m_rate;
    const int64_t m_ringFloats;      // queueSize × channels, in 64 bits.
    const int64_t m_allocatedSize;
    const std::unique_ptr<float[]> m_samples;

    // Set by whichever side holds the ring; the samples belong to it meanwhile.
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_hasAudio{false};
    std::atomic<bool> m_logging{false};
    std::atomic<int64_t> m_lastWriteSampleTime{-1};
    std::atomic<int64_t> m_lastReadSampleTime{-1};
    std::atomic<uint64_t> m_droppedWrites{0};
};
