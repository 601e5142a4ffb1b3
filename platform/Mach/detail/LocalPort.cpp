// LocalPort: a port whose receive right is in this process: its queue, limit and wake-up fd.
#include "platform/Mach/detail/LocalPort.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/detail/PortSetObject.h"
#include "platform/Mach/detail/PortSpace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>

namespace platform::mach::detail {

namespace {

// The catch of the receiver on this thread that is reading its port's feeds.
struct Catching {
    const LocalPort* port = nullptr;
    LocalPort::Catch* catcher = nullptr;
};
thread_local Catching t_catching;

// Sets this thread's catch while its receiver reads the feeds of `port`.
class CatchingScope {
public:
    CatchingScope(const LocalPort& port, LocalPort::Catch* catcher)
        : m_previous(std::exchange(t_catching, Catching {&port, catcher}))
    {
    }
    ~CatchingScope() { t_catching = m_previous; }
    CatchingScope(const CatchingScope&) = delete;
    CatchingScope& operator=(const CatchingScope&) = delete;

private:
    Catching m_previous;
};

} // namespace

std::shared_ptr<LocalPort> LocalPort::create()
{
    return std::make_shared<LocalPort>(PassKey{});
}

LocalPort::LocalPort(PassKey)
    : PortObject(kTransport)
{
}

LocalPort::~LocalPort() = default;

KernReturn LocalPort::enqueue(KernelMessage& message, bool honourLimit, Deadline deadline)
{
    std::shared_ptr<PortSetObject> set;
    PortFeeds* wakeFeeds = nullptr;
    dispatch::Monitor::Wakeups wakeups;
    {
        auto lock = m_monitor.lock();
        for (;;) {
            if (m_dead)
                return MACH_SEND_INVALID_DEST;
            if (!honourLimit || m_queue.size() < m_queueLimit)
                break;
            if (!waitOnce(m_monitor, lock, deadline, "room in a port's queue") && m_queue.size() >= m_queueLimit && !m_dead)
                return MACH_SEND_TIMED_OUT;
        }
        // What this thread's receiver reads for itself needs no queue, and
        // wakes nobody: every other receiver waits for another message.
        if (catchLocked(message))
            return MACH_MSG_SUCCESS;
        m_queue.push_back(std::move(message));
        m_monitor.notifyAll(wakeups);
        set = m_set.lock();
        if (m_feedWaiters > 0)
            wakeFeeds = m_feeds.get();
    }
    if (wakeFeeds)
        wakeFeeds->wake();
    if (set)
        set->messageArrived();
    return MACH_MSG_SUCCESS;
}

bool LocalPort::catchLocked(KernelMessage& message)
{
    Catch* catcher = t_catching.port == this ? t_catching.catcher : nullptr;
    // Only the first message, and only ahead of nothing: the queue keeps the order.
    if (!catcher || catcher->caught || !m_queue.empty()
        || uint64_t(message.size()) + kMinimumTrailerSize > catcher->capacity)
        return false;
    *catcher->into = std::move(message);
    catcher->caught = true;
    return true;
}

void LocalPort::waitForMessage(PendingDeadline& deadline, Catch* catcher)
{
    auto lock = m_monitor.lock();
    if (!m_queue.empty() || m_dead)
        return;
    if (waitOnFeeds(deadline, lock, catcher))
        return;
    ++m_monitorReceivers;
    (void)waitOnce(m_monitor, lock, deadline.get(), "a message on a port");
    --m_monitorReceivers;
}

bool LocalPort::waitOnFeeds(PendingDeadline& deadline, dispatch::Monitor::Lock& lock, Catch* catcher)
{
    // Waits on the virtual clock stay managed waits on the monitor, which the
    // test World sees. One receiver at a time waits on the feeds: a wake-up
    // there reaches only one, so the others wait on the monitor, which
    // hears of every message the feeds bring too.
    if (!m_feeds || m_feeds->empty() || m_feedWaiters > 0 || !m_set.expired()
        || dispatch::clock_control::isVirtual())
        return false;
    PortFeeds& feeds = *m_feeds;
    bool looks = feeds.looksFirst();
    if (!looks && feeds.mayAwaitMessage()) {
        // A stream's sender on another processor sends again within microseconds: a wait would put us to
        // sleep only for its packet to wake us, costing both sides far more than the look.
        lock.unlock();
        looks = feeds.awaitMessage();
        lock.lock();
        if (!m_queue.empty() || m_dead || m_feedWaiters > 0)
            return true;
    }
    if (looks) {
        FeedPackets packets = packetsToRead();
        lock.unlock();
        CatchingScope catching(*this, catcher);
        bool found = feeds.readWaiting(packets);
        lock.lock();
        if (found || !m_queue.empty() || m_dead || m_feedWaiters > 0)
            return true;
    }
    // The clock is read only now: a receiver that found its message by looking never needed it.
    int timeout = -1;
    if (const auto left = deadline.left()) {
        if (*left <= dispatch::Duration::zero())
            return false;
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*left).count();
        timeout = int(std::min<int64_t>(milliseconds, std::numeric_limits<int>::max()));
    }
    ++m_feedWaiters;
    lock.unlock();
    std::array<uint64_t, 16> ready;
    bool more = false;
    size_t count = feeds.wait(ready, timeout, more);
    lock.lock();
    --m_feedWaiters;
    const FeedPackets packets = packetsToRead();
    lock.unlock();
    // Every feed the kernel named is read, even when a local message came
    // meanwhile: the kernel told nobody else of them.
    CatchingScope catching(*this, catcher);
    for (;;) {
        for (size_t index = 0; index < count; ++index)
            RemoteLink::shared().readFeed(ready[index], packets);
        if (!more)
            break;
        count = feeds.wait(ready, 0, more);
    }
    return true;
}

