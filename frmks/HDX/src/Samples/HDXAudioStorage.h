// HDXAudioStorage: the sample block and I/O vector set that audio buffers share.
#pragma once

#include "HDXAudioAllocator.h"
#include "HDXIOVec.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Storage options, a set of bits shared by HDXAudioStorage and HDXAudioBuffer.
inline constexpr uint32_t HDXAudioStorageInterleaved = 1;
// The samples are the shared read-only zero region of the silence allocator.
inline constexpr uint32_t HDXAudioStorageOptimizedSilence = 2;
inline constexpr uint32_t HDXAudioStorageZeroFill = 4;

// channelCount × frameCount float samples, interleaved or one run per channel,
// with one HDXIOVec record per channel kept in the same allocation as the
// object. Several audio buffers may use one storage: referenceCount says how
// many, and a storage used by more than one is only read. The block comes from
// the process-wide sample allocator, or is the shared silence (read-only
// memory: writes into it fault, so the writing operations here do nothing on
// it). Copies and zeroing are real-time safe; creation is not.
class HDXAudioStorage {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // At least one channel: a request for none gets one. A failed allocation stops the process.
    static std::shared_ptr<HDXAudioStorage> create(uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options);
    HDXAudioStorage(PassKey, HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options);
    // Stops the process while a buffer still counts on the storage.
    ~HDXAudioStorage();
    HDXAudioStorage(const HDXAudioStorage&) = delete;
    HDXAudioStorage& operator=(const HDXAudioStorage&) = delete;

    // Any thread. +1 or -1 only; anything else, or -1 at 0, stops the process.
    // The allocator hears when sharing starts (1 to 2) and ends (2 to 1).
    void modifyReferenceCount(int32_t delta) noexcept;
    uint32_t referenceCount() const noexcept { return m_referenceCount.load(std::memory_order_acquire); }

    // Real-time. The other's samples: one block copy when shape and layout
    // agree, otherwise channel by channel over the channels and frames both have.
    void copyFromStorage(const HDXAudioStorage& storage) noexcept RT_SAFE;
    // Real-time. Bits 19-31 of each channel's record, from the other storage's
    // record of the same channel; the layout bits stay.
    void copyFlagsFromStorage(const HDXAudioStorage& storage) noexcept RT_SAFE;

    // Real-time. Caller arrays: channelCount × frameCount interleaved samples,
    // or one array of frameCount samples per channel.
    void copyToInterleavedSamples(float* samples) const noexcept RT_SAFE;
    void copyFromInterleavedSamples(const float* samples) noexcept RT_SAFE;
    void copyToDeinterleavedSamples(float* const* channels) const noexcept RT_SAFE;
    void copyFromDeinterleavedSamples(const float* const* channels) noexcept RT_SAFE;
    void zero() noexcept RT_SAFE;

    uint32_t channelCount() const noexcept { return m_channelCount; }
    uint32_t frameCount() const noexcept { return m_frameCount; }
    double sampleRate() const noexcept { return m_sampleRate; }
    HDXIOVec* iovecs() const noexcept { return m_iovecs; }
    bool isInterleaved() const noexcept { return m_isInterleaved; }
    bool isOptimizedSilence() const noexcept { return m_isOptimizedSilence; }
    float* buffer() const noexcept { return m_buffer; }
    uint64_t bufferSize() const noexcept { return m_bufferSize; }
    HDXAudioAllocator& allocator() const noexcept { return *m_allocator; }

private:
    HDXAudioAllocator* m_allocator;
    float* m_buffer = nullptr;
    uint64_t m_bufferSize;
    HDXIOVec* m_iovecs; // in the same allocation, just past the object
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> m_referenceCount{0};
    bool m_isInterleaved;
    bool m_isOptimizedSilence;
    uint32_t m_channelCount;
    uint32_t m_frameCount;
    double m_sampleRate;
};
