// Thread: managed thread start, names and the main-thread question.
#include "platform/Dispatch/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/Dispatch/Monitor.h"

namespace platform::dispatch {

std::unique_ptr<Thread> Thread::start(std::string name, Work body, QoS qos)
{
    std::unique_ptr<Thread> thread(new Thread);
    Scheduler::shared().managedThreadStarting();
    std::mutex started;
    std::condition_variable ready;
    pid_t tid = 0;
    thread->m_thread = std::thread([&, name = std::move(name), body = std::move(body), qos]() mutable {
        ThreadRecord& me = currentThread();
        me.managed = true;
        me.setQoS(qos);
        setCurrentThreadName(name);
        {
            // Notify under the lock: the creator's locals die once it sees tid.
            std::lock_guard lock(started);
            tid = me.tid;
            ready.notify_one();
        }
        body();
        // Destroy the captures while still counted, then leave the count.
        body = Work();
        me.managed = false;
        Scheduler::shared().managedThreadEnded();
    });
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return tid != 0; });
    thread->m_tid = tid;
    return thread;
}

Thread::~Thread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Thread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Thread::detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

std::string kernelThreadName(std::string_view name)
{
    constexpr size_t kLimit = 15;
    if (name.size() <= kLimit)
        return std::string(name);
    size_t end = kLimit;
    // Back off continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end));
}

std::string currentThreadName()
{
    return currentThread().name();
}

void setCurrentThreadName(std::string_view name)
{
    currentThread().setName(std::string(name));
    pthread_setname_np(pthread_self(), kernelThreadName(name).c_str());
}

pid_t currentThreadID()
{
    return currentThread().tid;
}

void sleepFor(Duration duration)
{
    if (duration <= Duration::zero())
        return;
    Monitor monitor;
    auto lock = monitor.lock();
    TimePoint deadline = MonotonicClock::now() + duration;
    while (monitor.waitUntil(lock, deadline, "a sleep")) {
    }
}

bool isMainThread()
{
    // The record first: making it is what registers the main thread, and the
    // operands of == are not sequenced.
    ThreadRecord& self = currentThread();
    return Scheduler::shared().mainThread() == &self;
}

} // namespace platform::dispatch
