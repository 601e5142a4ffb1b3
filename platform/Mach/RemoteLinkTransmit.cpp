// RemoteLink's sending half: a message's rights and memory turned into one packet on the destination's socket.
#include "platform/Mach/RemoteLinkEntry.h"

#include "platform/Dispatch/LinkedMessages.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/RemoteMemoryEntryPort.h"
#include "platform/Mach/RemotePort.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/detail/MachClock.h"
#include "platform/Mach/detail/PortSpace.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>
#include <vector>

namespace platform::mach {

namespace {

// A right of an outgoing message, turned into what the packet carries.
struct Outgoing {
    RemoteOutItem out;
    RemoteFd passed; // closed once the packet is sent (the peer has its own copy)
    RemoteFd keptEnd; // our end of a fresh socket pair, read by a new export
    std::shared_ptr<detail::LocalPort> local;
    std::shared_ptr<RemoteControlBlock> control; // of `local`, for a send right
    bool sendOnceToRemote = false;
    bool relaysAnswer = false; // `keptEnd` is read by an export that passes its message on to an answer
    bool onConnection = false; // a reply right that travels as a number (ReplyOnConnection)
    uint64_t reference = 0; // a send right that travels as this lent number (SendLent)
    uint64_t lendAs = 0; // the fresh socket is lent under this number
};

// Each thread keeps its packet buffer, so a send allocates nothing for it;
// nothing between a packet's encoding and its leaving sends again.
struct OutgoingPacket {
    std::vector<std::byte> packet;
    std::vector<int> fds;
};
OutgoingPacket& outgoingPacket()
{
    static thread_local OutgoingPacket packet;
    return packet;
}

// Our addresses mean nothing to the receiver, which maps its own: the descriptor at `view` in a copy of the
// message's bytes keeps only the region's size.
void blankRegionAddress(std::span<std::byte> bytes, const DescriptorView& view, size_t size)
{
    OOLDescriptor descriptor;
    std::memcpy(&descriptor, bytes.data() + view.offset, sizeof(descriptor));
    descriptor.address = 0;
    descriptor.size = uint32_t(size);
    std::memcpy(bytes.data() + view.offset, &descriptor, sizeof(descriptor));
}

// Writes the frame to the port's ring when it has one with room; false when it must go by the socket. A reader
// that said it sleeps is woken by a packet; should the socket have no room for it, the reader has packets to
// read anyway, and reads the ring after them.
bool sendByRing(RemotePort& port, std::span<const std::byte> head, std::span<const std::span<const std::byte>> tail)
{
    RemoteRingSender* ring = port.ringSender();
    if (!ring)
        return false;
    platform::dispatch::linked_messages::leaving();
    switch (ring->write(port.fd(), head, tail)) {
    case RemoteRingSender::Written::BySocket:
        platform::dispatch::linked_messages::notSent();
        return false;
    case RemoteRingSender::Written::WrittenWakeReader:
        (void)sendRemotePacket(port.fd(), remoteWake(), {});
        return true;
    case RemoteRingSender::Written::Written:
        return true;
    }
    return false;
}

// The number a packet to `port` leaves under (see RemoteRingSender.h).
uint64_t numberForPacket(RemotePort& port)
{
    RemoteRingSender* ring = port.ringSender();
    return ring ? ring->numberForPacket() : 0;
}

KernReturn socketPair(RemoteFd& ours, RemoteFd& theirs)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return KERN_RESOURCE_SHORTAGE;
    ours.reset(fds[0]);
    theirs.reset(fds[1]);
    return KERN_SUCCESS;
}

} // namespace

int RemoteLink::writePacket(RemotePort& port, std::span<const std::byte> packet,
    std::span<const std::span<const std::byte>> gathered, std::span<const int> fds, bool honourLimit,
    detail::PendingDeadline& deadline)
{
    for (;;) {
        if (sendRemotePacket(port.fd(), packet, gathered, fds) >= 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (honourLimit && deadline.hasPassed())
                return -1;
            // The receiver is behind; wait for room in short slices, so that
            // the deadline is honoured on whichever clock it was set.
            pollfd waiting {port.fd(), POLLOUT, 0};
            (void)poll(&waiting, 1, 10);
            if (!(waiting.revents & (POLLHUP | POLLERR)))
                continue;
            errno = EPIPE;
        }
        return errno;
    }
}

KernReturn RemoteLink::failedWrite(RemotePort& port, int failure)
{
    if (failure < 0)
        return MACH_SEND_TIMED_OUT;
    if (failure == EMSGSIZE)
        return MACH_SEND_TOO_LARGE;
    if (port.markDead())
        detail::PortSpace::shared().portDied(port);
    return MACH_SEND_INVALID_DEST;
}

