// PortFeeds: the sockets that bring one local port its messages from other processes, for its receiver to wait on.
#pragma once

#include "platform/Mach/RemoteFd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::mach::detail {

// A receiver that waits on its port alone waits here, in the kernel, on the
// port's connections themselves, so that a packet wakes it and nobody else:
// it reads the packet into the port's queue itself, rather than the link's
// thread reading it and waking it after. Every socket is registered here
// before it is registered with the link, and both exclusively: the kernel
// wakes a waiting receiver first and the link only when no receiver waits.
// A receiver woken must read every feed it was told of, or nobody would.
// Local senders wake it through wake(). Any thread.
class PortFeeds {
public:
    // Null when the process is out of descriptors.
    static std::unique_ptr<PortFeeds> create();

    // `token` names the feed to RemoteLink::readFeed.
    bool add(int fd, uint64_t token);
    // Before `fd` closes, or when its reader stops reading it.
    void remove(int fd);
    bool empty() const { return m_count.load(std::memory_order_acquire) == 0; }

    // Blocks (for `timeoutMilliseconds`, -1 for ever) until a feed is readable
    // or wake() is called; the readable feeds' tokens go to `ready`. Returns
    // how many; `more` says that others may be readable still (ask again).
    size_t wait(std::span<uint64_t> ready, int timeoutMilliseconds, bool& more);
    void wake();

private:
    PortFeeds(RemoteFd epoll, RemoteFd wake);

    RemoteFd m_epoll;
    RemoteFd m_wake; // an eventfd
    std::atomic<int> m_count {0};
};

} // namespace platform::mach::detail
