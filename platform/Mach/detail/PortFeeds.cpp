// PortFeeds: exclusive waits on a local port's connections, and the eventfd that wakes them for local senders.
#include "platform/Mach/detail/PortFeeds.h"

#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/detail/UncancellableCalls.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace platform::mach::detail {

namespace {

// Gathers a port's connections in one epoll set, beside an eventfd through which wake ends a
// blocked wait. A receiver may look before it sleeps: looksFirst decides, and readWaiting reads a
// lone feed without asking epoll. Otherwise wait returns the tokens of ready feeds, which its
// caller passes to RemoteLink::readFeed. m_lock guards the feed list and the choice of control
// block; the look's checks use atomics instead.
constexpr uint64_t kWakeToken = 0; // the link's tokens start at 1

} // namespace

std::unique_ptr<PortFeeds> PortFeeds::create()
{
    RemoteFd epoll(epoll_create1(EPOLL_CLOEXEC));
    RemoteFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!epoll || !wake)
        return nullptr;
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.u64 = kWakeToken;
    if (epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &event) != 0)
        return nullptr;
    return std::unique_ptr<PortFeeds>(new PortFeeds(std::move(epoll), std::move(wake)));
}

PortFeeds::PortFeeds(RemoteFd epoll, RemoteFd wake)
    : m_epoll(std::move(epoll))
    , m_wake(std::move(wake))
{
}

bool PortFeeds::add(int fd, uint64_t token, std::shared_ptr<RemoteControlBlock> queue)
{
    epoll_event event {};
    // Where several epoll sets watch the same socket, EPOLLEXCLUSIVE lets an arrival wake fewer
    // than all of their waiters.
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.u64 = token;
    if (epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    {
        std::lock_guard lock(m_lock);
        m_feeds.emplace_back(fd, token);
        // The block is published only while the feeds that name one agree. Adding blocks A, A, B
        // publishes A, changes nothing, then withdraws it, and a later A does not bring it back.
        // m_queueKept still holds A for a reader that loaded the pointer earlier.
        if (queue && !m_queueMixed) {
            if (!m_queueKept) {
                m_queueKept = std::move(queue);
                m_queue.store(m_queueKept.get(), std::memory_order_release);
            } else if (queue != m_queueKept) {
                m_queueMixed = true;
                m_queue.store(nullptr, std::memory_order_release);
            }
        }
    }
    m_count.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void PortFeeds::remove(int fd)
{
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_feeds, [fd](const auto& feed) { return feed.first == fd; });
    }
    // Counts down only if the fd was registered, so a repeated remove does no harm. The fd must
    // still be open, or the call fails and the count stays.
    if (epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, fd, nullptr) == 0)
        m_count.fetch_sub(1, std::memory_order_acq_rel);
}

bool PortFeeds::looksFirst()
{
    if (!handover.toReceiver.load(std::memory_order_acquire))
        return false;
    // Only one feed is read without a wait (readWaiting).
    if (const RemoteControlBlock* queue = m_queue.load(std::memory_order_acquire);
        queue && queue->queued() > 0 && m_count.load(std::memory_order_acquire) == 1)
        return true;
    if (uint32_t skip = m_looksToSkip.load(std::memory_order_relaxed); skip > 0) {
        m_looksToSkip.store(skip - 1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool PortFeeds::mayAwaitMessage() const
{
    if (!handover.toReceiver.load(std::memory_order_acquire) || m_count.load(std::memory_order_acquire) != 1)
        return false;
    const RemoteControlBlock* queue = m_queue.load(std::memory_order_acquire);
    return queue && queue->senderRunsElsewhere();
}

bool PortFeeds::awaitMessage() const
{
    // The block, once set, is kept to the end (m_queueKept).
    const RemoteControlBlock* queue = m_queue.load(std::memory_order_acquire);
    return queue && queue->awaitMessage();
}

bool PortFeeds::readWaiting(FeedPackets packets)
{
    uint64_t token;
    {
        // The token is copied out so that m_lock is not held while the link reads.
        std::lock_guard lock(m_lock);
        if (m_feeds.size() != 1)
            return false;
        token = m_feeds.front().second;
    }
    const bool found = RemoteLink::shared().readFeed(token, packets);
    // A fruitless look makes the next kLookEvery - 1 calls of looksFirst that reach the skip count
    // return false. Messages seen in the control block of a lone feed bypass it.
    if (!found)
        m_looksToSkip.store(kLookEvery - 1, std::memory_order_relaxed);
    return found;
}

std::vector<uint64_t> PortFeeds::tokens() const
{
    std::lock_guard lock(m_lock);
    std::vector<uint64_t> tokens;
    tokens.reserve(m_feeds.size());
    for (const auto& feed : m_feeds)
        tokens.push_back(feed.second);
    return tokens;
}

size_t PortFeeds::tokens(std::span<uint64_t> into, size_t from) const
{
    std::lock_guard lock(m_lock);
    size_t count = 0;
    // With 20 feeds and room for 16, from 0 yields 16 tokens and from 16 yields 4; the short count
    // ends the caller's loop.
    for (size_t index = from; index < m_feeds.size() && count < into.size(); ++index)
        into[count++] = m_feeds[index].second;
    return count;
}

size_t PortFeeds::wait(std::span<uint64_t> ready, int timeoutMilliseconds, bool& more)
{
    epoll_event events[16];
    const int capacity = int(std::min(ready.size(), std::size(events)));
    const bool blocks = timeoutMilliseconds != 0;
    if (blocks)
        beginWait();
    int count = uncancellableEpollWait(m_epoll.get(), events, capacity, timeoutMilliseconds);
    if (blocks)
        endWait();
    size_t feeds = 0;
    // A failed wait gives -1, so the loop is skipped, `more` is false and no feed is reported.
    for (int index = 0; index < count; ++index) {
        if (events[index].data.u64 == kWakeToken) {
            // Reading resets the eventfd, which would otherwise stay readable and end every later
            // wait at once. It is non-blocking, so a receiver that finds it already reset does not
            // hang.
            uint64_t wakes;
            (void)!read(m_wake.get(), &wakes, sizeof(wakes));
            continue;
        }
        ready[feeds++] = events[index].data.u64;
    }
    // Wake events count too: 16 events with one wake return 15 tokens and still ask for another
    // call.
    more = count == capacity;
    return feeds;
}

void PortFeeds::beginWait()
{
    m_waits.fetch_add(1, std::memory_order_acq_rel);
    m_waiting.fetch_add(1, std::memory_order_acq_rel);
    // endWait does not undo the hand-over, so later calls may look before waiting.
    if (!handover.toReceiver.load(std::memory_order_acquire))
        RemoteLink::shared().handOver(*this);
}

void PortFeeds::endWait()
{
    m_waiting.fetch_sub(1, std::memory_order_acq_rel);
}

void PortFeeds::wake()
{
    // The eventfd keeps its count until read, so a wake sent just before the wait begins still
    // ends it.
    uint64_t one = 1;
    (void)!write(m_wake.get(), &one, sizeof(one));
}

} // namespace platform::mach::detail
