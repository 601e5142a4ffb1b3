// CarriedMemory: out-of-line bytes (pooled, on the heap or borrowed) and their hand-over to the receiver.
#include "platform/Mach/detail/CarriedMemory.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/VirtualMemory.h"

#include <utility>

namespace platform::mach::detail {

// Keeps m_bytes as a view of whichever storage holds the bytes: a pooled page, the heap vector or
// the sender's own memory. assign and borrow drop what was held before, then set storage and view
// together. moveOut either gives the page itself away or copies the bytes into a new region, and
// leaves nothing here.
CarriedMemory::CarriedMemory(std::vector<std::byte> heap)
    : m_heap(std::move(heap))
    , m_bytes(m_heap)
{
}

// A moved vector keeps its block, so the view moves with it.
CarriedMemory::CarriedMemory(CarriedMemory&& other) noexcept
    : m_page(std::exchange(other.m_page, nullptr))
    , m_heap(std::move(other.m_heap))
    , m_bytes(std::exchange(other.m_bytes, {}))
{
}

CarriedMemory& CarriedMemory::operator=(CarriedMemory&& other) noexcept
{
    if (this != &other) {
        release();
        m_page = std::exchange(other.m_page, nullptr);
        m_heap = std::move(other.m_heap);
        m_bytes = std::exchange(other.m_bytes, {});
    }
    return *this;
}

void CarriedMemory::assign(std::span<const std::byte> bytes)
{
    // The old storage goes first, so `bytes` must not lie in it.
    release();
    if (bytes.empty())
        return;
    if (void* page = pooledPageCopy(bytes)) {
        m_page = static_cast<std::byte*>(page);
        m_bytes = {m_page, bytes.size()};
        return;
    }
    m_heap.assign(bytes.begin(), bytes.end());
    m_bytes = m_heap;
}

void CarriedMemory::borrow(std::span<const std::byte> bytes)
{
    release();
    m_bytes = bytes;
}

KernReturn CarriedMemory::moveOut(void** address)
{
    if (!m_page) {
        KernReturn status = vmAllocateCopy(address, m_bytes);
        // Runs even when the copy failed, so the caller cannot try again from this object.
        release();
        return status;
    }
    *address = std::exchange(m_page, nullptr);
    m_bytes = {};
    return KERN_SUCCESS;
}

void CarriedMemory::release()
{
    // The page's length is read from m_bytes, which is therefore cleared last.
    if (m_page)
        (void)vmDeallocate(std::exchange(m_page, nullptr), m_bytes.size());
    m_heap = {};
    m_bytes = {};
}

} // namespace platform::mach::detail
