// HDXAudioStorage: one allocation for the object and its records; blocks from the allocators.
#include "HDXAudioStorage.h"

#include "HDXSampleAllocator.h"
#include "HDXSampleOperations.h"
#include "HDXSilenceAllocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Builds the sample block that audio buffers share and moves samples in and out of it. The factory
// puts the object and its channel records into one allocation; the constructor then takes the
// block from an allocator and points each record at its channel. Copies move the whole block when
// layouts agree and otherwise go through the records' pointers and strides. The user count decides
// when the allocator's protection changes, and it must be back at 0 before destruction. This
// offset rounds the object's size up to the records' alignment: 60 bytes with an alignment of 8
// would give 64.
constexpr size_t kRecordsOffset = (sizeof(HDXAudioStorage) + alignof(HDXIOVec) - 1) / alignof(HDXIOVec) * alignof(HDXIOVec);

// The memory came from a raw operator new larger than the object, so the destructor is run by hand
// and the whole block released once, records included.
void destroyStorage(HDXAudioStorage* storage) noexcept
{
    storage->~HDXAudioStorage();
    ::operator delete(storage);
}

} // namespace

std::shared_ptr<HDXAudioStorage> HDXAudioStorage::create(uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options)
{
    // Raised before the size is computed, so the allocation, the records and the constructor all
    // work with the same count.
    channelCount = std::max<uint32_t>(channelCount, 1);
    void* memory = ::operator new(kRecordsOffset + size_t(channelCount) * sizeof(HDXIOVec));
    // The records are built first because the constructor writes through them.
    auto* records = new (static_cast<char*>(memory) + kRecordsOffset) HDXIOVec[channelCount]();
    auto* storage = new (memory) HDXAudioStorage(PassKey(), records, channelCount, frameCount, sampleRate, options);
    return std::shared_ptr<HDXAudioStorage>(storage, destroyStorage);
}

HDXAudioStorage::HDXAudioStorage(PassKey, HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, double sampleRate, uint32_t options)
    : m_iovecs(iovecs)
    , m_isInterleaved(options & HDXAudioStorageInterleaved)
    , m_isOptimizedSilence(options & HDXAudioStorageOptimizedSilence)
    , m_channelCount(channelCount)
    , m_frameCount(frameCount)
    , m_sampleRate(sampleRate)
{
    // The choice is kept in m_allocator, so the destructor returns the block to the allocator it
    // came from.
    m_allocator = m_isOptimizedSilence ? static_cast<HDXAudioAllocator*>(&HDXSilenceAllocator::shared())
                                       : static_cast<HDXAudioAllocator*>(&HDXSampleAllocator::shared());
    // Two 32-bit counts times 4 bytes can pass 64 bits.
    bool overflow = __builtin_mul_overflow(uint64_t(channelCount) * frameCount, uint64_t(sizeof(float)), &m_bufferSize);
    // On overflow m_bufferSize holds a wrapped, too small value, so this must come before the
    // allocation.
    platform::check(!overflow, "audio storage size fits 64 bits");
    m_buffer = static_cast<float*>(m_allocator->allocate(m_bufferSize, options & HDXAudioStorageZeroFill));
    platform::check(m_buffer != nullptr, "audio storage block allocated");
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        // With 2 channels of 512 frames, channel 1 starts at sample 1 with stride 2 when
        // interleaved, and at sample 512 with stride 1 otherwise.
        m_iovecs[channel].samples = m_buffer + (m_isInterleaved ? size_t(channel) : size_t(channel) * frameCount);
        m_iovecs[channel].stride = m_isInterleaved ? channelCount : 1;
    }
    HDXIOVecAnnotate(m_iovecs, channelCount, frameCount, m_isInterleaved);
}

HDXAudioStorage::~HDXAudioStorage()
{
    platform::check(referenceCount() == 0, "an audio storage outlives the buffers that use it");
    m_allocator->deallocate(m_buffer, m_bufferSize);
}

