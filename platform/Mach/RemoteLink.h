// RemoteLink: this process's end of the cross-process transport: one thread that reads and watches every
// connection.
#pragma once

#include "platform/Dispatch/InlineMutex.h"
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteWire.h"
#include "platform/Mach/detail/LocalPort.h"
#include "platform/Mach/detail/PortObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::mach {

class RemotePort;

// The link owns three kinds of connection, all served by its one thread
// (epoll, started on first use and kept for the life of the process):
// - exports: the reading ends of sockets whose other ends (send or send-once
//   rights) went to other processes; each packet read becomes a message queued
//   on the local port, and the export holds the send right it stands for, so
//   the port's no-senders count follows the sockets closing;
// - watches: the sockets of RemotePorts, whose hang-up makes them dead names,
//   and on which the answers to this process's reply rights come back (a
//   request's reply right to a local port travels as a number on the
//   request's own connection; the watch keeps the right until its answer
//   comes, and outlives its port until every answer came or the far end hung up);
// - listeners: bootstrap names this process serves (see Bootstrap.h).
// A watch lends its far end the sockets of send rights to this process's
// ports, and a send export keeps the sockets lent to it until their lender
// lets them go (see RemoteWire.h).
// A local port whose receive right is destroyed is noticed by a periodic sweep
// (every 20 ms), which closes its exports and listeners, so remote holders see
// the death as the sockets closing. Any thread; no callback runs with the
// link's lock held.
//
// A packet read on an export that does not decode is dropped as the message
// it claims to be would be: a reply right it carries as a number on its
// connection gets the send-once notice there at once (never waiting for
// room); one that is a socket of its own is closed unused, which its holder
// hears as the same notice. The first such packet of a connection is logged,
// naming the peer and the fault; the kMaximumFaults-th closes the connection,
// so its sender sees a dead port. Other connections, and the process, go on
// as before. (A watch drops a broken answer unseen: what waits for it hears
// of it when the connection ends.)
class RemoteLink {
public:
    static constexpr uint32_t kMaximumFaults = 3;

    static RemoteLink& shared();

    // Writes `message` to the remote port's socket, turning its rights into
    // sockets and its memory into memfds. On failure nothing of the message
    // has been taken. A full socket waits until `deadline` when `honourLimit`.
    KernReturn transmit(
        RemotePort& port, detail::KernelMessage& message, bool honourLimit, detail::Deadline deadline);

    // The same for a message whose one descriptor, at `view`, is `memory`, small enough to ride in the packet,
    // and which has no reply right: the memory is gathered into the packet from where it lies.
    KernReturn transmitOneRegion(RemotePort& port, std::span<const std::byte> bytes, const DescriptorView& view,
        std::span<const std::byte> memory, bool honourLimit, detail::PendingDeadline& deadline);

    // The same for a simple message, written from `bytes` as they stand. Its
    // reply right, when it has one, is to a local port and `port` is a send
    // right with a watch: the right waits there for its answer.
    KernReturn transmitSimple(RemotePort& port, std::span<const std::byte> bytes,
        detail::SendOnceRight& reply, bool honourLimit, detail::PendingDeadline& deadline);

    // The right for an item that arrived: a send right coalesces with an
    // existing right to the same port (our own local port included).
    detail::CarriedRight adopt(RemoteItem item);

    // Serves a bootstrap name: connections accepted on `listener` from
    // processes of this user become send rights to `port`. The socket file at
    // `path` is removed when the port dies.
    void serve(RemoteFd listener, std::shared_ptr<detail::LocalPort> port, std::string path);

    // Stops serving the bootstrap name at `path`; false when this process does not serve it.
    bool stopServing(const std::string& path);

    // The cross-process identity of a local port, made on first use.
    PortKey keyOf(const std::shared_ptr<detail::LocalPort>& port);
    // The control block remote senders count the port's queue on, made on first use.
    std::shared_ptr<RemoteControlBlock> controlOf(const std::shared_ptr<detail::LocalPort>& port);

    // Called by a RemotePort's destructor.
    void forget(uint64_t token);

    // Closes the socket of a send right this process let go of, with its
    // control block, at the next sweep. The far end counts one sender less
    // when the socket closes, and it does not matter to anyone when within a
    // sweep that happens; meanwhile the closing, the unmapping and the far
    // end's wake-up stay off the way of the thread that let go, and a sweep
    // wakes the far end once for all the rights let go since the last.
    void closeSoon(RemoteFd socket, std::shared_ptr<RemoteControlBlock> control);

