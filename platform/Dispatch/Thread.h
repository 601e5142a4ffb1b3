// Thread: managed threads with full names, and questions about the calling thread.
#pragma once

// A thread started here counts for the test World's quiescence (see
// Scheduler.h): it is active except while it waits through this layer
// (Monitor, Semaphore, Group, queues, run loops) or inside an IdleScope.
//
//     auto thread = platform::dispatch::Thread::start("HDXDeviceManager", [] { ... });
//     thread->join();
//
// Linux keeps only 15 bytes of a thread's name; the full name stays in our
// record and is what currentThreadName() returns.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class Thread {
public:
    // Starts `body` on a new managed thread named `name`.
    static std::unique_ptr<Thread> start(std::string name, Work body, QoS qos = QoS::Default);
    ~Thread();  // Joins when still joinable.

    // Waits for the thread to end. The wait is not managed: join only threads
    // that are about to end.
    void join();
    void detach();
    pid_t tid() const { return m_tid; }

private:
    Thread() = default;
    std::thread m_thread;
    pid_t m_tid = 0;
};

// The calling thread's full name (as set through this layer), else the kernel's.
std::string currentThreadName();
// Names the calling thread: the full name in our record, at most 15 bytes
// (cut at a character boundary) for the kernel.
void setCurrentThreadName(std::string_view name);
// The kernel's thread id, the number log headers show.
pid_t currentThreadID();
// True on the thread that pumps the main run loop (the World's thread under test).
bool isMainThread();

// Blocks the calling thread for `duration` on the MonotonicClock, as a
// managed wait (under test the virtual clock decides when it ends).
void sleepFor(Duration duration);

// The first bytes of `name` that fit the kernel's 15-byte limit without
// splitting a UTF-8 sequence.
std::string kernelThreadName(std::string_view name);

} // namespace platform::dispatch
