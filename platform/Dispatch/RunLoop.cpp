// RunLoop: performs, timers and idle observers served in modes.
#include "platform/Dispatch/RunLoop.h"

#include <algorithm>
#include <iterator>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

namespace {

// The events one wait or look takes in; more ready descriptors wait for the next.
constexpr int kPollEvents = 16;

} // namespace

RunLoop::RunLoop(ThreadRecord* owner) : m_owner(owner), m_isMain(owner == nullptr) { }

// Ends before the thread's record: thread-local objects end in the reverse
// order of their making, and the record is made while the loop's owner is
// named, before the holder is complete. The loop itself is never freed (a
// timer's deadline or a peer may still name it after its thread ended); the
// ended threads' loops stay reachable from here, so that what is kept on
// purpose is not reported as lost.
struct ThreadLoopHolder {
    RunLoop* loop = new RunLoop(&currentThread());
    ~ThreadLoopHolder()
    {
        loop->ownerEnded();
        static std::mutex mutex;
        static auto* endedLoops = new std::vector<RunLoop*>();
        std::lock_guard lock(mutex);
        endedLoops->push_back(loop);
    }
};

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop(nullptr);
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (isMainThread())
        return main();
    thread_local ThreadLoopHolder holder;
    return *holder.loop;
}

void RunLoop::wake()
{
    if (m_isMain) {
        if (ThreadRecord* thread = Scheduler::shared().mainThread())
            Scheduler::shared().unpark(*thread);
        return;
    }
    std::lock_guard lock(m_ownerMutex);
    if (m_owner)
        Scheduler::shared().unpark(*m_owner);
}

void RunLoop::ownerEnded()
{
    {
        std::lock_guard lock(m_ownerMutex);
        m_owner = nullptr;
    }
    // The loop outlives its thread, its descriptors do not: nobody waits on them any more. Only this thread parks
    // on them, so no waker can be about to write the eventfd.
    std::unordered_map<uint64_t, Watch> watches;
    std::lock_guard lock(m_mutex);
    m_ended = true;
    watches.swap(m_watches);
    if (m_epollFd >= 0) {
        close(m_epollFd);
        close(m_wakeFd);
        m_epollFd = m_wakeFd = -1;
    }
}

bool RunLoop::matches(const std::string& itemMode, const std::string& runMode)
{
    const std::string& mode = runMode == kCommonModes ? std::string(kDefaultMode) : runMode;
    if (itemMode == mode)
        return true;
    return itemMode == kCommonModes && (mode == kDefaultMode || mode == kModalPanelMode || mode == kEventTrackingMode);
}

void RunLoop::perform(Work work, std::string mode)
{
    if (!work)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_performs.push_back(Perform{std::move(work), std::move(mode)});
    }
    wake();
}

void RunLoop::addTimer(const std::shared_ptr<RunLoopTimer>& timer, std::string mode)
{
    if (timer)
        timer->arm(*this, std::move(mode));
}

uint64_t RunLoop::addIdleObserver(std::function<void()> observer, std::string mode)
{
    return addIdleObserver(std::move(observer), std::move(mode), 0, true);
}

uint64_t RunLoop::addIdleObserver(std::function<void()> observer, std::string mode, int64_t order, bool repeats)
{
    return addObserver(std::move(observer), std::move(mode), order, repeats, kBeforeWaiting);
}

uint64_t RunLoop::addObserver(std::function<void()> observer, std::string mode, int64_t order, bool repeats, unsigned activities)
{
    std::lock_guard lock(m_mutex);
    uint64_t token = m_nextToken++;
    auto place = std::upper_bound(m_observers.begin(), m_observers.end(), order,
        [](int64_t value, const Observer& other) { return value < other.order; });
    m_observers.insert(place, Observer{token, std::move(observer), std::move(mode), order, repeats, activities});
    return token;
}

void RunLoop::wakeUp()
{
    wake();
}

uint64_t RunLoop::addReadWatch(int fd, std::function<void()> handler)
{
    uint64_t token;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || !handler)
            return 0;
        if (m_epollFd < 0) {
            m_epollFd = epoll_create1(EPOLL_CLOEXEC);
            m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            platform::check(m_epollFd >= 0 && m_wakeFd >= 0, "a run loop can wait on descriptors");
            epoll_event wakeUps {};
            wakeUps.events = EPOLLIN;
            wakeUps.data.u64 = 0;
            platform::check(epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wakeUps) == 0,
                "a run loop's wake-ups can be watched");
        }
        token = m_nextToken++;
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = token;
        if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
            return 0;
        m_watches.emplace(token, Watch{fd, std::make_shared<std::function<void()>>(std::move(handler))});
    }
    // A loop that waited without descriptors waits again with this one.
    wake();
    return token;
}

void RunLoop::removeReadWatch(uint64_t token)
{
    std::shared_ptr<std::function<void()>> handler;
    std::lock_guard lock(m_mutex);
    auto found = m_watches.find(token);
    if (found == m_watches.end())
        return;
    if (m_epollFd >= 0)
        (void)epoll_ctl(m_epollFd, EPOLL_CTL_DEL, found->second.fd, nullptr);
    // Destroyed after the lock is released: declared before it.
    handler = std::move(found->second.handler);
    m_watches.erase(found);
}

bool RunLoop::pollFor(const std::string& mode, PollWait& poll)
{
    std::lock_guard lock(m_mutex);
    if (m_watches.empty() || !matches(kCommonModes, mode))
        return false;
    poll.epollFd = m_epollFd;
    poll.wakeFd = m_wakeFd;
    return true;
}

