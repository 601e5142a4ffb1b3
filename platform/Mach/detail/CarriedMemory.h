// CarriedMemory: the bytes of one out-of-line region in flight, on a pooled page when they fit in one.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <span>
#include <vector>

namespace platform::mach::detail {

// Copied in at send time and handed to the receiver as its own region. A
// region of up to a page is copied onto a page of the out-of-line pool, which
// the receiver is then given as it is, so it costs neither a heap block nor a
// second copy; a larger one (or one that finds the pool empty) is kept on the heap.
class CarriedMemory {
public:
    CarriedMemory() = default;
    // Bytes already read onto the heap.
    explicit CarriedMemory(std::vector<std::byte> heap);
    CarriedMemory(CarriedMemory&& other) noexcept;
    CarriedMemory& operator=(CarriedMemory&& other) noexcept;
    ~CarriedMemory();

    void assign(std::span<const std::byte> bytes);

    const std::byte* data() const { return m_page ? m_page : m_heap.data(); }
    size_t size() const { return m_page ? m_pageBytes : m_heap.size(); }
    bool empty() const { return size() == 0; }
    operator std::span<const std::byte>() const { return {data(), size()}; }

    // The receiver's region holding the bytes, as vmAllocate would give one
    // (zeroes past them, given back with vmDeallocate): the pooled page
    // itself when there is one. Leaves this empty.
    [[nodiscard]] KernReturn moveOut(void** address);

private:
    void release();

    std::byte* m_page = nullptr; // from the pool; the bytes are its first m_pageBytes
    size_t m_pageBytes = 0;
    std::vector<std::byte> m_heap; // the bytes when there is no page
};

} // namespace platform::mach::detail
