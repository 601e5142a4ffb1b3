// Group: waits for a set of blocks, or runs a block once they are all done.
#pragma once

#include <memory>
#include <vector>

#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class Queue;

// Any thread. enter() and leave() pair up; async() does both around a block.
class Group : public std::enable_shared_from_this<Group> {
public:
    static std::shared_ptr<Group> create();

    void enter();
    void leave();  // Stops the process when it has no matching enter().
    void async(const std::shared_ptr<Queue>& queue, Work work);
    // Submits `work` to `queue` once the group is empty (at once when it is now).
    void notify(const std::shared_ptr<Queue>& queue, Work work);
    // False when the deadline passed with blocks still outstanding.
    bool wait(TimePoint deadline = kDistantFuture);
    bool wait(Duration timeout) { return wait(MonotonicClock::now() + timeout); }

    struct PassKey { };
    explicit Group(PassKey) { }

private:
    struct Notification {
        std::shared_ptr<Queue> queue;
        Work work;
    };
    Monitor m_monitor;
    long m_count = 0;                          // Guarded by m_monitor.
    std::vector<Notification> m_notifications; // Guarded by m_monitor.
};

} // namespace platform::dispatch
