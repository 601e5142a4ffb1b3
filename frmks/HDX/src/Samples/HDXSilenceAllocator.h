// HDXSilenceAllocator: one shared, read-only, zero-filled region per size class.
#pragma once

#include "HDXAudioAllocator.h"

#include <atomic>

// One process-wide instance (shared()). Every silent buffer of a size class
// uses the same region, so silence costs neither allocation nor clearing. The
// pages are mapped read-only: writing into silence faults instead of quietly
// changing every silent buffer in the process. Regions live as long as the
// process. Any thread; the first request for a class maps its pages, later
// ones are a single atomic load.
class HDXSilenceAllocator final : public HDXAudioAllocator {
public:
    static HDXSilenceAllocator& shared() noexcept;

    constexpr HDXSilenceAllocator() = default;
    // The process-wide instance is never destroyed; another instance unmaps its regions.
    ~HDXSilenceAllocator() override;
    HDXSilenceAllocator(const HDXSilenceAllocator&) = delete;
    HDXSilenceAllocator& operator=(const HDXSilenceAllocator&) = delete;

    uint32_t roundLog2(uint64_t byteCount) const noexcept override;
    // The region of the class; always zeros, whatever `zero` says. Null when
    // the system cannot map a region that large.
    void* allocate(uint64_t byteCount, bool zero) noexcept override;
    void deallocate(void* block, uint64_t byteCount) noexcept override;
    void protect(void* block, uint64_t byteCount, bool writable) noexcept override;

    static constexpr uint32_t kRegionSizeLog2 = 18;

private:
    static constexpr uint32_t kClassCount = kHDXAudioAllocatorLargestClass + 1 - kRegionSizeLog2;

    static_assert(std::atomic<void*>::is_always_lock_free);
    std::atomic<void*> m_table[kClassCount] = {};
};
