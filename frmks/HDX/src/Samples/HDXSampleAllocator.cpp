// HDXSampleAllocator: tagged-head free lists; a free block's first 8 bytes link to the next.
#include "HDXSampleAllocator.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define HDX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HDX_LEAK_CHECKED 1
#endif
#endif
#if HDX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include "HDXNeverDestroyed.h"

namespace {

// Blocks may be freed by static destructors after any destructor of ours
// would have run, so the process-wide instance is never destroyed.
constinit HDXNeverDestroyed<HDXSampleAllocator> s_shared;

constexpr uint32_t kAddressShift = HDXSampleAllocator::kBlockSizeLog2;
constexpr uint32_t kAddressBits = 48 - kAddressShift;
constexpr uint64_t kAddressMask = (uint64_t(1) << kAddressBits) - 1;

void* headBlock(uint64_t head) noexcept
{
    return reinterpret_cast<void*>((head & kAddressMask) << kAddressShift);
}

uint64_t makeHead(void* block, uint64_t previousHead) noexcept
{
    uint64_t generation = (previousHead >> kAddressBits) + 1;
    return (generation << kAddressBits) | (reinterpret_cast<uintptr_t>(block) >> kAddressShift);
}

// The link lives in the block itself.
std::atomic_ref<uintptr_t> linkOf(void* block) noexcept
{
    return std::atomic_ref<uintptr_t>(*static_cast<uintptr_t*>(block));
}

// The link of the block at the top of a list, read while popping. Another
// thread may have popped that block first and be writing samples over the
// link; the value read is then stale, and the generation in the head makes the
// exchange that would use it fail. That race is the algorithm's, so the thread
// checker is not shown this read.
__attribute__((no_sanitize("thread"))) void* topLink(void* block) noexcept
{
    return reinterpret_cast<void*>(__atomic_load_n(static_cast<uintptr_t*>(block), __ATOMIC_RELAXED));
}

} // namespace

HDXSampleAllocator& HDXSampleAllocator::shared() noexcept
{
    return s_shared.object;
}

HDXSampleAllocator::~HDXSampleAllocator()
{
    for (std::atomic<uint64_t>& list : m_heads) {
        void* block = headBlock(list.load(std::memory_order_acquire));
        while (block) {
            void* next = reinterpret_cast<void*>(linkOf(block).load(std::memory_order_relaxed));
            std::free(block);
            block = next;
        }
    }
}

uint32_t HDXSampleAllocator::roundLog2(uint64_t byteCount) const noexcept
{
    return HDXAudioAllocatorRoundLog2(byteCount, kBlockSizeLog2);
}

void* HDXSampleAllocator::allocate(uint64_t byteCount, bool zero) noexcept
{
    uint32_t k = roundLog2(byteCount);
    if (k > kHDXAudioAllocatorLargestClass)
        return nullptr;
    uint64_t blockSize = uint64_t(1) << k;
    std::atomic<uint64_t>& list = m_heads[k - kBlockSizeLog2];
    uint64_t head = list.load(std::memory_order_acquire);
    while (void* top = headBlock(head)) {
        void* next = topLink(top);
        if (list.compare_exchange_weak(head, makeHead(next, head), std::memory_order_acq_rel, std::memory_order_acquire)) {
            if (zero)
                std::memset(top, 0, blockSize);
            return top;
        }
    }
    if (blockSize > SIZE_MAX)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, size_t(1) << kBlockSizeLog2, static_cast<size_t>(blockSize)) != 0)
        return nullptr;
    // A heap address beyond 48 bits would not fit a list head.
    platform::check((reinterpret_cast<uintptr_t>(block) >> 48) == 0, "sample block address fits 48 bits");
#if HDX_LEAK_CHECKED
    // Blocks stay with the allocator for good, linked through packed heads
    // that the leak checker cannot follow.
    __lsan_ignore_object(block);
#endif
    if (zero)
        std::memset(block, 0, blockSize);
    return block;
}

void HDXSampleAllocator::deallocate(void* block, uint64_t byteCount) noexcept
{
    if (!block)
        return;
    uint32_t k = roundLog2(byteCount);
    if (k > kHDXAudioAllocatorLargestClass)
        return;
    std::atomic<uint64_t>& list = m_heads[k - kBlockSizeLog2];
    uint64_t head = list.load(std::memory_order_relaxed);
    do {
        linkOf(block).store(reinterpret_cast<uintptr_t>(headBlock(head)), std::memory_order_relaxed);
    } while (!list.compare_exchange_weak(head, makeHead(block, head), std::memory_order_release, std::memory_order_relaxed));
}

void HDXSampleAllocator::protect(void*, uint64_t, bool) noexcept
{
}
