// Scheduler: parking, the activity count, the deadline heap and its timer thread.
#include "platform/Dispatch/Scheduler.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include <cerrno>
#include <ctime>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Foundation/Check.h"

namespace platform::dispatch {

namespace {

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
    // Quiescence: a World's pump may be waiting for exactly this. On the real
    // clock nothing waits for it, and the wake-up would only find the main
    // thread back asleep after the work just handed to it, and wake it again.
    if (before == 1 && clock_control::isVirtual()) {
        if (ThreadRecord* main = mainThread())
            unpark(*main);
    }
}

namespace {

// A thread's parking word. Empty: running, no wake-up pending. Notified: a
// wake-up waits to be taken. Parked: blocked, counted idle. Waking: a waker
// has claimed the parked thread and is counting it active; Notified follows
// at once. Every waker's change is a read-modify-write, so a thread that
// takes a wake-up sees what each of its wakers wrote before waking it.
enum ParkState : uint32_t { Empty, Notified, Parked, Waking };

uint32_t* futexWord(std::atomic<uint32_t>& state)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    return reinterpret_cast<uint32_t*>(&state);
}

// Blocks while `state` holds `expected`, until woken or the absolute
// monotonic `deadline` (none when null); false once the deadline passed.
bool futexWait(std::atomic<uint32_t>& state, uint32_t expected, const timespec* deadline)
{
    long result = syscall(SYS_futex, futexWord(state), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, deadline,
        nullptr, FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

// May reach a word whose thread has already left park() and even ended: the
// kernel only looks the address up, and a stray wake-up of whoever waits
// there later is one every futex wait here tolerates.
void futexWake(std::atomic<uint32_t>& state)
{
    syscall(SYS_futex, futexWord(state), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

// Real waits happen here and in pollDescriptors(): the real monotonic clock is
// steady_clock on Linux, CLOCK_MONOTONIC, which a futex's absolute deadline
// is on, so a real deadline converts without arithmetic.
timespec toTimespec(TimePoint deadline)
{
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    return timespec{static_cast<time_t>(seconds.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

// Waits on `poll`'s descriptors until one is ready or the absolute monotonic `deadline` (none when null): false once
// the deadline passed. Their events land in poll.events; the wake-up eventfd's is drained and left out, so a wait
// it alone ended, or an interrupted one, answers true with nothing ready.
bool pollDescriptors(PollWait& poll, const timespec* deadline)
{
    timespec left {};
    if (deadline) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t nanoseconds = (int64_t(deadline->tv_sec) - now.tv_sec) * 1'000'000'000 + (deadline->tv_nsec - now.tv_nsec);
        if (nanoseconds <= 0)
            return false;
        left = timespec{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
    }
    int count = epoll_pwait2(poll.epollFd, poll.events, poll.capacity, deadline ? &left : nullptr, nullptr);
    if (count == 0)
        return false;
    poll.keepReady(count);
    return true;
}

// The deadline the real timer thread waits for, guarded by m_heapMutex (there
// is one scheduler): a deadline set later than it needs no wake-up, which at a
// request's time-out, set and cancelled for every request, was one each.
TimePoint s_timerWaitsUntil = kDistantFuture;

} // namespace

void PollWait::keepReady(int count)
{
    ready = 0;
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == 0) {
            uint64_t wakes;
            (void)!read(wakeFd, &wakes, sizeof wakes);
            continue;
        }
        events[ready++] = events[i];
    }
}

bool Scheduler::park(ThreadRecord& thread, TimePoint realDeadline, const char* what, PollWait* poll)
{
    std::atomic<uint32_t>& state = thread.m_parkState;
    if (poll)
        poll->ready = 0;
    uint32_t expected = Notified;
    if (state.compare_exchange_strong(expected, Empty, std::memory_order_acq_rel))
        return true;
    thread.m_waitingOn.store(what, std::memory_order_relaxed);
    // Seen by any waker that claims the thread below: it writes the eventfd before it lets the thread go, so the
    // descriptor is never written once the thread has left and may have closed it.
    if (poll)
        thread.m_wakeFd.store(poll->wakeFd, std::memory_order_relaxed);
    expected = Empty;
    if (!state.compare_exchange_strong(expected, Parked, std::memory_order_acq_rel)) {
        // Woken between the two looks; only a waker moves Empty, to Notified.
        state.exchange(Empty, std::memory_order_acq_rel);
        thread.m_wakeFd.store(-1, std::memory_order_relaxed);
        thread.m_waitingOn.store(nullptr, std::memory_order_relaxed);
        return true;
    }
    if (thread.managed)
        markInactive();
    const timespec deadline = toTimespec(realDeadline);
    const timespec* until = realDeadline == kDistantFuture ? nullptr : &deadline;
    bool timedOut = false;
    bool woken = true;
    for (;;) {
        uint32_t now = state.load(std::memory_order_acquire);
        if (now == Notified) {
            state.exchange(Empty, std::memory_order_acq_rel);
            break;
        }
        if (now == Parked && (timedOut || (poll && poll->ready > 0))) {
            // Nobody claimed us, so nobody counts us active again: we do.
            if (state.compare_exchange_strong(now, Empty, std::memory_order_acq_rel)) {
                if (thread.managed)
                    markActive();
                woken = !timedOut;
                break;
            }
            continue;
        }
        // While Waking the waker is between two instructions: no deadline then.
        if (poll && now == Parked)
            timedOut = !pollDescriptors(*poll, until);
        else
            timedOut = !futexWait(state, now, now == Parked ? until : nullptr) && now == Parked;
    }
    thread.m_wakeFd.store(-1, std::memory_order_relaxed);
    thread.m_waitingOn.store(nullptr, std::memory_order_relaxed);
    return woken;
}

void Scheduler::unpark(ThreadRecord& thread)
{
    std::atomic<uint32_t>& state = thread.m_parkState;
    uint32_t now = state.load(std::memory_order_relaxed);
    for (;;) {
        if (now == Parked) {
            if (!state.compare_exchange_weak(now, Waking, std::memory_order_acq_rel))
                continue;
            // Counted active before it can run, so quiescence is never seen in between.
            if (thread.managed)
                markActive();
            // A thread parked on descriptors waits in epoll, not on its word: written while it is still held.
            if (const int wakeFd = thread.m_wakeFd.load(std::memory_order_relaxed); wakeFd >= 0) {
                const uint64_t one = 1;
                (void)!write(wakeFd, &one, sizeof one);
            }
            state.exchange(Notified, std::memory_order_acq_rel);
            futexWake(state);
            return;
        }
        // Notified stays Notified and Waking becomes it at once; the exchange
        // still joins our writes to what the woken thread will see.
        const uint32_t next = now == Waking ? Waking : Notified;
        if (state.compare_exchange_weak(now, next, std::memory_order_acq_rel))
            return;
    }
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
            if (deadline < s_timerWaitsUntil) {
                s_timerWaitsUntil = deadline;
                wake = m_timerThread;
            }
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

void Scheduler::holdForWake(ThreadRecord& thread)
{
    thread.m_heldWakes.fetch_add(1, std::memory_order_relaxed);
}

void Scheduler::unparkHeld(ThreadRecord& thread)
{
    unpark(thread);
    thread.m_heldWakes.fetch_sub(1, std::memory_order_release);
}

bool Scheduler::takeWakeUp(ThreadRecord& thread)
{
    uint32_t expected = Notified;
    return thread.m_parkState.compare_exchange_strong(expected, Empty, std::memory_order_acq_rel);
}

void Scheduler::mainIdleStep(TimePoint limit, const char* what, PollWait* poll)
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
        if (target == kDistantFuture && poll) {
            // Only a descriptor can still move anything.
            if (!park(me, clock_control::realNow() + m_watchdog.load(), what, poll))
                platform::fail(std::string("watchdog: the main thread waited on ") + what
                    + " and neither its descriptors nor managed threads made progress\n" + dump());
            return;
        }
        if (target == kDistantFuture)
            platform::fail(std::string("the main thread waits on ") + what
                + " and nothing is scheduled that could wake it\n" + dump());
        if (target > MonotonicClock::now())
            clock_control::setVirtualNow(target);
        fireDue();
        return;
    }
    if (!park(me, clock_control::realNow() + m_watchdog.load(), what, poll) && !isQuiescent())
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
    // A waker may still be about to give a wake-up it decided before this
    // thread left its wait; the record goes only after that.
    while (record->m_heldWakes.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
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
            const uint32_t state = record->m_parkState.load(std::memory_order_acquire);
            const bool parked = state == Parked || state == Waking;
            const char* waitingOn = record->m_waitingOn.load(std::memory_order_relaxed);
            std::lock_guard recordLock(record->m_mutex);
            snprintf(line, sizeof line, "  thread %d \"%s\" (%s, %s)%s%s\n", record->tid, record->m_name.c_str(),
                record->managed ? "managed" : "unmanaged", qosName(record->m_qos), parked ? " waiting on " : " running",
                parked && waitingOn ? waitingOn : "");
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
            if (!action)
                s_timerWaitsUntil = deadline;
        }
        if (action) {
            action();
            continue;
        }
        park(me, deadline, "the next deadline");
    }
}

} // namespace platform::dispatch
