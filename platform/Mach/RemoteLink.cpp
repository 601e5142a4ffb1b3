// RemoteLink: sending messages to other processes, and the thread that receives and watches for them.
#include "platform/Mach/RemoteLink.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/RemotePort.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/detail/MachClock.h"
#include "platform/Mach/detail/PortSpace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace platform::mach {

struct RemoteLink::Entry {
    enum class Type { Export, Watch, Listener, Timer };
    Type type = Type::Export;
    RemoteFd fd;
    uint64_t token = 0;
    std::shared_ptr<detail::LocalPort> port; // exports and listeners
    detail::SendRight send; // a send export: the right its socket stands for
    detail::SendOnceRight once; // a send-once export
    bool isOnce = false;
    std::shared_ptr<RemoteControlBlock> control; // a send export: where its senders count the queue
    std::weak_ptr<RemotePort> remote; // watches
    std::string path; // listeners
    ino_t inode = 0; // listeners: the socket file this process bound
};

namespace {

constexpr auto kSweepInterval = std::chrono::milliseconds(20);

// A right of an outgoing message, turned into what the packet carries.
struct Outgoing {
    RemoteOutItem out;
    RemoteFd passed; // closed once the packet is sent (the peer has its own copy)
    RemoteFd keptEnd; // our end of a fresh socket pair, read by a new export
    std::shared_ptr<detail::LocalPort> local;
    std::shared_ptr<RemoteControlBlock> control; // of `local`, for a send right
    bool sendOnceToRemote = false;
};

KernReturn socketPair(RemoteFd& ours, RemoteFd& theirs)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return KERN_RESOURCE_SHORTAGE;
    ours.reset(fds[0]);
    theirs.reset(fds[1]);
    return KERN_SUCCESS;
}

RemoteFd duplicate(int fd)
{
    return RemoteFd(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

KernReturn memoryFile(const std::vector<std::byte>& bytes, RemoteFd& file)
{
    file.reset(memfd_create("mach-ool", MFD_CLOEXEC));
    if (!file)
        return KERN_RESOURCE_SHORTAGE;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(file.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return KERN_RESOURCE_SHORTAGE;
        done += size_t(wrote);
    }
    return KERN_SUCCESS;
}

// Receives one packet and its descriptors; nullopt when nothing is waiting,
// an empty packet (with `closed`) when the far end is gone.
std::optional<std::vector<std::byte>> receivePacket(int fd, std::vector<RemoteFd>& fds, bool& closed)
{
    // Only the link's thread reads packets; one buffer of the largest size serves them all.
    static thread_local std::vector<std::byte> buffer(kRemoteMaximumPacket);
    bool truncated = false;
    // Every item and the reply may bring a right and a control block.
    ssize_t got = receiveRemotePacket(fd, buffer, kRemoteMaximumPassed, fds, truncated);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return std::nullopt;
    if (got <= 0) {
        closed = true;
        return std::vector<std::byte> {};
    }
    // A packet cut short, or descriptors that did not all fit, is not the
    // message that was sent: drop it (its descriptors close with `fds`).
    if (truncated) {
        fds.clear();
        return std::vector<std::byte> {};
    }
    return std::vector<std::byte>(buffer.begin(), buffer.begin() + got);
}

} // namespace

RemoteLink& RemoteLink::shared()
{
    // Never destroyed: ports may be released by other static destructors at exit.
    static RemoteLink* link = new RemoteLink;
    return *link;
}

RemoteLink::RemoteLink()
{
    m_epoll.reset(epoll_create1(EPOLL_CLOEXEC));
    platform::check(bool(m_epoll), "the cross-process link needs an epoll descriptor");
    auto timer = std::make_shared<Entry>();
    timer->type = Entry::Type::Timer;
    timer->fd.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    platform::check(bool(timer->fd), "the cross-process link needs a timer");
    itimerspec interval {};
    interval.it_interval.tv_nsec = std::chrono::nanoseconds(kSweepInterval).count();
    interval.it_value = interval.it_interval;
    timerfd_settime(timer->fd.get(), 0, &interval, nullptr);
    add(std::move(timer), EPOLLIN);
    m_thread = std::thread([this] { run(); });
    m_thread.detach();
}

uint64_t RemoteLink::add(std::shared_ptr<Entry> entry, uint32_t events)
{
    int fd = entry->fd.get();
    uint64_t token;
    {
        std::lock_guard lock(m_lock);
        token = m_nextToken++;
        entry->token = token;
        m_entries.emplace(token, std::move(entry));
    }
    epoll_event event {};
    event.events = events;
    event.data.u64 = token;
    if (epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        close(token);
        return 0;
    }
    return token;
}

void RemoteLink::close(uint64_t token)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(token);
        if (found == m_entries.end())
            return;
        entry = std::move(found->second);
        m_entries.erase(found);
    }
    if (entry->fd)
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, entry->fd.get(), nullptr);
    if (entry->type == Entry::Type::Listener) {
        struct stat status;
        if (lstat(entry->path.c_str(), &status) == 0 && status.st_ino == entry->inode)
            unlink(entry->path.c_str());
    }
    // Dropping the entry drops its rights: a send export's right may bring
    // the port's no-senders notification, an unused send-once right its
    // send-once notification. No lock is held here.
}