FeedPackets LocalPort::packetsToRead() const
{
    // What a receiver leaves in a feed waits for the next wait on the feeds,
    // which a receiver waiting on the monitor would not begin until
    // something else woke it: it is read now, for that receiver to take.
    return m_monitorReceivers > 0 ? FeedPackets::All : FeedPackets::One;
}

bool LocalPort::addFeed(int fd, uint64_t token, std::shared_ptr<RemoteControlBlock> queue)
{
    PortFeeds* feeds;
    {
        std::lock_guard lock(m_monitor.mutex());
        if (m_dead)
            return false;
        if (!m_feeds) {
            m_feeds = PortFeeds::create();
            m_feedsMade.store(m_feeds.get(), std::memory_order_release);
        }
        feeds = m_feeds.get();
    }
    return feeds && feeds->add(fd, token, std::move(queue));
}

void LocalPort::removeFeed(int fd)
{
    PortFeeds* feeds;
    {
        std::lock_guard lock(m_monitor.mutex());
        feeds = m_feeds.get();
    }
    if (feeds)
        feeds->remove(fd);
}

PortFeeds* LocalPort::feeds() const
{
    return m_feedsMade.load(std::memory_order_acquire);
}

void LocalPort::readWaitingFeeds()
{
    PortFeeds* feeds;
    {
        std::lock_guard lock(m_monitor.mutex());
        // A receiver blocked on the feeds reads them itself.
        if (!m_feeds || m_feedWaiters > 0)
            return;
        feeds = m_feeds.get();
    }
    // Every feed is read, not only those the kernel would call readable: one
    // that is not may be one whose packet the link's thread has just taken,
    // and reading the feed waits until the link lets go of it, by when that
    // packet is queued. (A sender's earlier message would be missed otherwise.)
    std::array<uint64_t, 16> tokens;
    for (size_t from = 0;;) {
        const size_t count = feeds->tokens(tokens, from);
        for (size_t index = 0; index < count; ++index)
            RemoteLink::shared().readFeed(tokens[index]);
        if (count < tokens.size())
            break;
        from += count;
    }
}

bool LocalPort::isDead() const
{
    std::lock_guard lock(m_monitor.mutex());
    return m_dead;
}

void LocalPort::sendRightAdded(bool made)
{
    std::lock_guard lock(m_monitor.mutex());
    ++m_sendRights;
    if (made)
        ++m_makeSendCount;
}

std::optional<SendOnceRight> LocalPort::takeNoSendersLocked()
{
    if (!m_noSendersNotify.port())
        return std::nullopt;
    return std::move(m_noSendersNotify);
}

void LocalPort::sendRightRemoved()
{
    std::optional<SendOnceRight> notify;
    uint32_t makeSendCount = 0;
    {
        std::lock_guard lock(m_monitor.mutex());
        platform::check(m_sendRights > 0, "send right count below zero");
        if (--m_sendRights == 0 && !m_dead) {
            notify = takeNoSendersLocked();
            makeSendCount = m_makeSendCount;
        }
    }
    if (notify) {
        NoSendersNotification body;
        body.makeSendCount = makeSendCount;
        sendNotification(std::move(*notify),
            makeKernelMessage(MACH_NOTIFY_NO_SENDERS, reinterpret_cast<const std::byte*>(&body) + sizeof(MessageHeader),
                sizeof body - sizeof(MessageHeader)));
    }
}

