// HDXAudioAllocator: where audio storages take their sample blocks from.
#pragma once

#include "platform/Foundation/Check.h"

#include <cstdint>

// Implemented by the recycling sample allocator and the shared silence
// allocator. Any thread, audio threads included; no implementation locks.
class HDXAudioAllocator {
public:
    virtual ~HDXAudioAllocator() = default;

    // The size class, log2 of the block that serves `byteCount` bytes; above 63
    // for a count no class can hold.
    virtual uint32_t roundLog2(uint64_t byteCount) const noexcept = 0;

    // A block of at least `byteCount` bytes, or null when the system has no
    // memory for it. Give it back with the same byte count.
    virtual void* allocate(uint64_t byteCount, bool zero) noexcept = 0;
    virtual void deallocate(void* block, uint64_t byteCount) noexcept = 0;

    // Told when a block starts (writable false) and stops being shared.
    virtual void protect(void* block, uint64_t byteCount, bool writable) noexcept = 0;

protected:
    constexpr HDXAudioAllocator() = default;
};

// The size classes both allocators serve: 2^k bytes for k up to 63.
inline constexpr uint32_t kHDXAudioAllocatorLargestClass = 63;

// The smallest k with 2^k >= max(byteCount, 2^smallest); 64 when no class holds it.
constexpr uint32_t HDXAudioAllocatorRoundLog2(uint64_t byteCount, uint32_t smallest) noexcept
{
    uint32_t k = smallest;
    while (k <= kHDXAudioAllocatorLargestClass && (uint64_t(1) << k) < byteCount)
        ++k;
    return k;
}
