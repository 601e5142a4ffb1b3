// HDXSampleAllocator: power-of-two sample blocks recycled through lock-free free lists.
#pragma once

#include "HDXAudioAllocator.h"

#include <atomic>

// One process-wide instance (shared()). Blocks are rounded up to a power of two
// of at least 1,024 bytes; a freed block goes onto the free list of its class
// and never back to the heap, so buffers made and dropped on audio paths rarely
// reach the heap. Any thread: the lists are lock-free LIFO stacks whose heads
// carry a generation count against reuse races.
class HDXSampleAllocator final : public HDXAudioAllocator {
public:
    static HDXSampleAllocator& shared() noexcept;

    constexpr HDXSampleAllocator() = default;
    // The process-wide instance is never destroyed; another instance gives the
    // blocks on its lists back to the heap when it goes.
    ~HDXSampleAllocator() override;
    HDXSampleAllocator(const HDXSampleAllocator&) = delete;
    HDXSampleAllocator& operator=(const HDXSampleAllocator&) = delete;

    uint32_t roundLog2(uint64_t byteCount) const noexcept override;

    // Real-time when the class's list holds a block; otherwise the block comes
    // from the heap. A recycled block is cleared when `zero` asks for it.
    void* allocate(uint64_t byteCount, bool zero) noexcept override;
    // Real-time.
    void deallocate(void* block, uint64_t byteCount) noexcept override;
    // Sample blocks are never write-protected.
    void protect(void* block, uint64_t byteCount, bool writable) noexcept override;

    static constexpr uint32_t kBlockSizeLog2 = 10;

private:
    static constexpr uint32_t kClassCount = kHDXAudioAllocatorLargestClass + 1 - kBlockSizeLog2;

    // A head packs the top block's address (blocks are aligned to 1,024 bytes,
    // and user addresses fit 48 bits, so 38 bits hold it) with a 26-bit
    // generation that every push and pop advances.
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> m_heads[kClassCount] = {};
};
