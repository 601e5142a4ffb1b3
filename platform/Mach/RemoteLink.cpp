// RemoteLink: the thread that receives and watches for other processes, and the rights that come from them.
#include "platform/Mach/RemoteLinkEntry.h"

#include "platform/Dispatch/LinkedMessages.h"

#include <array>
#include "platform/Foundation/Check.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/RemotePort.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/detail/MachClock.h"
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
#include <string>
#include <variant>
#include <vector>

namespace platform::mach {

namespace {

constexpr auto kSweepInterval = std::chrono::milliseconds(20);

// Hands each packet waiting on `fd` (with Packets::One, the first only),
// with the descriptors it passed and the process that sent it (0 when the
// socket does not say), to `take(packet, fds, sender)` until `take` returns
// false; an empty packet says that the far end is gone, and is the last. A
// packet cut short, or whose descriptors did not all fit, is not the message
// that was sent: it is dropped unseen (its descriptors closed). True when
// anything was read.
template<typename Take> bool readPackets(int fd, RemoteLink::Packets packets, Take&& take)
{
    // The link's thread and receivers reading their own connections: one
    // batch of the largest packets serves each.
    static thread_local RemotePacketBatch batch;
    const bool one = packets == RemoteLink::Packets::One;
    for (bool read = false;; read = true) {
        int count = one ? batch.receiveOne(fd) : batch.receive(fd);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return read;
        if (count <= 0) {
            std::vector<RemoteFd> none;
            take(std::span<const std::byte> {}, none, 0);
            return true;
        }
        for (size_t index = 0; index < size_t(count); ++index) {
            if (batch.packet(index).empty()) {
                take(batch.packet(index), batch.fds(index), 0);
                return true;
            }
            if (batch.truncated(index)) {
                batch.fds(index).clear();
                platform::dispatch::linked_messages::queued();
                continue;
            }
            const bool more = take(batch.packet(index), batch.fds(index), batch.sender(index));
            // Counted in only now that it is queued: a linked clock must not
            // move between the read and the wake-up of its receiver.
            platform::dispatch::linked_messages::queued();
            if (!more) {
                // The packets read behind it are dropped unseen; none stays in flight.
                for (size_t rest = index + 1; rest < size_t(count); ++rest)
                    if (!batch.packet(rest).empty())
                        platform::dispatch::linked_messages::queued();
                return true;
            }
        }
        if (one || size_t(count) < RemotePacketBatch::kPackets)
            return true; // the socket had no more, or the caller asked for one
    }
}

// Reads and drops every packet waiting on `fd`, the descriptors they passed
// closed, each counted in as handled.
void discardUnread(int fd)
{
    if (fd < 0)
        return;
    std::array<std::byte, 64> buffer;
    for (;;) {
        std::vector<RemoteFd> fds;
        bool truncated = false;
        const ssize_t got = receiveRemotePacket(fd, buffer, kRemoteMaximumPassed, fds, truncated);
        if (got <= 0)
            return; // receiveRemotePacket counted what it read
    }
}

// Sockets of rights let go of close here, after their watches: what the far end wrote to them since (a release
// it asks for, an answer nobody awaits) goes with them, and a linked clock must not wait for it.
// A send-once notice as the answer numbered `number` on `connection`, for a request dropped unread. It never
// waits for room: the link's thread serves every connection, and a peer that does not read loses its own
// notices, nobody else's time.
void sendOnceNotice(std::shared_ptr<const RemoteFd> connection, uint64_t number)
{
    auto answer = RemotePort::createAnswer(std::move(connection), number);
    detail::KernelMessage notice = detail::makeKernelMessage(MACH_NOTIFY_SEND_ONCE, nullptr, 0);
    (void)answer->enqueue(notice, true, detail::deadlineAfter(std::chrono::nanoseconds(0)));
}

template<typename Closing> void discardUnreadOf(const std::vector<Closing>& closing)
{
    if (!platform::dispatch::linked_messages::active())
        return;
    for (const auto& socket : closing)
        discardUnread(socket.socket.get());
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
    uint64_t token;
    bool added;
    PortsKept kept;
    {
        std::lock_guard lock(m_lock);
        token = m_nextToken++;
        entry->token = token;
        entry->events = events;
        // Every packet then says which process sent it, whoever holds the far end.
        const int passCredentials = 1;
        (void)setsockopt(entry->socket(), SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof(passCredentials));
        // The port's receivers wait on the socket ahead of the link.
        if (feeds && feeds->addFeed(entry->socket(), token, entry->control))
            entry->feeding.push_back(feeds);
        added = relinkLocked(*entry, kept);
        m_entries.emplace(token, std::move(entry));
    }
    if (!added) {
        close(token);
        return 0;
    }
    return token;
}

bool RemoteLink::relinkLocked(Entry& entry, PortsKept& kept)
{
    // A port that went is forgotten: a watch adds the reply port of every call
    // made through it, and the references of ports long gone kept each one's
    // memory for the life of the process and made every relink longer.
    std::erase_if(entry.feeding, [](const std::weak_ptr<detail::LocalPort>& port) { return port.expired(); });
    // Worked out afresh each time, so that a port that went while its
    // receiver held the socket leaves nothing behind.
    const bool receiverReads = std::any_of(entry.feeding.begin(), entry.feeding.end(), [&](const auto& weak) {
        auto port = weak.lock();
        detail::PortFeeds* feeds = port ? port->feeds() : nullptr;
        kept.push_back(std::move(port));
        return feeds && feeds->handover.toReceiver.load(std::memory_order_acquire);
    });
    if (receiverReads == !entry.linkWaits)
        return true;
    if (receiverReads) {
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, entry.socket(), nullptr);
        entry.linkWaits = false;
        return true;
    }
    epoll_event event {};
    event.events = entry.events;
    event.data.u64 = entry.token;
    entry.linkWaits = epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, entry.socket(), &event) == 0;
    return entry.linkWaits;
}

