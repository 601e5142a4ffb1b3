// WorkItem: a block of work that can be cancelled until it starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class Queue;

// Any thread. Submitted with Queue::async or Queue::after; cancel() before it
// starts means it never runs (its captures are released when the queue drops
// it). A work item runs at most once. Cancelled before its deadline, it takes
// the deadline out of the clock's heap at once: an item cancelled soon after
// it was set, a request's time-out, costs neither a place in the heap nor a
// wake-up of the timer thread when its time would have come.
class WorkItem {
public:
    static std::shared_ptr<WorkItem> create(Work work);

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Runs the work unless cancelled or already run. Called by queues.
    void perform();

    // Called by Queue::after: hands `item` to `queue` at `deadline`, unless it
    // is cancelled first. An item already cancelled is not scheduled at all.
    static void scheduleOn(const std::shared_ptr<WorkItem>& item, TimePoint deadline, std::shared_ptr<Queue> queue);

private:
    struct PassKey { };
    // A deadline of this item in the clock's heap, and the ticket its action
    // carries to say it has fired.
    struct Deadline {
        uint64_t ticket;
        TimerHandle handle;
    };

    void deadlineReached(uint64_t ticket);

public:
    WorkItem(PassKey, Work work) : m_work(std::move(work)) { }

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    Work m_work;  // Guarded by m_mutex; emptied when run or cancelled.
    // Guarded by m_mutex: the deadlines that have not fired yet. Held across
    // scheduling, so a deadline's action never fires before it is recorded.
    std::vector<Deadline> m_deadlines;
    uint64_t m_nextTicket = 1;  // Guarded by m_mutex.
};

} // namespace platform::dispatch