void RemoteLink::forget(uint64_t token)
{
    close(token);
}

void RemoteLink::run()
{
    epoll_event events[32];
    for (;;) {
        int count = epoll_wait(m_epoll.get(), events, 32, -1);
        if (count < 0 && errno == EINTR)
            continue;
        platform::check(count >= 0, "epoll_wait of the cross-process link failed");
        for (int index = 0; index < count; ++index)
            handle(events[index].data.u64, events[index].events);
    }
}

void RemoteLink::handle(uint64_t token, uint32_t events)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(token);
        if (found == m_entries.end())
            return;
        entry = found->second;
    }
    switch (entry->type) {
    case Entry::Type::Export:
        drain(entry);
        break;
    case Entry::Type::Listener:
        accept(entry);
        break;
    case Entry::Type::Watch:
        if (events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) {
            auto port = entry->remote.lock();
            close(token);
            if (port && port->markDead())
                detail::PortSpace::shared().portDied(*port);
        }
        break;
    case Entry::Type::Timer: {
        uint64_t expirations;
        (void)!read(entry->fd.get(), &expirations, sizeof(expirations));
        sweep();
        break;
    }
    }
}

void RemoteLink::drain(const std::shared_ptr<Entry>& entry)
{
    for (;;) {
        std::vector<RemoteFd> fds;
        bool closed = false;
        auto packet = receivePacket(entry->fd.get(), fds, closed);
        if (!packet)
            return;
        if (closed) {
            close(entry->token);
            return;
        }
        if (packet->empty())
            continue; // a truncated packet, already dropped
        bool counted = false;
        if (packet->size() >= sizeof(RemoteFrameHeader)) {
            RemoteFrameHeader header;
            std::memcpy(&header, packet->data(), sizeof(header));
            counted = header.flags & kRemoteFrameCounted;
        }
        auto frame = decodeRemoteFrame(*packet, fds);
        if (!frame && counted && entry->control)
            entry->control->countOut(); // a dropped message leaves no place taken
        if (frame) {
            detail::KernelMessage message;
            message.bytes.assign(frame.value().message);
            message.destinationKind = entry->isOnce ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND;
            message.reply = adopt(std::move(frame.value().reply));
            message.items.resize(frame.value().items.size());
            for (size_t index = 0; index < message.items.size(); ++index) {
                RemoteItem& item = frame.value().items[index];
                if (item.kind == RemoteItemKind::Memory)
                    message.items[index].memory.bytes = std::move(item.memory);
                else
                    message.items[index].right = adopt(std::move(item));
            }
            if (counted && entry->control) {
                auto receipt = std::make_shared<RemoteControlBlock::Receipt>();
                receipt->block = entry->control;
                message.receipt = std::move(receipt);
            }
            if (entry->isOnce)
                (void)entry->once.consume();
            // The sender already counts the message as sent, so it is queued
            // past the limit rather than holding up every other connection.
            if (entry->port->enqueue(message, false, std::nullopt) != MACH_MSG_SUCCESS) {
                close(entry->token);
                return;
            }
        }
        // A malformed packet is dropped; a send-once connection is used up
        // by its first packet either way.
        if (entry->isOnce) {
            close(entry->token);
            return;
        }
    }
}

