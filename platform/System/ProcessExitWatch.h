// platform::system::ProcessExitWatch: a handler on a queue for the exit of any process of the system, a parent among them.
#pragma once

// Watches through a process descriptor (pidfd_open), so the number's later
// reuse by another process is never taken for the watched one. A process
// that is already gone when the watch is made counts as exited: the handler
// is queued at once. The handler runs at most once, and never after cancel()
// has returned on the handler's queue. Any thread.
//
//     auto watch = ProcessExitWatch::create(parent, Queue::main(), [] { std::exit(0); });

#include <functional>
#include <memory>

#include <sys/types.h>

#include "platform/Foundation/Result.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::system {

class ProcessExitWatch {
public:
    // An error only when the system refuses a descriptor for a process that exists.
    [[nodiscard]] static Result<std::shared_ptr<ProcessExitWatch>> create(pid_t pid,
        std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler);
    ~ProcessExitWatch();
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

    pid_t pid() const { return m_pid; }
    void cancel();

    struct State;
    ProcessExitWatch(pid_t pid, std::shared_ptr<State> state);

private:
    const pid_t m_pid;
    const std::shared_ptr<State> m_state;
};

} // namespace platform::system
