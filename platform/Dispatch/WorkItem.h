// WorkItem: a block of work that can be cancelled until it starts.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

// Any thread. Submitted with Queue::async or Queue::after; cancel() before it
// starts means it never runs (its captures are released when the queue drops
// it). A work item runs at most once.
class WorkItem {
public:
    static std::shared_ptr<WorkItem> create(Work work);

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Runs the work unless cancelled or already run. Called by queues.
    void perform();

private:
    struct PassKey { };

public:
    WorkItem(PassKey, Work work) : m_work(std::move(work)) { }

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    Work m_work;  // Guarded by m_mutex; emptied when run or cancelled.
};

} // namespace platform::dispatch
