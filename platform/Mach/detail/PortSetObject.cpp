// PortSetObject: a port set, whose receivers wait for a message on any member.
#include "platform/Mach/detail/PortSetObject.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Mach/detail/UncancellableCalls.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace platform::mach::detail {

namespace {

constexpr uint64_t kWakeToken = 0; // port ids start at 1

} // namespace

std::shared_ptr<PortSetObject> PortSetObject::create()
{
    return std::make_shared<PortSetObject>(PassKey{});
}

void PortSetObject::add(const std::shared_ptr<LocalPort>& port)
{
    {
        std::lock_guard lock(m_monitor.mutex());
        if (m_dead)
            return;
        m_members.insert_or_assign(port->id(), Member {port, nullptr});
    }
    // A port joins the set before it is a member (its feeds must be the link's again first, PortSpace::moveMember):
    // a receiver woken meanwhile for its messages looked, found nothing and waits on, and looks again now.
    messageArrived();
}

void PortSetObject::remove(const LocalPort& port)
{
    std::lock_guard lock(m_monitor.mutex());
    auto found = m_members.find(port.id());
    if (found == m_members.end())
        return;
    // Its feeds stay the port's: they must not wake this set's receiver any more.
    if (const PortFeeds* feeds = found->second.nested; feeds && m_epoll)
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, feeds->descriptor(), nullptr);
    m_members.erase(found);
}

void PortSetObject::destroy()
{
    std::map<uint64_t, Member> members;
    bool wakeFeeds;
    {
        std::lock_guard lock(m_monitor.mutex());
        if (m_dead)
            return;
        m_dead = true;
        members.swap(m_members);
        m_monitor.notifyAll();
        wakeFeeds = m_feedWaiters > 0;
    }
    if (wakeFeeds) {
        uint64_t one = 1;
        (void)!write(m_wake.get(), &one, sizeof(one));
    }
    // Their feeds' epolls may stay in the set's: nobody waits there once it is dead.
    for (auto& [id, member] : members)
        if (auto port = member.port.lock())
            port->setSet(nullptr);
}

bool PortSetObject::isDead() const
{
    std::lock_guard lock(m_monitor.mutex());
    return m_dead;
}

std::vector<std::shared_ptr<LocalPort>> PortSetObject::members() const
{
    std::lock_guard lock(m_monitor.mutex());
    std::vector<std::shared_ptr<LocalPort>> result;
    for (auto& [id, member] : m_members)
        if (auto port = member.port.lock())
            result.push_back(std::move(port));
    return result;
}

void PortSetObject::messageArrived()
{
    bool wakeFeeds;
    {
        dispatch::Monitor::Wakeups wakeups;
        std::lock_guard lock(m_monitor.mutex());
        m_monitor.notifyAll(wakeups);
        wakeFeeds = m_feedsBlocked.load(std::memory_order_acquire);
    }
    if (wakeFeeds) {
        uint64_t one = 1;
        (void)!write(m_wake.get(), &one, sizeof(one));
    }
}

LocalPort::Take PortSetObject::take(uint32_t capacity, ReceiveLarge large, Deadline deadline,
    KernelMessage* message, uint32_t* needed, std::shared_ptr<LocalPort>* member)
{
    auto lock = m_monitor.lock();
    bool lastLook = false;
    bool feedsRead = false;
    for (;;) {
        if (m_dead)
            return LocalPort::Take::Dead;
        // Scan from where the last scan stopped, wrapping around.
        auto next = m_members.lower_bound(m_nextScan);
        for (size_t step = 0; step < m_members.size(); ++step, ++next) {
            if (next == m_members.end())
                next = m_members.begin();
            auto port = next->second.port.lock();
            if (!port)
                continue;
            auto taken = port->take(capacity, large, message, needed);
            if (taken == LocalPort::Take::Message || taken == LocalPort::Take::TooLarge) {
                m_nextScan = port->id() + 1;
                *member = std::move(port);
                return taken;
            }
        }
        if (lastLook) {
            // Messages from other processes may wait in the members' sockets
            // for this set's receivers: what came before the deadline is there
            // for this receive.
            if (feedsRead)
                return LocalPort::Take::Empty;
            readWaitingFeeds(lock);
            feedsRead = true;
            continue;
        }
        // After the deadline, one more scan: a message may have come with it.
        if (hasPassed(deadline))
            lastLook = true;
        else if (!waitOnFeeds(deadline, lock))
            lastLook = !waitOnce(m_monitor, lock, deadline, "a message on a port set");
    }
}

bool PortSetObject::gatherFeedingLocked()
{
    m_feeding.clear();
    for (auto& [id, member] : m_members) {
        auto port = member.port.lock();
        PortFeeds* feeds = port ? port->feeds() : nullptr;
        if (!feeds || feeds->empty())
            continue;
        if (m_epoll && member.nested != feeds) {
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = id;
            if (epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, feeds->descriptor(), &event) != 0 && errno != EEXIST)
                continue;
            member.nested = feeds;
        }
        m_feeding.push_back(std::move(port));
    }
    return !m_feeding.empty();
}

bool PortSetObject::waitOnFeeds(Deadline deadline, dispatch::Monitor::Lock& lock)
{
    // Waits on the virtual clock stay managed waits on the monitor, which
    // the test World sees; one receiver at a time waits on the feeds.
    if (m_feedWaiters > 0 || dispatch::clock_control::isVirtual())
        return false;
    if (!m_epoll) {
        RemoteFd epoll(epoll_create1(EPOLL_CLOEXEC));
        RemoteFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = kWakeToken;
        if (!epoll || !wake || epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &event) != 0)
            return false;
        m_wake = std::move(wake);
        m_epoll = std::move(epoll);
    }
    int timeout = -1;
    if (deadline) {
        auto left = *deadline - dispatch::MonotonicClock::now();
        if (left <= dispatch::Duration::zero())
            return false;
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        timeout = int(std::min<int64_t>(milliseconds, std::numeric_limits<int>::max()));
    }
    if (!gatherFeedingLocked())
        return false;
    ++m_feedWaiters;
    m_feedsBlocked.store(true, std::memory_order_release);
    lock.unlock();
    for (const auto& port : m_feeding)
        port->feeds()->beginWait();
    epoll_event events[16];
    const int count = uncancellableEpollWait(m_epoll.get(), events, int(std::size(events)), timeout);
    m_feedsBlocked.store(false, std::memory_order_release);
    for (const auto& port : m_feeding)
        port->feeds()->endWait();
    // Every member the kernel named is read, even when a local message came
    // meanwhile: the kernel told nobody else of them.
    for (int index = 0; index < count; ++index) {
        if (events[index].data.u64 == kWakeToken) {
            uint64_t wakes;
            (void)!read(m_wake.get(), &wakes, sizeof(wakes));
            continue;
        }
        auto ready = std::find_if(m_feeding.begin(), m_feeding.end(),
            [id = events[index].data.u64](const auto& port) { return port->id() == id; });
        if (ready != m_feeding.end())
            (*ready)->readWaitingFeeds();
    }
    m_feeding.clear();
    lock.lock();
    --m_feedWaiters;
    return true;
}

void PortSetObject::readWaitingFeeds(dispatch::Monitor::Lock& lock)
{
    // A receiver blocked on the feeds reads them itself.
    if (m_feedWaiters > 0 || !gatherFeedingLocked())
        return;
    ++m_feedWaiters;
    lock.unlock();
    for (const auto& port : m_feeding)
        port->readWaitingFeeds();
    m_feeding.clear();
    lock.lock();
    --m_feedWaiters;
}

} // namespace platform::mach::detail
