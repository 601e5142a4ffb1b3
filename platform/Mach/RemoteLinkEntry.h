// RemoteLinkEntry: one connection, listener or timer of the cross-process link, shared by its reading and sending halves.
#pragma once

#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/RemoteRing.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::mach {

struct RemoteLink::Entry {
    enum class Type { Export, Watch, Listener, Timer };
    Type type = Type::Export;
    RemoteFd fd;
    // A send export's socket instead of `fd`: the reply rights that came on it
    // answer on it, and keep it open after the export closes.
    std::shared_ptr<const RemoteFd> connection;
    uint64_t token = 0;
    std::shared_ptr<detail::LocalPort> port; // exports of local ports and listeners
    detail::SendRight send; // a send export: the right its socket stands for
    detail::SendOnceRight once; // a send-once export (to a local port, or to an answer it relays)
    bool isOnce = false;
    std::shared_ptr<RemoteControlBlock> control; // a send export: where its senders count the queue
    std::weak_ptr<RemotePort> remote; // watches
    // Watches: reply rights by number, until their answers come. Guarded by the link's lock.
    std::vector<std::pair<uint64_t, detail::SendOnceRight>> awaiting;
    bool portGone = false; // a watch kept for its awaited answers after its port went. Guarded likewise.
    std::string path; // listeners
    ino_t inode = 0; // listeners: the socket file this process bound
    // Ports whose receivers wait on this socket themselves (see PortFeeds.h):
    // a send export's port, the reply ports of a watch's answers. Guarded by the link's lock.
    std::vector<std::weak_ptr<detail::LocalPort>> feeding;
    // Whether the link's epoll waits on the socket: only while none of
    // `feeding` was handed over to its receiver (see PortFeeds.h). Guarded by the link's lock.
    bool linkWaits = false;
    uint32_t events = 0; // what the link's epoll waits for
    // Watches: the sockets of send rights to this process's ports lent to the
    // far end (see RemoteWire.h), by local port id, and their numbers' ports.
    // Guarded by the link's lock.
    struct Lent {
        uint64_t number = 0;
        uint64_t sent = 0; // the socket and every number since
        std::weak_ptr<Entry> exported; // the export that reads the socket
    };
    std::unordered_map<uint64_t, Lent> lent;
    std::unordered_map<uint64_t, uint64_t> lentPorts; // number to local port id
    // Send exports: the sockets the far end lent, by number, kept (with the
    // port they reach) until it agrees to their release. Guarded by the link's lock.
    std::unordered_map<uint64_t, Borrowed> borrowed;
    // Held while packets are read and queued, by the link's thread or a
    // receiver, so that one connection's messages keep their order.
    dispatch::InlineMutex reading;
    // A send export's ring, once its sender offered one (see RemoteRingSender.h), and the number of the last
    // message taken by either way. Guarded by `reading`.
    std::unique_ptr<RemoteRing> ring;
    uint64_t lastNumber = 0;
    bool ringOffered = false; // one offer a connection: another is refused
    // Packets read here that did not decode (see RemoteLink::faulted). Guarded by `reading`.
    uint32_t faults = 0;
    // The process that writes the ring: the one that connected the socket (-1 until asked). Guarded by `reading`.
    int32_t ringWriter = -1;

    // The ring is closed before the socket, so its writer sends by the socket from now on and learns that
    // nobody reads; what the ring still held was sent and never taken: a linked clock counts it handled.
    ~Entry();

    int socket() const { return connection ? connection->get() : fd.get(); }
};

// Connections a receiver may read itself: the kernel wakes only one waiter
// per packet, a receiver before the link (see PortFeeds.h).
inline constexpr uint32_t kSharedConnectionEvents = EPOLLIN | EPOLLEXCLUSIVE;

// A close-on-exec copy of `fd`, or nothing when `fd` is -1 or the copy fails.
inline RemoteFd duplicateDescriptor(int fd)
{
    return RemoteFd(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

} // namespace platform::mach