KernReturn RemoteLink::countIn(RemotePort& port, bool honourLimit, detail::PendingDeadline& deadline, bool& counted)
{
    counted = false;
    const auto& queue = port.control();
    if (!honourLimit || !queue || port.kind() != RemotePort::Kind::Send)
        return KERN_SUCCESS;
    while (!queue->tryCountIn()) {
        if (!queue->waitForRoom(deadline.get()) && deadline.hasPassed())
            return MACH_SEND_TIMED_OUT;
        if (port.isDead())
            return MACH_SEND_INVALID_DEST;
    }
    counted = true;
    return KERN_SUCCESS;
}

KernReturn RemoteLink::transmitSimple(RemotePort& port, std::span<const std::byte> bytes,
    detail::SendOnceRight& reply, bool honourLimit, detail::PendingDeadline& deadline)
{
    if (port.isDead() || port.fd() < 0)
        return MACH_SEND_INVALID_DEST;
    if (bytes.size() > kRemoteMaximumInline)
        return MACH_SEND_TOO_LARGE;
    bool counted = false;
    if (KernReturn status = countIn(port, honourLimit, deadline, counted); status != KERN_SUCCESS)
        return status;
    auto uncount = [&] {
        if (counted)
            port.control()->countOut(RemoteControlBlock::CountedBy::Sender);
    };
    // As in transmit, the reply right waits in the watch before the request leaves.
    std::shared_ptr<Entry> watch;
    RemoteOutItem replyOut;
    if (reply.port()) {
        const uint64_t number = awaitAnswer(port, reply, watch);
        if (number == 0) {
            uncount();
            return MACH_SEND_INVALID_DEST;
        }
        replyOut = {RemoteItemKind::ReplyOnConnection, -1, {}, number};
    }
    OutgoingPacket& out = outgoingPacket();
    const uint32_t flags = counted ? kRemoteFrameCounted : 0;
    if (!watch && port.ringSender()) {
        encodeRemoteFrameHead(out.packet, bytes, replyOut, {}, out.fds, flags, port.answers());
        if (sendByRing(port, out.packet, {})) {
            if (counted)
                port.control()->packetWritten();
            return MACH_MSG_SUCCESS;
        }
    }
    encodeRemoteFrameHead(
        out.packet, bytes, replyOut, {}, out.fds, flags, port.answers(), numberForPacket(port));
    if (int failure = writePacket(port, out.packet, {}, out.fds, honourLimit, deadline)) {
        uncount();
        if (watch)
            stopAwaiting(*watch, replyOut.size, reply);
        return failedWrite(port, failure);
    }
    if (counted)
        port.control()->packetWritten();
    return MACH_MSG_SUCCESS;
}

KernReturn RemoteLink::transmitOneRegion(RemotePort& port, std::span<const std::byte> bytes,
    const DescriptorView& view, std::span<const std::byte> memory, bool honourLimit, detail::PendingDeadline& deadline)
{
    if (port.isDead() || port.fd() < 0)
        return MACH_SEND_INVALID_DEST;
    if (bytes.size() > kRemoteMaximumInline)
        return MACH_SEND_TOO_LARGE;
    boost::container::small_vector<std::byte, 256> blanked(bytes.begin(), bytes.end());
    blankRegionAddress(std::span(blanked.data(), blanked.size()), view, memory.size());
    bool counted = false;
    if (KernReturn status = countIn(port, honourLimit, deadline, counted); status != KERN_SUCCESS)
        return status;
    const RemoteOutItem region {RemoteItemKind::MemoryInPacket, -1, {}, memory.size(), -1, memory};
    OutgoingPacket& out = outgoingPacket();
    const uint32_t flags = counted ? kRemoteFrameCounted : 0;
    const std::span<const std::byte> gathered[] = {memory};
    if (port.ringSender()) {
        encodeRemoteFrameHead(out.packet, std::span(blanked.data(), blanked.size()), RemoteOutItem {},
            std::span(&region, 1), out.fds, flags, port.answers());
        if (sendByRing(port, out.packet, gathered)) {
            if (counted)
                port.control()->packetWritten();
            return MACH_MSG_SUCCESS;
        }
    }
    encodeRemoteFrameHead(out.packet, std::span(blanked.data(), blanked.size()), RemoteOutItem {},
        std::span(&region, 1), out.fds, flags, port.answers(), numberForPacket(port));
    if (int failure = writePacket(port, out.packet, gathered, out.fds, honourLimit, deadline)) {
        if (counted)
            port.control()->countOut(RemoteControlBlock::CountedBy::Sender);
        return failedWrite(port, failure);
    }
    if (counted)
        port.control()->packetWritten();
    return MACH_MSG_SUCCESS;
}