void RemoteLink::accept(const std::shared_ptr<Entry>& listener)
{
    for (;;) {
        RemoteFd connection(accept4(listener->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            return;
        // Only processes of this user may reach the name; anyone else is hung up on.
        ucred peer {};
        socklen_t length = sizeof(peer);
        if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
            || peer.uid != geteuid())
            continue;
        if (listener->port->isDead())
            continue;
        // The right exists before the client can hear of it, so the port never
        // counts fewer senders than there are.
        auto entry = std::make_shared<Entry>();
        entry->type = Entry::Type::Export;
        entry->port = listener->port;
        entry->send = detail::SendRight(listener->port, true);
        entry->control = controlOf(listener->port);
        auto hello = encodeRemoteHello(keyOf(listener->port));
        int controlFd = entry->control ? entry->control->fd() : -1;
        auto passed = entry->control ? std::span(&controlFd, 1) : std::span<const int>();
        if (sendRemotePacket(connection.get(), hello, passed) != ssize_t(hello.size()))
            continue;
        entry->fd = std::move(connection);
        add(std::move(entry), EPOLLIN | EPOLLRDHUP);
    }
}

void RemoteLink::sweep()
{
    std::vector<uint64_t> deadTokens;
    {
        std::lock_guard lock(m_lock);
        for (auto& [token, entry] : m_entries) {
            if (entry->port && entry->port->isDead())
                deadTokens.push_back(token);
        }
        for (auto it = m_exported.begin(); it != m_exported.end();) {
            auto port = it->second.port.lock();
            if (!port || port->isDead()) {
                m_localIdByKey.erase(it->second.key);
                it = m_exported.erase(it);
                continue;
            }
            // Remote senders follow the port's limit as it is now.
            if (it->second.control)
                it->second.control->setLimit(port->status().queueLimit);
            ++it;
        }
        for (auto it = m_remoteByKey.begin(); it != m_remoteByKey.end();)
            it = it->second.expired() ? m_remoteByKey.erase(it) : std::next(it);
    }
    for (uint64_t token : deadTokens)
        close(token);
}

void RemoteLink::serve(RemoteFd listener, std::shared_ptr<detail::LocalPort> port, std::string path)
{
    auto entry = std::make_shared<Entry>();
    entry->type = Entry::Type::Listener;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0)
        entry->inode = status.st_ino;
    entry->fd = std::move(listener);
    entry->port = std::move(port);
    entry->path = std::move(path);
    int flags = fcntl(entry->fd.get(), F_GETFL);
    fcntl(entry->fd.get(), F_SETFL, flags | O_NONBLOCK);
    add(std::move(entry), EPOLLIN);
}

bool RemoteLink::stopServing(const std::string& path)
{
    uint64_t token = 0;
    {
        std::lock_guard lock(m_lock);
        for (auto& [candidate, entry] : m_entries) {
            if (entry->type == Entry::Type::Listener && entry->path == path)
                token = candidate;
        }
    }
    if (token)
        close(token);
    return token != 0;
}

RemoteLink::Exported& RemoteLink::exportedLocked(const std::shared_ptr<detail::LocalPort>& port)
{
    auto found = m_exported.find(port->id());
    if (found != m_exported.end())
        return found->second;
    Exported exported {port, PortKey::random(), RemoteControlBlock::create(port->status().queueLimit)};
    m_localIdByKey.emplace(exported.key, port->id());
    return m_exported.emplace(port->id(), std::move(exported)).first->second;
}

PortKey RemoteLink::keyOf(const std::shared_ptr<detail::LocalPort>& port)
{
    std::lock_guard lock(m_lock);
    return exportedLocked(port).key;
}

std::shared_ptr<RemoteControlBlock> RemoteLink::controlOf(const std::shared_ptr<detail::LocalPort>& port)
{
    std::lock_guard lock(m_lock);
    return exportedLocked(port).control;
}

uint64_t RemoteLink::watch(const std::shared_ptr<RemotePort>& port)
{
    auto entry = std::make_shared<Entry>();
    entry->type = Entry::Type::Watch;
    entry->fd = duplicate(port->fd());
    entry->remote = port;
    return add(std::move(entry), EPOLLRDHUP);
}

detail::CarriedRight RemoteLink::adopt(RemoteItem item)
{
    switch (item.kind) {
    case RemoteItemKind::None:
    case RemoteItemKind::Memory:
        return std::monostate {};
    case RemoteItemKind::DeadName:
        return detail::DeadNameRight {};
    case RemoteItemKind::SendOnce:
        return detail::SendOnceRight(
            RemotePort::create(std::move(item.fd), item.key, RemotePort::Kind::SendOnce));
    case RemoteItemKind::Send:
        return adoptSend(std::move(item));
    case RemoteItemKind::MemoryEntry:
        if (auto entry = RemoteMemoryEntryPort::adopt(std::move(item.fd), item.size))
            return detail::SendRight(std::move(entry), false);
        return std::monostate {};
    }
    return std::monostate {};
}

