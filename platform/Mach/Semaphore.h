// Semaphore: counting semaphores named by send rights, which other processes may hold.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <memory>

// A semaphore is a send right to a one-page memory entry that holds its count;
// sent in a message it reaches another process like any right, and both sides
// wait and signal on the same count (a futex in the shared page). A signal
// with no waiter is kept for the next wait. Destroying the semaphore wakes
// every waiter with KERN_TERMINATED, here and in other processes, and every
// later wait answers the same; the name is released by the destroy.
//
// Waits answer KERN_SUCCESS, KERN_OPERATION_TIMED_OUT once `timeout` passed on
// the dispatch clock (virtual under a test World), KERN_ABORTED when a signal
// handler interrupted the wait, KERN_TERMINATED for a destroyed semaphore, and
// KERN_INVALID_NAME or KERN_INVALID_ARGUMENT for a name that is no semaphore.
// Any thread; signal and wait allocate nothing once a name has been used.
namespace platform::mach {

inline constexpr int SYNC_POLICY_FIFO = 0;

[[nodiscard]] KernReturn semaphoreCreate(PortName* semaphore, int policy, int value);
[[nodiscard]] KernReturn semaphoreDestroy(PortName semaphore);
[[nodiscard]] KernReturn semaphoreSignal(PortName semaphore);
[[nodiscard]] KernReturn semaphoreWait(PortName semaphore, Timeout timeout = kWaitForever);
// Signals `signal`, then waits on `wait`, as one call.
[[nodiscard]] KernReturn semaphoreWaitSignal(PortName wait, PortName signal, Timeout timeout = kWaitForever);

// A semaphore's count found once, for a thread that may not take a lock or
// look a name up (a real-time render thread): by name, every call finds the
// count through the port space and the process's mappings, each under a lock
// of its own. The handle keeps the count mapped while it lives, also past a
// destroy, which its waits answer with KERN_TERMINATED as waits by name do.
// Made and dropped off the real-time thread; its calls from any thread.
class SemaphoreHandle {
public:
    SemaphoreHandle() = default;
    // KERN_SUCCESS and a handle for a semaphore's name; otherwise the status a
    // call by name answers, and `handle` is left as it was.
    [[nodiscard]] static KernReturn find(PortName semaphore, SemaphoreHandle* handle);

    bool isValid() const noexcept { return m_count != nullptr; }
    [[nodiscard]] KernReturn signal() const noexcept;
    [[nodiscard]] KernReturn wait(Timeout timeout = kWaitForever) const noexcept;
    // Signals `signal`, then waits on this one, as one call.
    [[nodiscard]] KernReturn waitSignal(const SemaphoreHandle& signal, Timeout timeout = kWaitForever) const noexcept;

private:
    std::shared_ptr<void> m_entry;  // The memory entry's port: while it lives, its page stays mapped.
    void* m_count = nullptr;
};

} // namespace platform::mach
