// RLYPTPGrandmasterMonitor: the grandmaster of the system's time-synchronisation domain, each change reported on a queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Dispatch/Queue.h"

// The platform's private time-synchronisation framework is opened at run time
// (once per process) from its fixed path below the system root; where it or
// one of its five functions is missing, the monitor logs one ERROR line and
// never calls its handler. Otherwise it reads the grandmaster's identity at
// once and, for every later change, calls the handler on `queue` with the
// identity it knew before and the new one; an identity reported again is no
// change. The framework may call back on any thread, even while the monitor
// ends: its callback's context is a number looked up in a table of live
// monitors, never a pointer to one, so a late call finds nothing rather than
// a monitor that is gone, and a change handed to the queue does nothing once
// the monitor has ended. Made and ended on any thread; ended on `queue`, no
// handler call follows the end.
class RLYPTPGrandmasterMonitor {
public:
    using Handler = std::function<void(uint64_t oldIdentity, uint64_t newIdentity)>;

    static constexpr const char* kFrameworkPath = "/System/Library/PrivateFrameworks/TimeSync.framework/TimeSync";

    RLYPTPGrandmasterMonitor(std::shared_ptr<platform::dispatch::Queue> queue, Handler handler);
    // Removes the change callback, then disposes of the clock.
    ~RLYPTPGrandmasterMonitor();
    RLYPTPGrandmasterMonitor(const RLYPTPGrandmasterMonitor&) = delete;
    RLYPTPGrandmasterMonitor& operator=(const RLYPTPGrandmasterMonitor&) = delete;

    bool isWatching() const { return m_clock != nullptr; }
    // The last identity known; read it on `queue`.
    uint64_t grandmaster() const;

    // Lets go of the framework, so that the next monitor opens it again (tests, while no monitor is alive).
    static void forgetTimeSync();

    // What changes reach, through the table of live monitors; known to the implementation only.
    struct State;

private:
    std::shared_ptr<State> m_state;
    void* m_clock = nullptr;
    uintptr_t m_token = 0;
};
