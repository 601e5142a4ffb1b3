// Scheduler: parking, the activity count, the deadline heap and its timer thread.
#include "platform/Dispatch/Scheduler.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

#include "platform/Foundation/Check.h"

namespace platform::dispatch {

namespace {

// Real waits happen here and nowhere else: the real monotonic clock is
// steady_clock on Linux, so a real deadline converts without arithmetic.
std::chrono::steady_clock::time_point toSteady(TimePoint deadline)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline.time_since_epoch()));
}

const char* qosName(QoS qos)
{
    switch (qos) {
    case QoS::Background: return "background";
    case QoS::Utility: return "utility";
    case QoS::Default: return "default";
    case QoS::UserInitiated: return "user-initiated";
    case QoS::UserInteractive: return "user-interactive";
    }
    return "?";
}

} // namespace

Scheduler& Scheduler::shared()
{
    // Never destroyed: detached pool and timer threads may still touch it at exit.
    static Scheduler* scheduler = new Scheduler;
    return *scheduler;
}

void Scheduler::markActive()
{
    m_active.fetch_add(1, std::memory_order_acq_rel);
}

void Scheduler::markInactive()
{
    int before = m_active.fetch_sub(1, std::memory_order_acq_rel);
    platform::check(before > 0, "more managed threads went idle than were active");
    if (before == 1) {
        // Quiescence: the pump may be waiting for exactly this.
        if (ThreadRecord* main = mainThread())
            unpark(*main);
    }
}

bool Scheduler::park(ThreadRecord& thread, TimePoint realDeadline, const char* what)
{
    std::unique_lock lock(thread.m_mutex);
    if (thread.m_token) {
        thread.m_token = false;
        return true;
    }
    thread.m_parked = true;
    thread.m_waitingOn = what;
    if (thread.managed)
        markInactive();
    while (!thread.m_token) {
        if (realDeadline == kDistantFuture)
            thread.m_wake.wait(lock);
        else if (thread.m_wake.wait_until(lock, toSteady(realDeadline)) == std::cv_status::timeout)
            break;
    }
    bool woken = thread.m_token;
    thread.m_token = false;
    thread.m_waitingOn = nullptr;
    if (thread.m_parked) {
        // Timed out: nobody counted us active again, so we do.
        thread.m_parked = false;
        if (thread.managed)
            markActive();
    }
    return woken;
}

void Scheduler::unpark(ThreadRecord& thread)
{
    std::lock_guard lock(thread.m_mutex);
    thread.m_token = true;
    if (thread.m_parked) {
        thread.m_parked = false;
        if (thread.managed)
            markActive();
    }
    thread.m_wake.notify_one();
}

TimerHandle Scheduler::schedule(TimePoint deadline, Work action)
{
    ThreadRecord* wake = nullptr;
    TimerHandle handle;
    {
        std::lock_guard lock(m_heapMutex);
        handle = TimerHandle{deadline, m_nextId++};
        m_heap.emplace(std::make_pair(deadline, handle.id), std::move(action));
        if (!clock_control::isVirtual()) {
            ensureTimerThread();
            if (m_heap.begin()->first.second == handle.id)
                wake = m_timerThread;
        }
    }
    if (wake)
        unpark(*wake);
    return handle;
}

bool Scheduler::cancel(TimerHandle handle)
{
    Work dropped;
    std::lock_guard lock(m_heapMutex);
    auto found = m_heap.find(std::make_pair(handle.deadline, handle.id));
    if (found == m_heap.end())
        return false;
    // The action is destroyed outside no lock of its own; it owns only captures.
    dropped = std::move(found->second);
    m_heap.erase(found);
    return true;
}

std::optional<TimePoint> Scheduler::nextDeadline()
{
    std::lock_guard lock(m_heapMutex);
    if (m_heap.empty())
        return std::nullopt;
    return m_heap.begin()->first.first;
}

void Scheduler::fireDue()
{
    for (;;) {
        Work action;
        {
            std::lock_guard lock(m_heapMutex);
            if (m_heap.empty() || m_heap.begin()->first.first > MonotonicClock::now())
                return;
            auto node = m_heap.extract(m_heap.begin());
            action = std::move(node.mapped());
        }
        action();
    }
}

bool Scheduler::takeWakeUp(ThreadRecord& thread)
{
    std::lock_guard lock(thread.m_mutex);
    return std::exchange(thread.m_token, false);
}

