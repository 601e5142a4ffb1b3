// TaskRecord: what every running task carries: its cancellation, priority, children and current executor.
#pragma once

// Not for system code: Task, TaskGroup, sleep, continuations and streams
// build on this. A task's coroutines run only as jobs on its current
// executor (a dispatch queue: the main queue for the main actor, an actor's
// serial queue, or a global queue), and whoever resumes a suspended task does
// so through schedule(), so the task always continues where it was isolated.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Concurrency/TaskPriority.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::concurrency::detail {

class TaskRecord : public std::enable_shared_from_this<TaskRecord> {
public:
    using Executor = std::shared_ptr<dispatch::Queue>;

    TaskRecord(TaskPriority priority, Executor executor);
    virtual ~TaskRecord() = default;
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;

    // Any thread. Marks the task cancelled, runs its cancellation handlers on
    // this thread (outside any lock of ours) and cancels its children. Only
    // the first call does anything.
    void cancel();
    bool isCancelled() const;

    // Any thread. Registers `handler` to run when the task is cancelled and
    // returns its id; when the task is already cancelled, runs it at once and
    // returns 0. A handler runs at most once.
    uint64_t addCancellationHandler(std::function<void()> handler);
    void removeCancellationHandler(uint64_t id);

    // A child is cancelled with its parent, at once when the parent already is.
    void addChild(const std::shared_ptr<TaskRecord>& child);

    TaskPriority priority() const { return m_priority; }
    Executor executor() const;
    void setExecutor(Executor executor);

    // Any thread: resumes `handle` as a job of this task on its current executor.
    void schedule(std::coroutine_handle<> handle);
    // On the executor's thread: runs `handle` now as this task's job.
    void resumeHere(std::coroutine_handle<> handle);

private:
    const TaskPriority m_priority;
    mutable std::mutex m_mutex;
    Executor m_executor;                                  // Guarded by m_mutex.
    bool m_cancelled = false;                             // Guarded by m_mutex.
    uint64_t m_nextHandlerID = 1;                         // Guarded by m_mutex.
    std::map<uint64_t, std::function<void()>> m_handlers; // Guarded by m_mutex.
    std::vector<std::weak_ptr<TaskRecord>> m_children;    // Guarded by m_mutex.
};

// The task whose job runs on the calling thread, or null outside any task.
TaskRecord* currentTask() noexcept;
std::shared_ptr<TaskRecord> currentTaskShared();
// Like currentTask(), but stops the process when there is none: awaiting
// outside a task is a programming fault.
TaskRecord& requireCurrentTask();

// The executor a new task inherits from the calling code: the current task's,
// else the main queue on the main thread, else the default global queue.
TaskRecord::Executor inheritedExecutor();
TaskPriority inheritedPriority();
TaskRecord::Executor globalExecutor(TaskPriority priority);

} // namespace platform::concurrency::detail