size_t RemoteLink::feedingReferences()
{
    std::lock_guard lock(m_lock);
    size_t references = 0;
    for (const auto& [token, entry] : m_entries)
        references += entry->feeding.size();
    return references;
}

void RemoteLink::handOver(detail::PortFeeds& feeds)
{
    PortsKept kept;
    std::lock_guard lock(m_lock);
    if (feeds.handover.toReceiver.load(std::memory_order_acquire))
        return;
    feeds.handover.toReceiver.store(true, std::memory_order_release);
    feeds.handover.waitsSeen = feeds.waits();
    for (uint64_t token : feeds.tokens()) {
        if (auto found = m_entries.find(token); found != m_entries.end())
            relinkLocked(*found->second, kept);
    }
}

void RemoteLink::takeBack(detail::PortFeeds& feeds)
{
    PortsKept kept;
    std::lock_guard lock(m_lock);
    takeBackLocked(feeds, kept);
}

void RemoteLink::takeBackLocked(detail::PortFeeds& feeds, PortsKept& kept)
{
    if (!feeds.handover.toReceiver.load(std::memory_order_acquire))
        return;
    feeds.handover.toReceiver.store(false, std::memory_order_release);
    // Re-added behind the receivers' registrations, and woken at once by
    // what waited meanwhile (the link's epoll is level-triggered).
    for (uint64_t token : feeds.tokens()) {
        if (auto found = m_entries.find(token); found != m_entries.end())
            relinkLocked(*found->second, kept);
    }
}

