// PortFeeds: the sockets that bring one local port its messages from other processes, for its receiver to wait on.
#pragma once

#include "platform/Dispatch/InlineMutex.h"
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteFd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace platform::mach::detail {

// How much of what waits on a feed one read takes: all of it, or the first
// packet, for a receiver that takes one message at a time and whose next wait
// reports what is left (the feeds' epoll is level-triggered).
enum class FeedPackets { All, One };

// A receiver that waits on its port alone waits here, in the kernel, on the
// port's connections themselves, so that a packet wakes it and nobody else:
// it reads the packet into the port's queue itself, rather than the link's
// thread reading it and waking it after. Every socket is registered here
// before it is registered with the link, and both exclusively: the kernel
// wakes a waiting receiver first and the link only when no receiver waits.
// A receiver woken must read every feed it was told of, or nobody would.
// Local senders wake it through wake().
//
// Between two waits the receiver is busy, and a packet arriving then would
// wake the link's thread, which reads it and wakes the receiver: two thread
// switches where one does. So the receiver's first wait hands the feeds over
// to it (RemoteLink::handOver): the link stops waiting on them, and packets
// wait in their sockets for the receiver's next wait, as they would for a
// reader of a plain socket. The link takes them back when the receiver has
// not waited since its last sweep, so a receiver that went away delays its
// port's messages by two sweeps at most. Any thread.
class PortFeeds {
public:
    // Null when the process is out of descriptors.
    static std::unique_ptr<PortFeeds> create();

    // `token` names the feed to RemoteLink::readFeed. `queue` is the port's
    // count of messages its senders in other processes have sent and nobody
    // has received yet, when the feed brings counted messages.
    bool add(int fd, uint64_t token, std::shared_ptr<RemoteControlBlock> queue = {});
    // Before `fd` closes, or when its reader stops reading it.
    void remove(int fd);
    bool empty() const { return m_count.load(std::memory_order_acquire) == 0; }

    // Blocks (for `timeoutMilliseconds`, -1 for ever) until a feed is readable
    // or wake() is called; the readable feeds' tokens go to `ready`. Returns
    // how many; `more` says that others may be readable still (ask again).
    // A wait that blocks hands the feeds over to the caller; a look (0) does not.
    size_t wait(std::span<uint64_t> ready, int timeoutMilliseconds, bool& more);
    void wake();

    // For a port set's receiver, which waits on the feeds of all its members
    // at once: this epoll descriptor, readable while a feed is (or wake() was
    // called), goes into the set's own, and the receiver brackets each of its
    // blocking waits with these two, as wait() does around its own, so the
    // feeds are handed over to it and the link's sweep sees it waiting.
    int descriptor() const { return m_epoll.get(); }
    void beginWait();
    void endWait();

    // For a receiver about to wait on feeds handed over to it: whether to
    // read first, without waiting, what came on its one feed while it was
    // away (a packet there usually came while it was busy, and reading it
    // takes one system call rather than two). A receiver answered as soon as
    // it asks (a round trip) finds nothing there and pays a call for it, so
    // after a miss only every kLookEvery-th wait looks first, unless the
    // port's count says that a sender has sent something nobody has
    // received yet: a stream then reads on without a wait between its
    // messages. Takes no lock, so a receiver may ask with its port's lock held.
    bool looksFirst();
    // For a receiver that looksFirst() turned away: whether the port's count is worth watching for a moment
    // before the wait, its one sender having last sent from another processor (see
    // RemoteControlBlock::awaitMessage). Takes no lock.
    bool mayAwaitMessage() const;
    // Watches the count for a few microseconds; true when a message waits or a packet was written meanwhile, to be read
    // first. Call it with no lock held: it keeps the processor meanwhile.
    bool awaitMessage() const;
    // Reads that feed, as much as `packets` says; false when nothing came,
    // or there are several feeds, whose readiness a wait learns in one call.
    bool readWaiting(FeedPackets packets);

    // The tokens of the feeds, for the link to hand over or take back.
    std::vector<uint64_t> tokens() const;
    // Those from the `from`-th on, as many as fit in `into`; how many. Allocates nothing.
    size_t tokens(std::span<uint64_t> into, size_t from) const;
    // Waits begun so far, and whether one is under way, for the link's sweep.
    uint64_t waits() const { return m_waits.load(std::memory_order_acquire); }
    bool isWaiting() const { return m_waiting.load(std::memory_order_acquire) > 0; }

    // The link's side of the hand-over. Guarded by the link's lock, but read
    // without it by wait(), which asks the link only when it reads false.
    struct Handover {
        std::atomic<bool> toReceiver {false};
        uint64_t waitsSeen = 0; // at the link's last sweep
    };
    Handover handover;

private:
    PortFeeds(RemoteFd epoll, RemoteFd wake);

    RemoteFd m_epoll;
    RemoteFd m_wake; // an eventfd
    std::atomic<int> m_count {0};
    std::atomic<uint64_t> m_waits {0};
    std::atomic<int> m_waiting {0};
    static constexpr uint32_t kLookEvery = 16;
    std::atomic<uint32_t> m_looksToSkip {0};
    // The count of the first feed that brought one, kept to the end; null
    // again should another count come, which would leave this one stale.
    std::atomic<const RemoteControlBlock*> m_queue {nullptr};
    std::shared_ptr<RemoteControlBlock> m_queueKept; // Guarded by m_lock.
    bool m_queueMixed = false; // Guarded by m_lock.
    mutable dispatch::InlineMutex m_lock;
    std::vector<std::pair<int, uint64_t>> m_feeds; // Guarded by m_lock: descriptor and token.
};

} // namespace platform::mach::detail