LocalPort::Take LocalPort::take(uint32_t capacity, ReceiveLarge large, KernelMessage* message, uint32_t* needed)
{
    dispatch::Monitor::Wakeups wakeups;
    std::lock_guard lock(m_monitor.mutex());
    if (m_queue.empty())
        return m_dead ? Take::Dead : Take::Empty;
    KernelMessage& first = m_queue.front();
    uint64_t need = uint64_t(first.size()) + kMinimumTrailerSize;
    if (need > capacity) {
        *needed = first.size();
        if (large == ReceiveLarge::Yes)
            return Take::TooLarge;
    }
    *message = std::move(first);
    m_queue.pop_front();
    m_monitor.notifyAll(wakeups);
    return need > capacity ? Take::TooLarge : Take::Message;
}

void LocalPort::destroy()
{
    MessageRing messages;
    SendOnceRight noSenders;
    std::shared_ptr<PortSetObject> set;
    {
        std::lock_guard lock(m_monitor.mutex());
        if (m_dead)
            return;
        m_dead = true;
        messages = std::move(m_queue);
        noSenders = std::move(m_noSendersNotify);
        set = m_set.lock();
        m_set.reset();
        m_monitor.notifyAll();
        if (m_feedWaiters > 0)
            m_feeds->wake();
    }
    if (set)
        set->remove(*this);
    // The names of our send rights become dead names before the messages and
    // notify right are destroyed, so their notifications see a dead port.
    PortSpace::shared().portDied(*this);
    messages.clear();
}

void LocalPort::setQueueLimit(uint32_t limit)
{
    std::lock_guard lock(m_monitor.mutex());
    m_queueLimit = limit;
    m_monitor.notifyAll();
}

void LocalPort::setContext(uint64_t context)
{
    std::lock_guard lock(m_monitor.mutex());
    m_context = context;
}

uint64_t LocalPort::context() const
{
    std::lock_guard lock(m_monitor.mutex());
    return m_context;
}

PortStatus LocalPort::status() const
{
    std::lock_guard lock(m_monitor.mutex());
    PortStatus status;
    status.messageCount = static_cast<uint32_t>(m_queue.size());
    status.queueLimit = m_queueLimit;
    status.makeSendCount = m_makeSendCount;
    status.sendRights = m_sendRights;
    status.inSet = !m_set.expired();
    status.noSendersRequested = static_cast<bool>(m_noSendersNotify.port());
    return status;
}

std::shared_ptr<PortSetObject> LocalPort::set() const
{
    std::lock_guard lock(m_monitor.mutex());
    return m_set.lock();
}

void LocalPort::setSet(std::shared_ptr<PortSetObject> set)
{
    bool pending;
    PortFeeds* feeds;
    {
        std::lock_guard lock(m_monitor.mutex());
        m_set = set;
        pending = !m_queue.empty();
        feeds = m_feeds.get();
    }
    // A receiver of the port alone may hold them: the link reads them until
    // a receiver of the set waits on them (see PortSetObject.h).
    if (set && feeds)
        RemoteLink::shared().takeBack(*feeds);
    // Messages queued before the port joined wake the set's receivers too.
    if (set && pending)
        set->messageArrived();
}

SendOnceRight LocalPort::requestNoSenders(SendOnceRight notify, uint32_t sync)
{
    SendOnceRight previous;
    std::optional<SendOnceRight> fireNow;
    uint32_t makeSendCount = 0;
    {
        std::lock_guard lock(m_monitor.mutex());
        previous = std::move(m_noSendersNotify);
        m_noSendersNotify = std::move(notify);
        m_noSendersSync = sync;
        if (m_noSendersNotify.port() && sync > 0 && m_sendRights == 0 && m_makeSendCount >= sync) {
            fireNow = takeNoSendersLocked();
            makeSendCount = m_makeSendCount;
        }
    }
    if (fireNow) {
        NoSendersNotification body;
        body.makeSendCount = makeSendCount;
        sendNotification(std::move(*fireNow),
            makeKernelMessage(MACH_NOTIFY_NO_SENDERS, reinterpret_cast<const std::byte*>(&body) + sizeof(MessageHeader),
                sizeof body - sizeof(MessageHeader)));
    }
    return previous;
}

} // namespace platform::mach::detail
