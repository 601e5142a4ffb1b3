// PriorityInheritingMutex: mutexes whose holder runs at the priority of the most urgent thread waiting for it.
#pragma once

#include <pthread.h>

namespace platform::concurrency {

// A real-time thread that waits for a lock an ordinary thread holds would
// otherwise wait as long as the scheduler keeps that thread off the processor,
// which on a busy machine is unbounded; with priority inheritance the holder is
// raised to the waiter's priority until it lets go. Locks that IO threads share
// with ordinary ones are of this kind. Same rules as std::mutex (and
// std::recursive_mutex): usable with std::lock_guard and std::unique_lock, not
// with std::condition_variable.
class PriorityInheritingMutex {
public:
    PriorityInheritingMutex();
    ~PriorityInheritingMutex();
    PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
    PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    pthread_mutex_t* native_handle() { return &m_mutex; }

    // For a lock type of its own over pthread: attributes of a plain or a
    // recursive priority-inheriting mutex, made once, valid for the process.
    static const pthread_mutexattr_t* attributes();
    static const pthread_mutexattr_t* recursiveAttributes();

protected:
    explicit PriorityInheritingMutex(const pthread_mutexattr_t* attributes);

private:
    pthread_mutex_t m_mutex;
};

// The same, taken again by the thread that holds it.
class RecursivePriorityInheritingMutex : public PriorityInheritingMutex {
public:
    RecursivePriorityInheritingMutex();
};

} // namespace platform::concurrency
