// Where a thread last ran, for a peer deciding whether to look at a shared word for a while before it sleeps.
//
// Between two threads at real-time priority, each sleep on a futex or a semaphore sends the sleeper's
// processor idle, and the answer that wakes it is a cross-processor wake-up costing more than the work
// waited for. A side whose peer runs on another processor therefore looks for the answer briefly first;
// a side whose peer shares its processor sleeps at once, which is what lets the peer run. Each side
// records its processor in a word the other reads (written only when it changed, so that the cache line
// stays shared); the word only decides whether to look, so a peer that writes anything there costs at
// most a look.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

namespace platform::mach {

// The processor the calling thread runs on, counted from 1; 0 where the system does not say.
inline uint32_t currentProcessor() noexcept
{
    const int processor = sched_getcpu();
    return processor < 0 ? 0 : uint32_t(processor) + 1;
}

// Records in `word` (a std::atomic<uint32_t>, or a std::atomic_ref over a word of a shared area) where
// the calling thread runs.
template<typename AtomicWord> void noteProcessor(AtomicWord&& word) noexcept
{
    const uint32_t processor = currentProcessor();
    if (processor != 0 && word.load(std::memory_order_relaxed) != processor)
        word.store(processor, std::memory_order_relaxed);
}

// Whether the side whose `word` this is was last seen on another processor than the calling thread's.
template<typename AtomicWord> bool runsElsewhere(AtomicWord&& word) noexcept
{
    const uint32_t seen = word.load(std::memory_order_relaxed);
    const uint32_t processor = currentProcessor();
    return seen != 0 && processor != 0 && seen != processor;
}

// One step of a look at a word another processor writes.
inline void pauseWhileLooking() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// About twenty microseconds of looking: longer than a peer on another processor takes to answer a
// short request, far shorter than a sleep and its wake-up on a busy machine.
inline constexpr int kBriefLooks = 1000;

// Looks at `ready` up to kBriefLooks times; true as soon as it holds.
template<typename Ready> bool lookBriefly(Ready&& ready) noexcept
{
    for (int look = 0; look < kBriefLooks; ++look) {
        if (ready())
            return true;
        pauseWhileLooking();
    }
    return false;
}

} // namespace platform::mach