void RemoteLink::takeBackIdleLocked(PortsKept& kept)
{
    std::vector<detail::PortFeeds*> handedOver;
    for (auto& [token, entry] : m_entries) {
        if (entry->linkWaits || entry->feeding.empty())
            continue;
        // A port that went leaves its socket to the link.
        relinkLocked(*entry, kept);
        for (auto& weak : entry->feeding) {
            auto port = weak.lock();
            detail::PortFeeds* feeds = port ? port->feeds() : nullptr;
            if (!feeds || std::find(handedOver.begin(), handedOver.end(), feeds) != handedOver.end())
                continue;
            handedOver.push_back(feeds);
            kept.push_back(std::move(port)); // keeps its feeds alive meanwhile
        }
    }
    for (detail::PortFeeds* feeds : handedOver) {
        const uint64_t waits = feeds->waits();
        if (!feeds->isWaiting() && waits == feeds->handover.waitsSeen)
            takeBackLocked(*feeds, kept);
        else
            feeds->handover.waitsSeen = waits;
    }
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
    if (entry->socket() >= 0) {
        epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, entry->socket(), nullptr); // harmless when not registered
        // A send export's socket may stay open for the answers still due on it, but nothing is read from it any
        // more: the far end hears so at its next send, as a sender to a dead port does, rather than writing into a
        // socket nobody reads.
        if (entry->type == Entry::Type::Export && entry->connection)
            ::shutdown(entry->socket(), SHUT_RD);
        // What waits unread goes with the socket; a linked clock must not wait for it.
        if (platform::dispatch::linked_messages::active())
            discardUnread(entry->socket());
    }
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
            handle(events[index].data.u64, events[index].events, Packets::All);
    }
}

bool RemoteLink::readFeed(uint64_t token, Packets packets)
{
    return handle(token, EPOLLIN, packets);
}

bool RemoteLink::handle(uint64_t token, uint32_t events, Packets packets)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(token);
        if (found == m_entries.end())
            return false;
        entry = found->second;
    }
    switch (entry->type) {
    case Entry::Type::Export: {
        std::lock_guard reading(entry->reading);
        return drain(entry, packets);
    }
    case Entry::Type::Listener:
        accept(entry);
        break;
    case Entry::Type::Watch:
        if (events & EPOLLIN) {
            std::lock_guard reading(entry->reading);
            return readAnswers(entry, packets);
        } else if (events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) {
            diedAfterDraining(token, entry->remote.lock());
        }
        break;
    case Entry::Type::Timer: {
        uint64_t expirations;
        (void)!read(entry->fd.get(), &expirations, sizeof(expirations));
        sweep();
        break;
    }
    }
    return true;
}

detail::KernelMessage RemoteLink::messageOf(RemoteFrame& frame, Disposition destinationKind, Entry* from)
{
    // Only a send right's connection lends: its reader keeps the lent sockets.
    if (from && (from->isOnce || !from->connection))
        from = nullptr;
    detail::KernelMessage message;
    message.bytes.assign(frame.message);
    message.destinationKind = destinationKind;
    message.reply = adopt(std::move(frame.reply));
    message.items.resize(frame.items.size());
    for (size_t index = 0; index < message.items.size(); ++index) {
        RemoteItem& item = frame.items[index];
        message.items[index].view = item.view;
        if (item.kind == RemoteItemKind::Memory)
            message.items[index].memory = std::move(item.memory);
        else if (item.kind == RemoteItemKind::SendLent)
            message.items[index].right = from ? adoptReference(*from, item.size) : detail::DeadNameRight {};
        else if (item.kind == RemoteItemKind::Send && item.size != 0 && from)
            message.items[index].right = adoptLent(*from, std::move(item));
        else
            message.items[index].right = adopt(std::move(item));
    }
    return message;
}