void Scheduler::mainIdleStep(TimePoint limit, const char* what)
{
    ThreadRecord& me = currentThread();
    if (isQuiescent()) {
        // A thread may have woken us after our caller last looked, and gone
        // idle since: its wake-up came before its idleness, so it is seen
        // here. Our caller's condition may hold now; let it look again rather
        // than move the clock or declare that nothing can happen.
        if (takeWakeUp(me))
            return;
        std::optional<TimePoint> next = nextDeadline();
        TimePoint target = next ? std::min(*next, limit) : limit;
        if (target == kDistantFuture)
            platform::fail(std::string("the main thread waits on ") + what
                + " and nothing is scheduled that could wake it\n" + dump());
        if (target > MonotonicClock::now())
            clock_control::setVirtualNow(target);
        fireDue();
        return;
    }
    if (!park(me, clock_control::realNow() + m_watchdog.load(), what) && !isQuiescent())
        platform::fail(std::string("watchdog: the main thread waited on ") + what
            + " and managed threads made no progress\n" + dump());
}

void Scheduler::managedThreadStarting()
{
    m_startedAny.store(true);
    markActive();
}

void Scheduler::managedThreadEnded()
{
    markInactive();
}

void Scheduler::registerThread(ThreadRecord* record)
{
    std::lock_guard lock(m_registryMutex);
    m_threads.push_back(record);
}

void Scheduler::unregisterThread(ThreadRecord* record)
{
    std::lock_guard lock(m_registryMutex);
    std::erase(m_threads, record);
}

std::string Scheduler::dump()
{
    std::string text;
    char line[512];
    snprintf(line, sizeof line, "active managed threads: %d\n", activeCount());
    text += line;
    {
        std::lock_guard lock(m_registryMutex);
        for (ThreadRecord* record : m_threads) {
            std::lock_guard recordLock(record->m_mutex);
            snprintf(line, sizeof line, "  thread %d \"%s\" (%s, %s)%s%s\n", record->tid, record->m_name.c_str(),
                record->managed ? "managed" : "unmanaged", qosName(record->m_qos),
                record->m_parked ? " waiting on " : " running",
                record->m_parked && record->m_waitingOn ? record->m_waitingOn : "");
            text += line;
        }
    }
    std::lock_guard lock(m_heapMutex);
    snprintf(line, sizeof line, "clock %" PRId64 " ns, %zu pending deadlines", MonotonicClock::now().time_since_epoch().count(),
        m_heap.size());
    text += line;
    if (!m_heap.empty()) {
        snprintf(line, sizeof line, ", next at %" PRId64 " ns", m_heap.begin()->first.first.time_since_epoch().count());
        text += line;
    }
    text += "\n";
    return text;
}

void Scheduler::clearDeadlines()
{
    std::map<std::pair<TimePoint, uint64_t>, Work> dropped;
    {
        std::lock_guard lock(m_heapMutex);
        dropped.swap(m_heap);
    }
}

void Scheduler::clockModeChanged()
{
    ThreadRecord* wake = nullptr;
    {
        std::lock_guard lock(m_heapMutex);
        if (!clock_control::isVirtual() && !m_heap.empty())
            ensureTimerThread();
        wake = m_timerThread;
    }
    if (wake)
        unpark(*wake);
}

void Scheduler::ensureTimerThread()
{
    if (m_timerThread)
        return;
    // The timer thread is not managed: it never runs work, only hands it on.
    std::mutex started;
    std::condition_variable ready;
    ThreadRecord* record = nullptr;
    std::thread([&] {
        ThreadRecord& me = currentThread();
        me.setName("dispatch.timers");
        pthread_setname_np(pthread_self(), "dispatch.timers");
        {
            std::lock_guard lock(started);
            record = &me;
            ready.notify_one();
        }
        timerThreadBody();
    }).detach();
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return record != nullptr; });
    m_timerThread = record;
}

void Scheduler::timerThreadBody()
{
    ThreadRecord& me = currentThread();
    for (;;) {
        Work action;
        TimePoint deadline = kDistantFuture;
        {
            std::lock_guard lock(m_heapMutex);
            if (!clock_control::isVirtual() && !m_heap.empty()) {
                if (m_heap.begin()->first.first <= MonotonicClock::now()) {
                    auto node = m_heap.extract(m_heap.begin());
                    action = std::move(node.mapped());
                } else {
                    deadline = m_heap.begin()->first.first;
                }
            }
        }
        if (action) {
            action();
            continue;
        }
        park(me, deadline, "the next deadline");
    }
}

} // namespace platform::dispatch