bool RunLoop::handleEvents(const PollWait& poll)
{
    bool ran = false;
    for (int i = 0; i < poll.ready; ++i) {
        std::shared_ptr<std::function<void()>> handler;
        // By value: an epoll event is packed, and its token is no aligned integer to bind a reference to.
        const uint64_t token = poll.events[i].data.u64;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_watches.find(token);
            if (found == m_watches.end())
                continue;
            handler = found->second.handler;
        }
        (*handler)();
        ran = true;
    }
    return ran;
}

bool RunLoop::pollNow(const std::string& mode)
{
    epoll_event events[kPollEvents];
    PollWait poll;
    poll.events = events;
    poll.capacity = kPollEvents;
    if (!pollFor(mode, poll))
        return false;
    // A wake-up found here was for a wait that did not happen: this pass looks at everything anyway.
    poll.keepReady(std::max(epoll_wait(poll.epollFd, events, kPollEvents, 0), 0));
    return handleEvents(poll);
}

void RunLoop::removeIdleObserver(uint64_t token)
{
    std::vector<Observer> removed;
    std::lock_guard lock(m_mutex);
    auto split = std::stable_partition(m_observers.begin(), m_observers.end(),
        [&](const Observer& observer) { return observer.token != token; });
    std::move(split, m_observers.end(), std::back_inserter(removed));
    m_observers.erase(split, m_observers.end());
}

bool RunLoop::runReady(const std::string& mode)
{
    const bool ran = runPerforms(mode);
    return pollNow(mode) || ran;
}

bool RunLoop::runPerforms(const std::string& mode)
{
    bool ran = false;
    for (;;) {
        Work work;
        {
            std::lock_guard lock(m_mutex);
            auto found = std::find_if(m_performs.begin(), m_performs.end(),
                [&](const Perform& perform) { return matches(perform.mode, mode); });
            if (found == m_performs.end())
                return ran;
            work = std::move(found->work);
            m_performs.erase(found);
        }
        work();
        ran = true;
    }
}

bool RunLoop::hasReady(const std::string& mode) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_performs.begin(), m_performs.end(),
        [&](const Perform& perform) { return matches(perform.mode, mode); });
}

void RunLoop::notifyObservers(const std::string& mode, Activity activity)
{
    // The tokens are taken first and each observer is looked up again just
    // before its call: an earlier observer may remove a later one, or add one
    // (which waits for the next pass).
    std::vector<uint64_t> tokens;
    {
        std::lock_guard lock(m_mutex);
        for (const Observer& observer : m_observers) {
            if ((observer.activities & activity) && matches(observer.mode, mode))
                tokens.push_back(observer.token);
        }
    }
    for (uint64_t token : tokens) {
        std::function<void()> function;
        {
            std::lock_guard lock(m_mutex);
            auto found = std::find_if(m_observers.begin(), m_observers.end(),
                [&](const Observer& observer) { return observer.token == token; });
            if (found == m_observers.end())
                continue;
            if (found->repeats) {
                function = found->function;
            } else {
                function = std::move(found->function);
                m_observers.erase(found);
            }
        }
        function();
    }
}

void RunLoop::dropIdleObservers()
{
    std::vector<Observer> observers;
    std::lock_guard lock(m_mutex);
    observers.swap(m_observers);
}

void RunLoop::reset()
{
    std::deque<Perform> performs;
    std::vector<Observer> observers;
    std::unordered_map<uint64_t, Watch> watches;
    std::lock_guard lock(m_mutex);
    performs.swap(m_performs);
    observers.swap(m_observers);
    watches.swap(m_watches);
    for (auto& [token, watch] : watches)
        (void)epoll_ctl(m_epollFd, EPOLL_CTL_DEL, watch.fd, nullptr);
    m_stopRequested = false;
}

RunLoop::Result RunLoop::runInMode(const std::string& mode, TimePoint deadline, bool returnAfterSourceHandled)
{
    m_modes.push_back(mode);
    Scheduler& scheduler = Scheduler::shared();
    Result result;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested) {
                m_stopRequested = false;
                result = Result::Stopped;
                break;
            }
        }
        // The descriptors are read by the wait; a pass that does not wait, because performs keep coming, looks at
        // them here, so that they are never starved.
        if (runPerforms(mode)) {
            (void)pollNow(mode);
            if (returnAfterSourceHandled) {
                result = Result::HandledSource;
                break;
            }
            continue;
        }
        if (MonotonicClock::now() >= deadline) {
            result = Result::TimedOut;
            break;
        }
        notifyIdle(mode);
        if (hasReady(mode))
            continue;
        ThreadRecord& me = currentThread();
        epoll_event events[kPollEvents];
        PollWait poll;
        poll.events = events;
        poll.capacity = kPollEvents;
        PollWait* descriptors = pollFor(mode, poll) ? &poll : nullptr;
        if (!clock_control::isVirtual()) {
            scheduler.park(me, deadline, "a run loop", descriptors);
        } else if (this == &main() && isMainThread()) {
            scheduler.mainIdleStep(deadline, "the main run loop", descriptors);
        } else {
            TimerHandle wakeUp;
            if (deadline != kDistantFuture)
                wakeUp = scheduler.schedule(deadline, [&me] { Scheduler::shared().unpark(me); });
            scheduler.park(me, kDistantFuture, "a run loop", descriptors);
            if (wakeUp)
                scheduler.cancel(wakeUp);
        }
        if (descriptors && handleEvents(poll) && returnAfterSourceHandled) {
            result = Result::HandledSource;
            break;
        }
    }
    notifyObservers(mode, kExit);
    m_modes.pop_back();
    return result;
}

void RunLoop::run()
{
    runInMode(kDefaultMode, kDistantFuture);
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    wake();
}

std::string RunLoop::currentMode() const
{
    return m_modes.empty() ? std::string() : m_modes.back();
}

} // namespace platform::dispatch