    using Packets = detail::FeedPackets;

    // Reads what waits on the connection `token`, for a receiver woken by
    // it (see PortFeeds.h); false when nothing did. Any thread but the link's.
    bool readFeed(uint64_t token, Packets packets = Packets::All);

    // Leaves the sockets of `feeds` to the receiver that waits on them, until
    // it stops waiting (see PortFeeds.h). Any thread but the link's.
    void handOver(detail::PortFeeds& feeds);
    // The link waits on the sockets of `feeds` again, for a port whose
    // receiver will not (it joined a set). Any thread.
    void takeBack(detail::PortFeeds& feeds);

    // Closes now, rather than at the next sweep, the exports and listeners of
    // local ports that died (so that a name freed in this process is free at once).
    void sweep();

    // How many ports the link's sockets may feed, over every socket: the
    // ports that went are dropped at each socket's next change. Any thread.
    size_t feedingReferences();

    struct Entry;

private:
    RemoteLink();
    void run();
    bool handle(uint64_t token, uint32_t events, Packets packets);
    // Writes an encoded packet to `port`'s socket, waiting for room as the
    // send may; 0 once it left, -1 when the deadline passed first, else the errno
    // of its failure.
    static int writePacket(RemotePort& port, std::span<const std::byte> packet,
        std::span<const std::span<const std::byte>> gathered, std::span<const int> fds, bool honourLimit,
        detail::PendingDeadline& deadline);
    // The status of a send whose packet did not leave for `failure`; a
    // broken connection makes `port` dead.
    static KernReturn failedWrite(RemotePort& port, int failure);
    // Takes a place in the queue of `port`'s receiver for a message about to
    // leave (`counted`), waiting for room as the send may; a send-once right
    // or a port without a control block needs none.
    static KernReturn countIn(RemotePort& port, bool honourLimit, detail::PendingDeadline& deadline, bool& counted);
    bool drain(const std::shared_ptr<Entry>& entry, Packets packets);
    // What one packet read on an export says; false once nothing more is read there (it closed).
    // `sender`: the process that sent it, as the socket's credentials say.
    bool queuePacket(const std::shared_ptr<Entry>& entry, std::span<const std::byte> packet, std::vector<RemoteFd>& fds,
        int32_t sender);
    // Decodes a packet, or the ring entry numbered `ringNumber`, and queues its message, from `sender`; false
    // as queuePacket.
    bool queueFrame(const std::shared_ptr<Entry>& entry, std::span<const std::byte> packet,
        std::vector<RemoteFd>& fds, uint64_t ringNumber, int32_t sender);
    // The ring's next entry (see RemoteRingSender.h); a ring found broken is given up.
    static std::optional<uint64_t> nextInRing(Entry& entry);
    // Takes the entry next() numbered `number` and queues its message; false as queuePacket.
    bool queueRingEntry(const std::shared_ptr<Entry>& entry, uint64_t number);
    // Queues the ring's entries numbered below `before`; false as queuePacket.
    bool queueRingBefore(const std::shared_ptr<Entry>& entry, uint64_t before);
    // Makes the remote port of the watch `token` dead, after the link has queued what every export holds: the
    // far end's last messages came by sockets of its own to this process's ports, which may be read after the
    // hang-up that tells of its end, and must reach their ports before the news of it.
    void diedAfterDraining(uint64_t token, const std::shared_ptr<RemotePort>& port);
    bool readAnswers(const std::shared_ptr<Entry>& watch, Packets packets);
    // Counts a packet read on the export `entry` that did not decode for `reason`, logging the connection's
    // first; false once the connection has had too many and must end. `reading` held.
    static bool faulted(Entry& entry, const std::string& reason);
    // `from`: the send export the frame came by, whose lent sockets its rights may name.
    detail::KernelMessage messageOf(RemoteFrame& frame, Disposition destinationKind, Entry* from = nullptr);
    // Moves a message's reply right to a local port into the watch of `port`,
    // under a fresh number; 0 (nothing moved) when the port has no watch.
    uint64_t awaitAnswer(RemotePort& port, detail::SendOnceRight& reply, std::shared_ptr<Entry>& watch);
    // Hands the right numbered `number` back, when it is still waiting.
    void stopAwaiting(Entry& watch, uint64_t number, detail::SendOnceRight& reply);
    void accept(const std::shared_ptr<Entry>& entry);
    // Registers `entry`; `feeds` names the local port whose receivers may read it.
    uint64_t add(std::shared_ptr<Entry> entry, uint32_t events, std::shared_ptr<detail::LocalPort> feeds = nullptr);
    void close(uint64_t token);
    // Ports looked at with m_lock held, let go of only after it (a port's
    // destruction may come back to the link).
    using PortsKept = std::vector<std::shared_ptr<detail::LocalPort>>;
    // Makes the link's epoll wait on `entry`'s socket exactly when no
    // receiver reads it; false when it should and cannot. m_lock held.
    bool relinkLocked(Entry& entry, PortsKept& kept);
    void takeBackLocked(detail::PortFeeds& feeds, PortsKept& kept);
    // Takes back the feeds whose receivers have not waited since the last sweep. m_lock held.
    void takeBackIdleLocked(PortsKept& kept);
    // `extra`, when given, takes the socket of a right that coalesced, instead of its closing.
    detail::CarriedRight adoptSend(RemoteItem item, RemoteFd* extra = nullptr);

