// RemotePort: a send or send-once right of this process to a port whose receive right lives in another.
#pragma once

#include "platform/Dispatch/InlineMutex.h"
#include "platform/Mach/RemoteControlBlock.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteRingSender.h"
#include "platform/Mach/RemoteWire.h"
#include "platform/Mach/detail/PortObject.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::mach {

// The right is one connected SOCK_SEQPACKET socket; the receiving process reads
// the far end and queues what arrives on its port. Every send right of this
// process to the same port shares one RemotePort (coalesced by PortKey); when
// the last one goes, the socket closes and the receiver counts one sender less.
// The port is dead once the far end has closed (its receiver destroyed the
// receive right, or its process ended). A send-once port carries one message
// and is used up. A reply right that came as a number on a request's
// connection is a send-once port too: it answers on that connection, whose
// socket it shares with the connection's reader. Any thread.
class RemotePort final : public detail::PortObject {
public:
    static constexpr Transport kTransport = Transport::Remote;
    enum class Kind { Send, SendOnce };

    // `control`, when the receiver gave one, holds the port's queue count. A send right whose socket no
    // other process holds (`soleWriter`: this process connected it) sends what it can through a ring.
    static std::shared_ptr<RemotePort> create(RemoteFd fd, PortKey key, Kind kind,
        std::shared_ptr<RemoteControlBlock> control = nullptr, bool soleWriter = false);
    // The reply right numbered `number` on the connection `connection`.
    static std::shared_ptr<RemotePort> createAnswer(std::shared_ptr<const RemoteFd> connection, uint64_t number);
    ~RemotePort() override;

    KernReturn enqueue(detail::KernelMessage& message, bool honourLimit, detail::Deadline deadline) override;
    // Writes a simple message straight to the socket, unless its reply right
    // needs more than a number on this connection.
    KernReturn enqueueOneRegion(std::span<const std::byte> bytes, const DescriptorView& view,
        std::span<const std::byte> memory, Disposition destinationKind, bool honourLimit,
        detail::PendingDeadline& deadline) override;
    KernReturn enqueueSimple(std::span<const std::byte> bytes, Disposition destinationKind,
        detail::SendOnceRight& reply, bool honourLimit, detail::PendingDeadline& deadline) override;
    bool isDead() const override { return m_dead.load(std::memory_order_acquire); }
    void sendRightAdded(bool) override { m_sendRights.fetch_add(1, std::memory_order_relaxed); }
    void sendRightRemoved() override { m_sendRights.fetch_sub(1, std::memory_order_relaxed); }
    // Whether any send right of this process still reaches the port (a lent
    // socket is kept past its last right, see RemoteWire.h).
    bool hasSendRights() const { return m_sendRights.load(std::memory_order_relaxed) > 0; }

    Kind kind() const { return m_kind; }
    PortKey key() const { return m_key; }
    const std::shared_ptr<RemoteControlBlock>& control() const { return m_control; }
    // The socket, for passing the right on (callers dup it). -1 once used up.
    int fd() const;
    // A reply right's number on its connection; 0 for a right that is a socket of its own.
    uint64_t answers() const { return m_answers; }
    // The link's handle of this port's hang-up watch.
    uint64_t token() const { return m_token; }
    // The ring's side of the socket, for a right whose socket only this process writes; else null.
    RemoteRingSender* ringSender() const { return m_ringSender.get(); }

    // True the first time: the far end is gone. Names learn of it through the port space.
    bool markDead();

private:
    struct PassKey { };

public:
    RemotePort(PassKey, RemoteFd fd, PortKey key, Kind kind, std::shared_ptr<RemoteControlBlock> control);

private:
    friend class RemoteLink;
    // A send-once port after its message: holds nothing more. m_lock held.
    void useUp();

    mutable dispatch::InlineMutex m_lock; // Serialises a send-once port's one use.
    RemoteFd m_fd;
    std::shared_ptr<const RemoteFd> m_connection; // an answer's connection, instead of m_fd
    uint64_t m_answers = 0;
    PortKey m_key;
    Kind m_kind;
    std::shared_ptr<RemoteControlBlock> m_control;
    std::atomic<bool> m_dead {false};
    std::atomic<int64_t> m_sendRights {0};
    uint64_t m_token = 0;
    std::unique_ptr<RemoteRingSender> m_ringSender;
};

} // namespace platform::mach
