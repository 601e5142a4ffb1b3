// HDXSilenceAllocator: read-only anonymous mappings installed by compare-and-swap.
#include "HDXSilenceAllocator.h"

#include <sys/mman.h>

#include "HDXNeverDestroyed.h"

namespace {

// Silent buffers may outlive every destructor of ours, so the process-wide
// instance is never destroyed.
constinit HDXNeverDestroyed<HDXSilenceAllocator> s_shared;

} // namespace

HDXSilenceAllocator& HDXSilenceAllocator::shared() noexcept
{
    return s_shared.object;
}

HDXSilenceAllocator::~HDXSilenceAllocator()
{
    for (uint32_t index = 0; index < kClassCount; ++index) {
        if (void* region = m_table[index].load(std::memory_order_acquire))
            munmap(region, size_t(1) << (index + kRegionSizeLog2));
    }
}

uint32_t HDXSilenceAllocator::roundLog2(uint64_t byteCount) const noexcept
{
    return HDXAudioAllocatorRoundLog2(byteCount, kRegionSizeLog2);
}

void* HDXSilenceAllocator::allocate(uint64_t byteCount, bool) noexcept
{
    uint32_t k = roundLog2(byteCount);
    if (k > kHDXAudioAllocatorLargestClass)
        return nullptr;
    std::atomic<void*>& slot = m_table[k - kRegionSizeLog2];
    if (void* region = slot.load(std::memory_order_acquire))
        return region;
    uint64_t regionSize = uint64_t(1) << k;
    if (regionSize > SIZE_MAX)
        return nullptr;
    // Fresh anonymous pages read as zeros and, mapped without write access,
    // cost no memory until read; no reservation, since they are never written.
    void* pages = mmap(nullptr, static_cast<size_t>(regionSize), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    void* installed = nullptr;
    if (slot.compare_exchange_strong(installed, pages, std::memory_order_acq_rel, std::memory_order_acquire))
        return pages;
    // Another thread mapped the class first; everyone uses its region.
    munmap(pages, static_cast<size_t>(regionSize));
    return installed;
}

void HDXSilenceAllocator::deallocate(void*, uint64_t) noexcept
{
}

void HDXSilenceAllocator::protect(void*, uint64_t, bool) noexcept
{
}