void HDXAudioStorage::modifyReferenceCount(int32_t delta) noexcept
{
    if (delta == 1) {
        // fetch_add returns the count before the addition, so 1 means this call brought in the
        // second user.
        if (m_referenceCount.fetch_add(1, std::memory_order_acq_rel) == 1)
            m_allocator->protect(m_buffer, m_bufferSize, false);
        return;
    }
    platform::check(delta == -1, "audio storage reference counts change by one");
    // A compare-exchange loop lets the count be checked before it is lowered; a failed exchange
    // reloads it and the check runs again.
    uint32_t count = m_referenceCount.load(std::memory_order_acquire);
    do {
        platform::check(count > 0, "audio storage reference count stays at or above 0");
    } while (!m_referenceCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire));
    // After the exchange, count still holds the old value: 2 means one user is left.
    if (count == 2)
        m_allocator->protect(m_buffer, m_bufferSize, true);
}

void HDXAudioStorage::copyFromStorage(const HDXAudioStorage& storage) noexcept
{
    if (m_isOptimizedSilence || &storage == this)
        return;
    if (m_isInterleaved == storage.m_isInterleaved && m_channelCount == storage.m_channelCount && m_frameCount == storage.m_frameCount) {
        // Equal shapes have equal byte sizes, so m_bufferSize fits both blocks.
        std::memmove(m_buffer, storage.m_buffer, m_bufferSize);
        return;
    }
    // Channels and frames beyond the common part keep their old samples: 2 channels of 512 frames
    // into 6 of 256 fills 256 frames of the first 2.
    HDXIOVecCopySamples(storage.m_iovecs, m_iovecs, std::min(m_channelCount, storage.m_channelCount),
        std::min(m_frameCount, storage.m_frameCount), 1.0f);
}

void HDXAudioStorage::copyFlagsFromStorage(const HDXAudioStorage& storage) noexcept
{
    uint32_t channels = std::min(m_channelCount, storage.m_channelCount);
    for (uint32_t channel = 0; channel < channels; ++channel) {
        // This also applies to optimized silence, since the records lie beside the object and not
        // in the read-only block.
        m_iovecs[channel].flags =
            (m_iovecs[channel].flags & kHDXIOVecLayoutMask) | (storage.m_iovecs[channel].flags & kHDXIOVecOwnerMask);
    }
}

void HDXAudioStorage::copyToInterleavedSamples(float* samples) const noexcept
{
    if (m_isInterleaved) {
        std::memmove(samples, m_buffer, m_bufferSize);
        return;
    }
    // Channel c lands at offset c and steps by the channel count, which interleaves the separate
    // runs.
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXCopySamples(m_iovecs[channel].samples, m_iovecs[channel].stride, samples + channel, m_channelCount, m_frameCount, 1.0f);
}

void HDXAudioStorage::copyFromInterleavedSamples(const float* samples) noexcept
{
    if (m_isOptimizedSilence)
        return;
    if (m_isInterleaved) {
        std::memmove(m_buffer, samples, m_bufferSize);
        return;
    }
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXCopySamples(samples + channel, m_channelCount, m_iovecs[channel].samples, m_iovecs[channel].stride, m_frameCount, 1.0f);
}

void HDXAudioStorage::copyToDeinterleavedSamples(float* const* channels) const noexcept
{
    // The caller supplies a pointer for every channel; nothing here checks for null.
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXCopySamples(m_iovecs[channel].samples, m_iovecs[channel].stride, channels[channel], 1, m_frameCount, 1.0f);
}

void HDXAudioStorage::copyFromDeinterleavedSamples(const float* const* channels) noexcept
{
    if (m_isOptimizedSilence)
        return;
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        HDXCopySamples(channels[channel], 1, m_iovecs[channel].samples, m_iovecs[channel].stride, m_frameCount, 1.0f);
}

void HDXAudioStorage::zero() noexcept
{
    if (!m_isOptimizedSilence)
        std::memset(m_buffer, 0, m_bufferSize);
}