    // Lending (RemoteLinkLending.cpp, see RemoteWire.h). The right a lent
    // socket or number brings on the send export `from`.
    detail::CarriedRight adoptLent(Entry& from, RemoteItem item);
    detail::CarriedRight adoptReference(Entry& from, uint64_t number);
    // The lender's side: the number a send right to `local` may travel as on
    // the connection `lender`, counted as sent (0: it needs a socket, to be
    // lent under `fresh`, recorded from now on). m_lock not held.
    uint64_t referenceTo(Entry& lender, const detail::LocalPort& local, uint64_t& fresh);
    // A number counted by referenceTo whose packet did not leave.
    void unsendReference(Entry& lender, const detail::LocalPort& local, uint64_t number);
    // The socket lent under `number` left, read by `exported`: later rights may name it.
    void lent(Entry& lender, const detail::LocalPort& local, uint64_t number,
        const std::shared_ptr<Entry>& exported);
    // A release read on the watch `lender` (an ask) or on the send export `from` (an answer).
    void answerRelease(Entry& lender, const RemoteRelease& ask);
    void releaseAnswered(Entry& from, const RemoteRelease& answer);
    // The sweep's part: asks back the borrowed sockets that no right uses any
    // more, and forgets the lent sockets whose exports closed. m_lock held;
    // what must go after the lock goes into `dropped`, what to send into `asks`.
    struct Borrowed {
        std::shared_ptr<detail::PortObject> port;
        RemoteFd extra; // the lent socket, when the right coalesced with a port reached before
        uint64_t received = 0;
        uint32_t sweepsAsking = 0; // 0: not asked
    };
    struct Ask {
        std::shared_ptr<const RemoteFd> connection;
        RemoteRelease release;
    };
    void sweepLendingLocked(Entry& entry, std::vector<Ask>& asks, std::vector<Borrowed>& dropped);
    uint64_t watch(const std::shared_ptr<RemotePort>& port);

    RemoteFd m_epoll;
    RemoteFd m_timer;
    dispatch::InlineMutex m_lock;
    std::unordered_map<uint64_t, std::shared_ptr<Entry>> m_entries; // Guarded by m_lock.
    // A local port whose rights left the process.
    struct Exported {
        std::weak_ptr<detail::LocalPort> port;
        PortKey key;
        std::shared_ptr<RemoteControlBlock> control;
    };
    Exported& exportedLocked(const std::shared_ptr<detail::LocalPort>& port);
    std::map<PortKey, std::weak_ptr<RemotePort>> m_remoteByKey; // Guarded by m_lock.
    std::map<PortKey, uint64_t> m_localIdByKey; // Guarded by m_lock.
    std::unordered_map<uint64_t, Exported> m_exported; // Guarded by m_lock, by local port id.
    struct Closing {
        RemoteFd socket;
        std::shared_ptr<RemoteControlBlock> control;
    };
    static constexpr size_t kMaximumClosing = 64;
    std::vector<Closing> m_closing; // Guarded by m_lock.
    uint64_t m_nextToken = 1; // Guarded by m_lock.
    uint64_t m_nextAnswer = 1; // Guarded by m_lock.
    uint64_t m_nextLend = 1; // Guarded by m_lock.
    std::thread m_thread;
};

} // namespace platform::mach