bool RemoteLink::readAnswers(const std::shared_ptr<Entry>& watch, Packets packets)
{
    return readPackets(watch->fd.get(), packets, [&](std::span<const std::byte> packet, std::vector<RemoteFd>& fds,
                                                     int32_t sender) {
        if (packet.empty()) {
            // Answers still due die with the connection: their rights tell
            // their ports, as a server that ended holding them would.
            diedAfterDraining(watch->token, watch->remote.lock());
            return false;
        }
        if (isRemoteRelease(packet)) {
            if (auto ask = decodeRemoteRelease(packet, fds);
                ask && ask.value().kind == RemoteReleaseKind::Ask)
                answerRelease(*watch, ask.value());
            return true;
        }
        RemoteFrame frame;
        if (!decodeRemoteFrame(packet, fds, frame) || frame.answers == 0)
            return true; // nothing but answers comes this way
        detail::SendOnceRight reply;
        bool finished = false;
        {
            std::lock_guard lock(m_lock);
            auto& awaiting = watch->awaiting;
            auto found = std::find_if(awaiting.begin(), awaiting.end(),
                [&](const auto& waiting) { return waiting.first == frame.answers; });
            if (found != awaiting.end()) {
                reply = std::move(found->second);
                awaiting.erase(found);
            }
            finished = watch->portGone && awaiting.empty();
        }
        if (auto target = reply.consume()) {
            detail::KernelMessage message = messageOf(frame, MACH_MSG_TYPE_PORT_SEND_ONCE);
            message.senderProcess = sender;
            // A reply port destroyed meanwhile drops the answer, rights and all.
            (void)target->enqueue(message, false, std::nullopt);
        }
        if (finished) {
            close(watch->token);
            return false;
        }
        return true;
    });
}

void RemoteLink::diedAfterDraining(uint64_t token, const std::shared_ptr<RemotePort>& port)
{
    close(token);
    if (!port || port->isDead())
        return;
    std::vector<std::shared_ptr<Entry>> exports;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [number, entry] : m_entries) {
            if (entry->type == Entry::Type::Export)
                exports.push_back(entry);
        }
    }
    for (const auto& entry : exports) {
        std::lock_guard reading(entry->reading);
        bool open;
        {
            std::lock_guard lock(m_lock);
            open = m_entries.count(entry->token) != 0;
        }
        // Nothing waiting reads as nothing at once; a closed export's packets went with it.
        if (open)
            (void)drain(entry, Packets::All);
    }
    if (port->markDead())
        detail::PortSpace::shared().portDied(*port);
}

bool RemoteLink::drain(const std::shared_ptr<Entry>& entry, Packets packets)
{
    bool any = false;
    // An entry numbered past the next to come may follow a packet that came
    // meanwhile, sent before it by the same thread: the socket is read once
    // more before it is taken.
    uint64_t readAgainFor = 0;
    for (;;) {
        if (entry->ring) {
            entry->ring->awake();
            packets = Packets::All; // a wait would not say what the ring holds
        }
        bool open = true;
        any |= readPackets(entry->socket(), packets, [&](std::span<const std::byte> packet, std::vector<RemoteFd>& fds,
                                                         int32_t sender) {
            return open = queuePacket(entry, packet, fds, sender);
        });
        if (!open)
            return true;
        bool readAgain = false;
        while (auto next = nextInRing(*entry)) {
            if (*next > entry->lastNumber + 1 && *next != readAgainFor) {
                readAgainFor = *next;
                readAgain = true;
                break;
            }
            any = true;
            if (!queueRingEntry(entry, *next))
                return true;
        }
        if (readAgain)
            continue;
        // A writer from now on wakes us; one that wrote before is read now.
        if (!entry->ring || entry->ring->sleepUnlessWaiting())
            return any;
    }
}

std::optional<uint64_t> RemoteLink::nextInRing(Entry& entry)
{
    if (!entry.ring)
        return std::nullopt;
    auto next = entry.ring->next();
    if (!next && entry.ring->broken())
        entry.ring.reset(); // what its writer sends that way from now on is lost, to it alone
    return next;
}

