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
// A message bound for another process is written out before its send returns:
// its regions are only borrowed from the sender, and copied by the socket alone.
class CarriedMemory {
public:
    CarriedMemory() = default;
    // Bytes already read onto the heap.
    explicit CarriedMemory(std::vector<std::byte> heap);
    CarriedMemory(CarriedMemory&& other) noexcept;
    CarriedMemory& operator=(CarriedMemory&& other) noexcept;
    // Only a pooled page needs giving back; the rest goes with the members.
    ~CarriedMemory()
    {
        if (m_page)
            release();
    }

    void assign(std::span<const std::byte> bytes);
    // `bytes` stay the sender's, and must outlive every use of this.
    void borrow(std::span<const std::byte> bytes);

    const std::byte* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    operator std::span<const std::byte>() const { return m_bytes; }

    // The receiver's region holding the bytes, as vmAllocate would give one
    // (zeroes past them, given back with vmDeallocate): the pooled page
    // itself when there is one. Leaves this empty.
    [[nodiscard]] KernReturn moveOut(void** address);

private:
    void release();

    std::byte* m_page = nullptr; // from the pool, owned; the bytes are at its start
    std::vector<std::byte> m_heap; // the bytes when they are neither on a page nor borrowed
    std::span<const std::byte> m_bytes; // on the page, in the heap block or the sender's
};

} // namespace platform::mach::detail
