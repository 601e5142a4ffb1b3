// SeqLock: a small value one thread at a time writes and any thread reads without a lock.
#pragma once

// Readers copy the words and retry when a write overlapped them, so a reader
// on a real-time thread never waits on a lock or a writer's scheduling (it
// spins only for the few stores of a write in progress). Writers must be
// serialised by their owner. Every word is an atomic, so the race checker
// sees no plain access to shared memory.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform::media::detail {

template<typename T>
class SeqLock {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit SeqLock(const T& initial = T()) { store(initial); }

    // Any thread; real-time safe.
    T load() const noexcept
    {
        uint64_t words[kWords];
        for (;;) {
            uint64_t before = m_sequence.load(std::memory_order_acquire);
            if (before & 1)
                continue;
            // Acquire on each word keeps the second read of the sequence after
            // them; no fence, which the thread sanitizer cannot follow.
            for (size_t i = 0; i < kWords; ++i)
                words[i] = m_words[i].load(std::memory_order_acquire);
            if (m_sequence.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

    // One writer at a time.
    void store(const T& value) noexcept
    {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        // Release on each word publishes the odd sequence before it: a reader
        // that sees a new word sees the write in progress.
        for (size_t i = 0; i < kWords; ++i)
            m_words[i].store(words[i], std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

private:
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;
    std::atomic<uint64_t> m_sequence{0};
    std::atomic<uint64_t> m_words[kWords];
};

} // namespace platform::media::detail