bool RemoteLink::queueRingEntry(const std::shared_ptr<Entry>& entry, uint64_t number)
{
    // Decoded from a copy, which its writer cannot change under the decoder.
    static thread_local std::unique_ptr<std::byte[]> copy(new std::byte[RemoteRing::kMaximumEntry]);
    const size_t size = entry->ring->take(std::span(copy.get(), RemoteRing::kMaximumEntry));
    std::vector<RemoteFd> none;
    // Only the process that connected the socket writes its ring, as the socket's credentials say.
    if (entry->ringWriter < 0) {
        ucred peer {};
        socklen_t length = sizeof(peer);
        entry->ringWriter = getsockopt(entry->socket(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 ? peer.pid : 0;
    }
    const bool open = queueFrame(entry, std::span(copy.get(), size), none, number, entry->ringWriter);
    platform::dispatch::linked_messages::queued();
    return open;
}

bool RemoteLink::queueRingBefore(const std::shared_ptr<Entry>& entry, uint64_t before)
{
    while (auto next = nextInRing(*entry)) {
        if (*next >= before)
            break;
        if (!queueRingEntry(entry, *next))
            return false;
    }
    return true;
}

bool RemoteLink::queuePacket(
    const std::shared_ptr<Entry>& entry, std::span<const std::byte> packet, std::vector<RemoteFd>& fds, int32_t sender)
{
    if (packet.empty()) {
        // Its ring's entries were written before the socket closed.
        if (queueRingBefore(entry, UINT64_MAX))
            close(entry->token);
        return false;
    }
    if (isRemoteWake(packet))
        return true;
    if (isRemoteRingOffer(packet)) {
        auto file = decodeRemoteRingOffer(packet, fds);
        // Only a send right's connection carries a stream; a second offer is refused.
        if (file && entry->connection && !entry->isOnce && !entry->ringOffered)
            entry->ring = RemoteRing::adopt(std::move(file.value()));
        entry->ringOffered = true;
        return true;
    }
    if (isRemoteRelease(packet)) {
        if (auto answer = decodeRemoteRelease(packet, fds);
            answer && answer.value().kind != RemoteReleaseKind::Ask)
            releaseAnswered(*entry, answer.value());
        return true;
    }
    return queueFrame(entry, packet, fds, 0, sender);
}

bool RemoteLink::queueFrame(const std::shared_ptr<Entry>& entry, std::span<const std::byte> packet,
    std::vector<RemoteFd>& fds, uint64_t ringNumber, int32_t sender)
{
    bool counted = false;
    if (packet.size() >= sizeof(RemoteFrameHeader)) {
        RemoteFrameHeader header;
        std::memcpy(&header, packet.data(), sizeof(header));
        counted = header.flags & kRemoteFrameCounted;
    }
    RemoteFrame frame;
    // An answer where requests come is dropped like any malformed packet.
    auto decoding = decodeRemoteFrame(packet, fds, frame);
    const bool decoded = decoding.ok() && frame.answers == 0;
    if (!decoded && counted && entry->control)
        entry->control->countOut(); // a dropped message leaves no place taken
    // A packet comes after the ring's entries numbered below it, and an unnumbered one after all of them: its
    // sender wrote none since it passed the socket on.
    const uint64_t number = ringNumber != 0 ? ringNumber : frame.sequence;
    if (ringNumber == 0 && entry->ring && !queueRingBefore(entry, number != 0 ? number : UINT64_MAX))
        return false;
    entry->lastNumber = std::max(entry->lastNumber, number);
    if (decoded) {
        uint64_t replyNumber = 0;
        if (frame.reply.kind == RemoteItemKind::ReplyOnConnection) {
            // Only a send right's connection is read both ways.
            replyNumber = entry->connection ? frame.reply.size : 0;
        }
        detail::KernelMessage message = messageOf(
            frame, entry->isOnce ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND, entry.get());
        message.senderProcess = sender;
        if (replyNumber != 0)
            message.reply = detail::SendOnceRight(RemotePort::createAnswer(entry->connection, replyNumber));
        if (counted && entry->control) {
            message.receipt = detail::MessageReceipt(entry->control,
                [](void* block) { static_cast<RemoteControlBlock*>(block)->countOut(); });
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
            return false;
        }
    }
    if (!decoded) {
        // Its reply right goes as a dropped message's does: the request's sender hears the send-once notice.
        if (entry->connection && !entry->isOnce) {
            if (const uint64_t replyNumber = remoteReplyNumberOf(packet))
                sendOnceNotice(entry->connection, replyNumber);
        }
        if (!faulted(*entry, decoding.ok() ? "an answer where requests come" : decoding.error().message)) {
            close(entry->token);
            return false;
        }
    }
    // A malformed packet is dropped; a send-once connection is used up
    // by its first packet either way.
    if (entry->isOnce) {
        close(entry->token);
        return false;
    }
    return true;
}

bool RemoteLink::faulted(Entry& entry, const std::string& reason)
{
    ++entry.faults;
    if (entry.faults == 1) {
        ucred peer {};
        socklen_t length = sizeof(peer);
        const bool known = getsockopt(entry.socket(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
        platform::foundation::systemLog(std::string("mach: dropped a message packet that does not decode (") + reason
            + ") from " + (known ? "process " + std::to_string(peer.pid) : std::string("a peer")) + " on "
            + "a connection to a port of ours"
            + "; after " + std::to_string(kMaximumFaults) + " such packets the connection ends, and later ones go unlogged");
    }
    return entry.faults < kMaximumFaults;
}

RemoteLink::Entry::~Entry()
{
    if (!ring)
        return;
    const size_t unread = ring->close();
    if (platform::dispatch::linked_messages::active()) {
        for (size_t left = unread; left > 0; --left)
            platform::dispatch::linked_messages::queued();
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

void RemoteLink::closeSoon(RemoteFd socket, std::shared_ptr<RemoteControlBlock> control)
{
    std::vector<Closing> closing;
    {
        std::lock_guard lock(m_lock);
        m_closing.push_back({std::move(socket), std::move(control)});
        // Every one holds a descriptor: never so many that the process runs short.
        if (m_closing.size() >= kMaximumClosing)
            closing.swap(m_closing);
    }
    discardUnreadOf(closing);
}

void RemoteLink::sweep()
{
    std::vector<uint64_t> deadTokens;
    std::vector<Closing> closing; // closed after the lock
    PortsKept kept;
    std::vector<Ask> asks;
    std::vector<Borrowed> dropped; // after the lock
    {
        std::lock_guard lock(m_lock);
        closing.swap(m_closing);
        for (auto& [token, entry] : m_entries) {
            if (entry->port && entry->port->isDead())
                deadTokens.push_back(token);
            if (!entry->lent.empty() || !entry->borrowed.empty())
                sweepLendingLocked(*entry, asks, dropped);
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
        takeBackIdleLocked(kept);
    }
    for (const Ask& ask : asks) {
        auto bytes = encodeRemoteRelease(ask.release);
        // A full socket loses the ask; it is asked again a few sweeps on.
        (void)sendRemotePacket(ask.connection->get(), bytes, {});
    }
    discardUnreadOf(closing);
    if (platform::dispatch::linked_messages::active()) {
        for (const Borrowed& borrowed : dropped)
            discardUnread(borrowed.extra.get());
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
    PortsKept kept;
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
        if (watch->linkWaits) {
            epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, watch->fd.get(), nullptr);
            watch->linkWaits = false;
        }
        relinkLocked(*watch, kept);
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
    case RemoteItemKind::SendLent: // a number means something only on the connection that lent it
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

detail::CarriedRight RemoteLink::adoptSend(RemoteItem item, RemoteFd* extra)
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
    if (existing && !existing->isDead()) {
        if (extra)
            *extra = std::move(item.fd);
        else
            closeSoon(std::move(item.fd), nullptr);
        return detail::SendRight(std::move(existing), false);
    }
    // Decoding checked the block (RemoteWire.h).
    auto control = item.control ? RemoteControlBlock::adoptAccepted(std::move(item.control)) : nullptr;
    auto port = RemotePort::create(
        std::move(item.fd), item.key, RemotePort::Kind::Send, std::move(control), item.soleWriter);
    port->m_token = watch(port);
    if (!item.key.isNull()) {
        std::lock_guard lock(m_lock);
        m_remoteByKey[item.key] = port;
    }
    return detail::SendRight(std::move(port), false);
}


} // namespace platform::mach
