// MessageRing: a port's queue of messages in arrival order, on slots it keeps.
#pragma once

#include "platform/Mach/detail/PortObject.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace platform::mach::detail {

// A deque takes a block from the heap and frees one every few messages as a
// queue moves along; a port's queue holds a handful at a time, so a ring
// that keeps its slots and doubles when full queues with no allocation.
// Not thread-safe: the port's monitor guards it.
class MessageRing {
public:
    MessageRing() = default;
    MessageRing(MessageRing&& other) noexcept
        : m_slots(std::move(other.m_slots))
        , m_head(std::exchange(other.m_head, 0))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    MessageRing& operator=(MessageRing&& other) noexcept
    {
        m_slots = std::move(other.m_slots);
        m_head = std::exchange(other.m_head, 0);
        m_count = std::exchange(other.m_count, 0);
        return *this;
    }

    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }

    KernelMessage& front() { return m_slots[m_head]; }

    void push_back(KernelMessage&& message)
    {
        if (m_count == m_slots.size())
            grow();
        m_slots[(m_head + m_count) % m_slots.size()] = std::move(message);
        ++m_count;
    }

    // Destroys the first message (usually already moved out).
    void pop_front()
    {
        m_slots[m_head] = KernelMessage{};
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
    }

    // Destroys every message, slots included.
    void clear()
    {
        m_slots.clear();
        m_head = 0;
        m_count = 0;
    }

private:
    void grow()
    {
        std::vector<KernelMessage> slots(m_slots.empty() ? 4 : 2 * m_slots.size());
        for (size_t index = 0; index < m_count; ++index)
            slots[index] = std::move(m_slots[(m_head + index) % m_slots.size()]);
        m_slots = std::move(slots);
        m_head = 0;
    }

    std::vector<KernelMessage> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};

} // namespace platform::mach::detail