KernReturn RemoteLink::transmit(
    RemotePort& port, detail::KernelMessage& message, bool honourLimit, detail::Deadline until)
{
    detail::PendingDeadline deadline(until);
    if (port.isDead() || port.fd() < 0)
        return MACH_SEND_INVALID_DEST;
    if (message.bytes.size() > kRemoteMaximumInline || message.items.size() > kRemoteMaximumItems)
        return MACH_SEND_TOO_LARGE;
    // Send rights to our own ports may be lent on a request connection (see RemoteWire.h).
    std::shared_ptr<Entry> lender;
    bool lenderLooked = false;
    auto lenderOf = [&]() -> Entry* {
        if (!lenderLooked && port.kind() == RemotePort::Kind::Send && port.token() != 0) {
            lenderLooked = true;
            std::lock_guard lock(m_lock);
            if (auto found = m_entries.find(port.token()); found != m_entries.end())
                lender = found->second;
        }
        return lender.get();
    };

    // Turn every right and region into something a packet can carry, taking
    // nothing from the message yet.
    auto prepare = [&](detail::CarriedRight& right, Outgoing& outgoing, bool isReply) -> KernReturn {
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
        if (auto entry = detail::portAs<RemoteMemoryEntryPort>(target)) {
            // The memory itself travels; the kernel duplicates the descriptor for the peer.
            if (once)
                return MACH_SEND_INVALID_RIGHT;
            outgoing.out = {RemoteItemKind::MemoryEntry, entry->fd(), {}, entry->size()};
            return KERN_SUCCESS;
        }
        outgoing.out.kind = once ? RemoteItemKind::SendOnce : RemoteItemKind::Send;
        if (auto local = detail::portAs<detail::LocalPort>(target)) {
            // A request's reply comes back on the request's own connection,
            // which this process's watch of the destination reads.
            if (isReply && once && port.kind() == RemotePort::Kind::Send && port.token() != 0) {
                outgoing.out.kind = RemoteItemKind::ReplyOnConnection;
                outgoing.onConnection = true; // numbered just before the packet leaves
                return KERN_SUCCESS;
            }
            if (!once && !isReply) {
                if (Entry* lending = lenderOf()) {
                    outgoing.reference = referenceTo(*lending, *local, outgoing.lendAs);
                    if (outgoing.reference != 0) {
                        outgoing.local = local;
                        outgoing.out = {RemoteItemKind::SendLent, -1, {}, outgoing.reference};
                        return KERN_SUCCESS;
                    }
                    outgoing.out.size = outgoing.lendAs;
                }
            }
            if (KernReturn status = socketPair(outgoing.keptEnd, outgoing.passed); status != KERN_SUCCESS)
                return status;
            outgoing.local = local;
            outgoing.out.key = keyOf(local);
            if (!once) {
                outgoing.control = controlOf(local);
                outgoing.out.control = outgoing.control ? outgoing.control->fd() : -1;
            }
        } else if (auto remote = detail::portAs<RemotePort>(target); remote && remote->answers()) {
            // An answer is owed on a connection only this process holds: a
            // socket of its own stands for it, whose one message this process
            // passes on (or whose end, unused, tells the reply port).
            if (KernReturn status = socketPair(outgoing.keptEnd, outgoing.passed); status != KERN_SUCCESS)
                return status;
            outgoing.relaysAnswer = true;
        } else if (remote) {
            // Another process will write this socket too: its packets could not be ordered against the ring.
            if (RemoteRingSender* ring = remote->ringSender())
                ring->stop();
            outgoing.passed = duplicateDescriptor(remote->fd());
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
    if (KernReturn status = prepare(message.reply, reply, true); status != KERN_SUCCESS)
        return status;
    // A message carries a few items: their bookkeeping lives on the stack,
    // and only a message with many spills to the heap.
    boost::container::small_vector<Outgoing, 2> items(message.items.size());
    // Numbers counted as sent for a packet that does not leave are counted back.
    auto unsendReferences = [&] {
        for (const Outgoing& item : items) {
            if (item.reference != 0)
                unsendReference(*lender, *item.local, item.reference);
        }
    };
    // A copy whose memory addresses can be blanked.
    boost::container::small_vector<std::byte, 256> bytes(
        message.bytes.data(), message.bytes.data() + message.bytes.size());
    auto prepareItems = [&]() -> KernReturn {
        size_t roomInPacket = kRemoteMaximumMemoryInPacket;
        for (size_t index = 0; index < items.size(); ++index) {
            const DescriptorView& view = message.items[index].view;
            if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
                if (KernReturn status = prepare(message.items[index].right, items[index], false);
                    status != KERN_SUCCESS)
                    return status;
                continue;
            }
            if (view.type != MACH_MSG_OOL_DESCRIPTOR && view.type != MACH_MSG_OOL_VOLATILE_DESCRIPTOR)
                return MACH_SEND_INVALID_TYPE;
            const std::span<const std::byte> memory = message.items[index].memory;
            if (memory.size() > kRemoteMaximumMemory)
                return MACH_SEND_TOO_LARGE;
            if (memory.size() <= roomInPacket) {
                // A few pages are cheaper copied through the socket than through a file of their own.
                roomInPacket -= memory.size();
                items[index].out = {RemoteItemKind::MemoryInPacket, -1, {}, memory.size(), -1, memory};
            } else {
                items[index].passed = sealedMemoryFile(memory);
                if (!items[index].passed)
                    return KERN_RESOURCE_SHORTAGE;
                items[index].out = {RemoteItemKind::Memory, items[index].passed.get(), {}, memory.size()};
            }
            blankRegionAddress(std::span(bytes.data(), bytes.size()), view, memory.size());
        }
        return KERN_SUCCESS;
    };
    if (KernReturn status = prepareItems(); status != KERN_SUCCESS) {
        unsendReferences();
        return status;
    }

    boost::container::small_vector<RemoteOutItem, 2> records;
    records.reserve(items.size());
    for (const Outgoing& item : items)
        records.push_back(item.out);
    // A place in the receiver's queue, counted in before the packet leaves; a
    // full queue waits as a local one would, up to the deadline.
    bool counted = false;
    if (KernReturn status = countIn(port, honourLimit, deadline, counted); status != KERN_SUCCESS) {
        unsendReferences();
        return status;
    }
    auto uncount = [&] {
        if (counted)
            port.control()->countOut(RemoteControlBlock::CountedBy::Sender);
        unsendReferences();
    };

    // The reply right waits in the watch from before the request leaves, so
    // that no answer can come before it; a failed send takes it back.
    std::shared_ptr<Entry> watch;
    uint64_t replyNumber = 0;
    if (reply.onConnection) {
        replyNumber = awaitAnswer(port, std::get<detail::SendOnceRight>(message.reply), watch);
        if (replyNumber == 0) {
            uncount();
            return MACH_SEND_INVALID_DEST; // the watch went with the far end
        }
        reply.out.size = replyNumber;
    }
    auto giveBackReply = [&] {
        if (watch)
            stopAwaiting(*watch, replyNumber, std::get<detail::SendOnceRight>(message.reply));
    };

    // Memory riding in the packet is gathered from the message, not copied into it.
    OutgoingPacket& out = outgoingPacket();
    encodeRemoteFrameHead(out.packet, std::span(bytes.data(), bytes.size()), reply.out,
        std::span(records.data(), records.size()), out.fds, counted ? kRemoteFrameCounted : 0,
        port.answers(), numberForPacket(port));
    boost::container::small_vector<std::span<const std::byte>, 2> gathered;
    for (const RemoteOutItem& record : records) {
        if (record.kind == RemoteItemKind::MemoryInPacket)
            gathered.push_back(record.bytes);
    }
    if (int failure = writePacket(
            port, out.packet, std::span(gathered.data(), gathered.size()), out.fds, honourLimit, deadline)) {
        uncount();
        giveBackReply();
        return failedWrite(port, failure);
    }
    if (counted)
        port.control()->packetWritten();

    // Sent: the rights now live in the packet. Rights to our own ports become
    // exports of the sockets' kept ends; a send-once right to a remote port was
    // passed on and is used up here.
    auto commit = [&](detail::CarriedRight& right, Outgoing& outgoing) {
        if (outgoing.reference != 0) {
            // The far end's socket stands for this right too.
            std::get<detail::SendRight>(right).reset();
        } else if (outgoing.local || outgoing.relaysAnswer) {
            auto entry = std::make_shared<Entry>();
            entry->type = Entry::Type::Export;
            entry->port = outgoing.local;
            if (auto* once = std::get_if<detail::SendOnceRight>(&right)) {
                entry->fd = std::move(outgoing.keptEnd);
                entry->isOnce = true;
                entry->once = std::move(*once);
                add(std::move(entry), EPOLLIN | EPOLLRDHUP);
            } else {
                entry->connection = std::make_shared<const RemoteFd>(std::move(outgoing.keptEnd));
                entry->send = std::move(std::get<detail::SendRight>(right));
                entry->control = outgoing.control;
                std::shared_ptr<Entry> exported = entry;
                if (add(std::move(entry), kSharedConnectionEvents, outgoing.local) != 0
                    && outgoing.lendAs != 0)
                    lent(*lender, *outgoing.local, outgoing.lendAs, exported);
            }
        } else if (outgoing.sendOnceToRemote) {
            auto target = std::get<detail::SendOnceRight>(right).consume();
            if (auto remote = detail::portAs<RemotePort>(target)) {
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
