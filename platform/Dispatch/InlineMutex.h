// InlineMutex: a mutex whose uncontended lock and unlock are one atomic instruction each, inline.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::dispatch {

// For locks that are taken often and almost never contended (a monitor's,
// those a message takes on its way between processes, a score a round trip):
// through glibc each pair costs two calls and some fifty instructions, here
// two atomic instructions. A contended lock sleeps in the kernel (std::atomic::wait)
// rather than spinning. Not recursive; meets Lockable, so std::lock_guard
// and std::unique_lock take it.
class InlineMutex {
public:
    InlineMutex() = default;
    InlineMutex(const InlineMutex&) = delete;
    InlineMutex& operator=(const InlineMutex&) = delete;

    void lock()
    {
        uint32_t expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire))
            lockContended();
    }

    bool try_lock()
    {
        uint32_t expected = kFree;
        return m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire);
    }

    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kWaitedFor)
            m_state.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kLocked = 1;
    static constexpr uint32_t kWaitedFor = 2; // locked, and someone may sleep on it

    void lockContended()
    {
        // Whoever takes the lock from here marks it waited for, since it
        // cannot tell whether others still sleep; an unlock then wakes one.
        while (m_state.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
            m_state.wait(kWaitedFor, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_state {kFree};
};

} // namespace platform::dispatch
