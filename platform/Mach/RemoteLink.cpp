// RemoteLink: the thread that receives and watches for other processes, and the rights that come from them.
#include "platform/Mach/RemoteLinkEntry.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/RemotePort.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/detail/PortSpace.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace platform::mach {

namespace {

constexpr auto kSweepInterval = std::chrono::milliseconds(20);

// Receives one packet and its descriptors; nullopt when nothing is waiting,
// an empty packet (with `closed`) when the far end is gone.
std::optional<std::vector<std::byte>> receivePacket(int fd, std::vector<RemoteFd>& fds, bool& closed)
{
    // The link's thread and receivers reading their own connections: one
    // buffer of the largest size serves each.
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

uint64_t RemoteLink::add(std::shared_ptr<Entry> entry, uint32_t events, std::shared_ptr<detail::LocalPort> feeds)
{
    int fd = entry->socket();
    uint64_t token;
    {
        std::lock_guard lock(m_lock);
        token = m_nextToken++;
        entry->token = token;
        // The port's receivers wait on the socket ahead of the link.
        if (feeds && feeds->addFeed(fd, token))
            entry->feeding.push_back(feeds);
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
    std::vector<std::weak_ptr<detail::LocalPort>> feeding;
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(token);
        if (found == m_entries.end())
            return;
        entry = std::move(found->second);
        m_entries.erase(found);
        feeding.swap(entry->feeding);
    }
    // Before the socket may close: a receiver must not wait on it any more.
    for (auto& weak : feeding) {
        if (auto port = weak.lock())
            port->removeFeed(entry->socket());
    }
    if (entry->socket() >= 0)
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, entry->socket(), nullptr);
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
    {
        // Answers still due keep the watch reading; the far end hears that no
        // more requests come, so the right counts as gone there at once.
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(token);
        if (found != m_entries.end() && !found->second->awaiting.empty()) {
            found->second->portGone = true;
            ::shutdown(found->second->fd.get(), SHUT_WR);
            return;
        }
    }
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

void RemoteLink::readFeed(uint64_t token)
{
    handle(token, EPOLLIN);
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
    case Entry::Type::Export: {
        std::lock_guard reading(entry->reading);
        drain(entry);
        break;
    }
    case Entry::Type::Listener:
        accept(entry);
        break;
    case Entry::Type::Watch:
        if (events & EPOLLIN) {
            std::lock_guard reading(entry->reading);
            readAnswers(entry);
        } else if (events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) {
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

detail::KernelMessage RemoteLink::messageOf(RemoteFrame& frame, Disposition destinationKind)
{
    detail::KernelMessage message;
    message.bytes.assign(frame.message);
    message.destinationKind = destinationKind;
    message.reply = adopt(std::move(frame.reply));
    message.items.resize(frame.items.size());
    for (size_t index = 0; index < message.items.size(); ++index) {
        RemoteItem& item = frame.items[index];
        if (item.kind == RemoteItemKind::Memory)
            message.items[index].memory.bytes = std::move(item.memory);
        else
            message.items[index].right = adopt(std::move(item));
    }
    return message;
}

void RemoteLink::readAnswers(const std::shared_ptr<Entry>& watch)
{
    for (;;) {
        std::vector<RemoteFd> fds;
        bool closed = false;
        auto packet = receivePacket(watch->fd.get(), fds, closed);
        if (!packet)
            return;
        if (closed) {
            // Answers still due die with the connection: their rights tell
            // their ports, as a server that ended holding them would.
            auto port = watch->remote.lock();
            close(watch->token);
            if (port && port->markDead())
                detail::PortSpace::shared().portDied(*port);
            return;
        }
        auto frame = decodeRemoteFrame(*packet, fds);
        if (!frame || frame.value().answers == 0)
            continue; // nothing but answers comes this way
        detail::SendOnceRight reply;
        bool finished = false;
        {
            std::lock_guard lock(m_lock);
            auto& awaiting = watch->awaiting;
            auto found = std::find_if(awaiting.begin(), awaiting.end(),
                [&](const auto& waiting) { return waiting.first == frame.value().answers; });
            if (found != awaiting.end()) {
                reply = std::move(found->second);
                awaiting.erase(found);
            }
            finished = watch->portGone && awaiting.empty();
        }
        if (auto target = reply.consume()) {
            detail::KernelMessage message = messageOf(frame.value(), MACH_MSG_TYPE_PORT_SEND_ONCE);
            // A reply port destroyed meanwhile drops the answer, rights and all.
            (void)target->enqueue(message, false, std::nullopt);
        }
        if (finished) {
            close(watch->token);
            return;
        }
    }
}

void RemoteLink::drain(const std::shared_ptr<Entry>& entry)
{
    for (;;) {
        std::vector<RemoteFd> fds;
        bool closed = false;
        auto packet = receivePacket(entry->socket(), fds, closed);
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
        if (frame && frame.value().answers != 0)
            frame = Error {kRemoteWireErrorDomain, MACH_RCV_INVALID_DATA, "an answer where requests come"};
        if (!frame && counted && entry->control)
            entry->control->countOut(); // a dropped message leaves no place taken
        if (frame) {
            uint64_t replyNumber = 0;
            if (frame.value().reply.kind == RemoteItemKind::ReplyOnConnection) {
                // Only a send right's connection is read both ways.
                replyNumber = entry->connection ? frame.value().reply.size : 0;
                frame.value().reply = RemoteItem {};
            }
            detail::KernelMessage message = messageOf(
                frame.value(), entry->isOnce ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND);
            if (replyNumber != 0)
                message.reply = detail::SendOnceRight(RemotePort::createAnswer(entry->connection, replyNumber));
            if (counted && entry->control) {
                auto receipt = std::make_shared<RemoteControlBlock::Receipt>();
                receipt->block = entry->control;
                message.receipt = std::move(receipt);
            }
            // A send-once export's right says where its one message goes: a
            // local port, or an answer this process passes on.
            std::shared_ptr<detail::PortObject> target = entry->port;
            if (entry->isOnce)
                target = entry->once.consume();
            // The sender already counts the message as sent, so it is queued
            // past the limit rather than holding up every other connection.
            if (!target || target->enqueue(message, false, std::nullopt) != MACH_MSG_SUCCESS) {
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
        entry->connection = std::make_shared<const RemoteFd>(std::move(connection));
        add(std::move(entry), kSharedConnectionEvents, listener->port);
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
    entry->fd = duplicateDescriptor(port->fd());
    entry->remote = port;
    return add(std::move(entry), kSharedConnectionEvents);
}

uint64_t RemoteLink::awaitAnswer(RemotePort& port, detail::SendOnceRight& reply, std::shared_ptr<Entry>& watch)
{
    if (port.kind() != RemotePort::Kind::Send || port.token() == 0)
        return 0;
    std::lock_guard lock(m_lock);
    auto found = m_entries.find(port.token());
    if (found == m_entries.end() || found->second->portGone)
        return 0;
    watch = found->second;
    uint64_t number = m_nextAnswer++;
    // The reply port's receiver waits on the connection from now on, ahead of
    // the link, whose registration moves behind it.
    auto local = std::static_pointer_cast<detail::LocalPort>(reply.port());
    bool feeding = std::any_of(watch->feeding.begin(), watch->feeding.end(),
        [&](const std::weak_ptr<detail::LocalPort>& port) {
            return !port.owner_before(local) && !local.owner_before(port);
        });
    if (!feeding && local->addFeed(watch->fd.get(), watch->token)) {
        watch->feeding.push_back(local);
        epoll_event event {};
        event.events = kSharedConnectionEvents;
        event.data.u64 = watch->token;
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, watch->fd.get(), nullptr);
        epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, watch->fd.get(), &event);
    }
    watch->awaiting.emplace_back(number, std::move(reply));
    return number;
}

void RemoteLink::stopAwaiting(Entry& watch, uint64_t number, detail::SendOnceRight& reply)
{
    std::lock_guard lock(m_lock);
    auto found = std::find_if(watch.awaiting.begin(), watch.awaiting.end(),
        [&](const auto& waiting) { return waiting.first == number; });
    if (found == watch.awaiting.end())
        return;
    reply = std::move(found->second);
    watch.awaiting.erase(found);
}

detail::CarriedRight RemoteLink::adopt(RemoteItem item)
{
    switch (item.kind) {
    case RemoteItemKind::None:
    case RemoteItemKind::Memory:
    case RemoteItemKind::ReplyOnConnection: // only a request's reply, which its reader makes
    case RemoteItemKind::MemoryInPacket: // decoded as Memory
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


} // namespace platform::mach
