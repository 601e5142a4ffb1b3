// ThreadRecord: what the dispatch layer keeps about each thread that used it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace platform::dispatch {

enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

// One thread that has used this layer. Lives as long as its thread.
class ThreadRecord {
public:
    pid_t tid = 0;
    std::atomic<bool> managed{false};

    std::string name() const;
    void setName(std::string name);
    QoS qos() const;
    void setQoS(QoS qos);

private:
    friend class Scheduler;
    mutable std::mutex m_mutex;
    std::string m_name;                 // Guarded by m_mutex.
    QoS m_qos = QoS::Default;           // Guarded by m_mutex.
    // The parking word, a futex: ParkState. Only the thread itself parks;
    // any thread may wake it, without a lock, so a woken thread never finds
    // its waker still holding something it needs.
    std::atomic<uint32_t> m_parkState{0};
    std::atomic<const char*> m_waitingOn{nullptr};
    std::atomic<uint32_t> m_heldWakes{0}; // Wake-ups decided for this thread and not yet given.
    // While it parks on descriptors (Scheduler::PollWait): the eventfd a waker
    // writes once it has claimed the parked thread, else -1.
    std::atomic<int> m_wakeFd{-1};
};

// The calling thread's record, made on first use.
ThreadRecord& currentThread();

} // namespace platform::dispatch
