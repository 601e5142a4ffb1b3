// CarriedMemory: out-of-line bytes on a pooled page or the heap, and their hand-over to the receiver.
#include "platform/Mach/detail/CarriedMemory.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/VirtualMemory.h"

#include <utility>

namespace platform::mach::detail {

CarriedMemory::CarriedMemory(std::vector<std::byte> heap)
    : m_heap(std::move(heap))
{
}

CarriedMemory::CarriedMemory(CarriedMemory&& other) noexcept
    : m_page(std::exchange(other.m_page, nullptr))
    , m_pageBytes(std::exchange(other.m_pageBytes, 0))
    , m_heap(std::move(other.m_heap))
{
}

CarriedMemory& CarriedMemory::operator=(CarriedMemory&& other) noexcept
{
    if (this != &other) {
        release();
        m_page = std::exchange(other.m_page, nullptr);
        m_pageBytes = std::exchange(other.m_pageBytes, 0);
        m_heap = std::move(other.m_heap);
    }
    return *this;
}

CarriedMemory::~CarriedMemory()
{
    release();
}

void CarriedMemory::assign(std::span<const std::byte> bytes)
{
    release();
    if (bytes.empty())
        return;
    if (void* page = pooledPageCopy(bytes)) {
        m_page = static_cast<std::byte*>(page);
        m_pageBytes = bytes.size();
        return;
    }
    m_heap.assign(bytes.begin(), bytes.end());
}

KernReturn CarriedMemory::moveOut(void** address)
{
    if (!m_page) {
        KernReturn status = vmAllocateCopy(address, m_heap);
        m_heap = {};
        return status;
    }
    *address = std::exchange(m_page, nullptr);
    m_pageBytes = 0;
    return KERN_SUCCESS;
}

void CarriedMemory::release()
{
    if (m_page)
        (void)vmDeallocate(std::exchange(m_page, nullptr), m_pageBytes);
    m_pageBytes = 0;
    m_heap = {};
}

} // namespace platform::mach::detail
