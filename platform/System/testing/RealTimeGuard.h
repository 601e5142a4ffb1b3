// platform::system::testing::RealTimeGuard: counts the heap calls and lock acquisitions threads make inside real-time regions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::system::testing {

// While a guard lives, every call of the global operator new or delete (any
// form) and every acquisition of a pthread mutex or read-write lock made
// inside a RealTimeRegion (RealTimeRegion.h) is counted, per thread, and the
// stacks of the first few distinct places are kept. Outside regions, and while no guard lives,
// the calls pass straight through. Locks that never reach pthread (the
// dispatch layer's InlineMutex, atomics) are not seen. The counting replaces
// the process's operator new and its pthread lock entry points, so a test
// executable links this only where its tests need it; builds with the address
// or thread sanitizer, which replace the same functions, leave it out and
// isAvailable() says false. One guard at a time; any thread.
class RealTimeGuard {
public:
    struct ThreadCounts {
        pid_t thread = 0;
        uint64_t heapCalls = 0;
        uint64_t locks = 0;
        // Of those, the ones that pass no waiter's priority to their holder
        // (plain mutexes, read-write locks): a real-time thread waiting for
        // one waits as long as the scheduler keeps its holder waiting.
        uint64_t plainLocks = 0;
    };

    static bool isAvailable();

    RealTimeGuard();
    ~RealTimeGuard();
    RealTimeGuard(const RealTimeGuard&) = delete;
    RealTimeGuard& operator=(const RealTimeGuard&) = delete;

    // Forgets what was counted so far (after the cycles that set things up).
    void reset();
    uint64_t heapCalls() const;
    uint64_t locks() const;
    uint64_t plainLocks() const;
    std::vector<ThreadCounts> threads() const;
    // The kept stacks, one frame a line, for a failure message.
    std::string report() const;
};

} // namespace platform::system::testing