detail::CarriedRight RemoteLink::adoptSend(RemoteItem item)
{
    std::shared_ptr<detail::PortObject> existing;
    {
        std::lock_guard lock(m_lock);
        if (!item.key.isNull()) {
            if (auto found = m_localIdByKey.find(item.key); found != m_localIdByKey.end())
                existing = m_exported[found->second].port.lock();
            else if (auto remote = m_remoteByKey.find(item.key); remote != m_remoteByKey.end())
                existing = remote->second.lock();
        }
    }
    // A right to a port we already reach (or receive) coalesces with it; the
    // extra socket closes and its receiver counts one sender less.
    if (existing && !existing->isDead())
        return detail::SendRight(std::move(existing), false);
    auto control = item.control ? RemoteControlBlock::adopt(item.control.get()) : nullptr;
    auto port = RemotePort::create(std::move(item.fd), item.key, RemotePort::Kind::Send, std::move(control));
    port->m_token = watch(port);
    if (!item.key.isNull()) {
        std::lock_guard lock(m_lock);
        m_remoteByKey[item.key] = port;
    }
    return detail::SendRight(std::move(port), false);
}

KernReturn RemoteLink::transmit(
    RemotePort& port, detail::KernelMessage& message, bool honourLimit, detail::Deadline deadline)
{
    if (port.isDead() || port.fd() < 0)
        return MACH_SEND_INVALID_DEST;
    if (message.bytes.size() > kRemoteMaximumInline || message.items.size() > kRemoteMaximumItems)
        return MACH_SEND_TOO_LARGE;
    auto layout = messageDescriptors(message.bytes);
    if (!layout || layout.value().size() != message.items.size())
        return MACH_SEND_INVALID_DATA;

    // Turn every right and region into something a packet can carry, taking
    // nothing from the message yet.
    auto prepare = [&](detail::CarriedRight& right, Outgoing& outgoing) -> KernReturn {
        if (std::holds_alternative<std::monostate>(right))
            return KERN_SUCCESS;
        if (std::holds_alternative<detail::DeadNameRight>(right)) {
            outgoing.out.kind = RemoteItemKind::DeadName;
            return KERN_SUCCESS;
        }
        if (std::holds_alternative<detail::ReceiveRight>(right))
            return MACH_SEND_INVALID_RIGHT; // receive rights stay in their process
        bool once = std::holds_alternative<detail::SendOnceRight>(right);
        const auto& target = once ? std::get<detail::SendOnceRight>(right).port()
                                  : std::get<detail::SendRight>(right).port();
        if (auto entry = std::dynamic_pointer_cast<RemoteMemoryEntryPort>(target)) {
            // The memory itself travels; the kernel duplicates the descriptor for the peer.
            if (once)
                return MACH_SEND_INVALID_RIGHT;
            outgoing.out = {RemoteItemKind::MemoryEntry, entry->fd(), {}, entry->size()};
            return KERN_SUCCESS;
        }
        outgoing.out.kind = once ? RemoteItemKind::SendOnce : RemoteItemKind::Send;
        if (auto local = std::dynamic_pointer_cast<detail::LocalPort>(target)) {
            if (KernReturn status = socketPair(outgoing.keptEnd, outgoing.passed); status != KERN_SUCCESS)
                return status;
            outgoing.local = local;
            outgoing.out.key = keyOf(local);
            if (!once) {
                outgoing.control = controlOf(local);
                outgoing.out.control = outgoing.control ? outgoing.control->fd() : -1;
            }
        } else if (auto remote = std::dynamic_pointer_cast<RemotePort>(target)) {
            outgoing.passed = duplicate(remote->fd());
            if (!outgoing.passed)
                return MACH_SEND_INVALID_RIGHT;
            outgoing.out.key = remote->key();
            outgoing.sendOnceToRemote = once;
            if (!once && remote->control())
                outgoing.out.control = remote->control()->fd();
        } else {
            return MACH_SEND_INVALID_RIGHT;
        }
        outgoing.out.fd = outgoing.passed.get();
        return KERN_SUCCESS;
    };

    Outgoing reply;
    if (KernReturn status = prepare(message.reply, reply); status != KERN_SUCCESS)
        return status;
    std::vector<Outgoing> items(message.items.size());
    std::vector<std::byte> bytes(message.bytes.data(), message.bytes.data() + message.bytes.size());
    for (size_t index = 0; index < items.size(); ++index) {
        const DescriptorView& view = layout.value()[index];
        if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
            if (KernReturn status = prepare(message.items[index].right, items[index]); status != KERN_SUCCESS)
                return status;
            continue;
        }
        if (view.type != MACH_MSG_OOL_DESCRIPTOR && view.type != MACH_MSG_OOL_VOLATILE_DESCRIPTOR)
            return MACH_SEND_INVALID_TYPE;
        const auto& memory = message.items[index].memory.bytes;
        if (memory.size() > kRemoteMaximumMemory)
            return MACH_SEND_TOO_LARGE;
        if (KernReturn status = memoryFile(memory, items[index].passed); status != KERN_SUCCESS)
            return status;
        items[index].out = {RemoteItemKind::Memory, items[index].passed.get(), {}, memory.size()};
        // Our addresses mean nothing to the receiver, which maps its own.
        OOLDescriptor descriptor;
        std::memcpy(&descriptor, bytes.data() + view.offset, sizeof(descriptor));
        descriptor.address = 0;
        descriptor.size = uint32_t(memory.size());
        std::memcpy(bytes.data() + view.offset, &descriptor, sizeof(descriptor));
    }

    std::vector<RemoteOutItem> records;
    records.reserve(items.size());
    for (const Outgoing& item : items)
        records.push_back(item.out);
    // A place in the receiver's queue, counted in before the packet leaves; a
    // full queue waits as a local one would, up to the deadline.
    const auto& queue = port.control();
    bool counted = false;
    if (honourLimit && queue && port.kind() == RemotePort::Kind::Send) {
        while (!queue->tryCountIn()) {
            if (!queue->waitForRoom(deadline) && detail::hasPassed(deadline))
                return MACH_SEND_TIMED_OUT;
            if (port.isDead())
                return MACH_SEND_INVALID_DEST;
        }
        counted = true;
    }
    auto uncount = [&] {
        if (counted)
            queue->countOut();
    };

    std::vector<int> fds;
    std::vector<std::byte> packet
        = encodeRemoteFrame(bytes, reply.out, records, fds, counted ? kRemoteFrameCounted : 0);

    for (;;) {
        if (sendRemotePacket(port.fd(), packet, fds) >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (honourLimit && detail::hasPassed(deadline)) {
                uncount();
                return MACH_SEND_TIMED_OUT;
            }
            // The receiver is behind; wait for room in short slices, so that
            // the deadline is honoured on whichever clock it was set.
            pollfd waiting {port.fd(), POLLOUT, 0};
            (void)poll(&waiting, 1, 10);
            if (waiting.revents & (POLLHUP | POLLERR))
                errno = EPIPE;
            else
                continue;
        }
        uncount();
        if (errno == EMSGSIZE)
            return MACH_SEND_TOO_LARGE;
        if (port.markDead())
            detail::PortSpace::shared().portDied(port);
        return MACH_SEND_INVALID_DEST;
    }

    // Sent: the rights now live in the packet. Rights to our own ports become
    // exports of the sockets' kept ends; a send-once right to a remote port was
    // passed on and is used up here.
    auto commit = [&](detail::CarriedRight& right, Outgoing& outgoing) {
        if (outgoing.local) {
            auto entry = std::make_shared<Entry>();
            entry->type = Entry::Type::Export;
            entry->fd = std::move(outgoing.keptEnd);
            entry->port = outgoing.local;
            if (auto* once = std::get_if<detail::SendOnceRight>(&right)) {
                entry->isOnce = true;
                entry->once = std::move(*once);
            } else {
                entry->send = std::move(std::get<detail::SendRight>(right));
                entry->control = outgoing.control;
            }
            add(std::move(entry), EPOLLIN | EPOLLRDHUP);
        } else if (outgoing.sendOnceToRemote) {
            auto target = std::get<detail::SendOnceRight>(right).consume();
            if (auto remote = std::dynamic_pointer_cast<RemotePort>(target)) {
                std::lock_guard lock(remote->m_lock);
                remote->m_fd.reset();
                remote->m_dead.store(true, std::memory_order_release);
            }
        }
    };
    commit(message.reply, reply);
    for (size_t index = 0; index < items.size(); ++index)
        commit(message.items[index].right, items[index]);
    return MACH_MSG_SUCCESS;
}

} // namespace platform::mach
