// PortObject: the kernel side of one port, and the rights and messages that refer to it.
#pragma once

#include "platform/Mach/MachTypes.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/detail/CarriedMemory.h"
#include "platform/Mach/detail/MachClock.h"

#include <boost/container/small_vector.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::mach::detail {

class LocalPort;
class SendOnceRight;
struct KernelMessage;

// The transport under the port space. A PortObject is what a send right
// reaches: LocalPort when the receive right is in this process (queue,
// eventfd, limit), and, for the cross-process form, an object whose enqueue
// writes the message to the receiving process's connection. The port space
// only ever talks to ports through this interface, so a new transport needs
// no change in the space or in callers. Every method may be called from any
// thread and with no lock of the space held.
class PortObject : public std::enable_shared_from_this<PortObject> {
public:
    virtual ~PortObject() = default;

    // Queues `message`. With `honourLimit` and a full queue, waits until
    // `deadline` and then gives MACH_SEND_TIMED_OUT; a dead port gives
    // MACH_SEND_INVALID_DEST. On failure the message is handed back untouched.
    virtual KernReturn enqueue(KernelMessage& message, bool honourLimit, Deadline deadline) = 0;
    // Queues a simple message: `bytes` as sent, without descriptors, through
    // a right of `destinationKind`, with `reply` as its reply right (none when
    // empty; given back on failure). Behaves as enqueue() of the same
    // message; a transport that writes such a message straight out needs no
    // KernelMessage for it (most requests and replies are simple).
    virtual KernReturn enqueueSimple(std::span<const std::byte> bytes, Disposition destinationKind,
        SendOnceRight& reply, bool honourLimit, PendingDeadline& deadline);
    // Queues a message whose one descriptor, at `view` in `bytes`, is out-of-line `memory`, and which has no
    // reply right (an audio buffer on its way to another process is such a message). Behaves as enqueue() of
    // the same message; a transport that writes such a message straight out copies the memory only into its
    // packet, and needs no KernelMessage for it.
    virtual KernReturn enqueueOneRegion(std::span<const std::byte> bytes, const DescriptorView& view,
        std::span<const std::byte> memory, Disposition destinationKind, bool honourLimit, PendingDeadline& deadline);

    virtual bool isDead() const = 0;

    // Counting of send rights for no-senders; `made` says the right was made
    // from the receive right (the make-send count grows).
    virtual void sendRightAdded(bool made) = 0;
    virtual void sendRightRemoved() = 0;

    // Process-wide identity, used to coalesce send rights under one name.
    uint64_t id() const { return m_id; }

    // Which of the transport's final port classes this is. The cross-process
    // link tells them apart for every right a message carries, which a
    // dynamic_cast would make the dearest step of a send (see portAs()).
    enum class Transport : uint8_t { Local, Remote, MemoryEntry };
    Transport transport() const { return m_transport; }

protected:
    explicit PortObject(Transport transport);

private:
    uint64_t m_id;
    Transport m_transport;
};

// `port` as the final port class `Port` when it is one, else null.
template<typename Port> std::shared_ptr<Port> portAs(const std::shared_ptr<PortObject>& port)
{
    static_assert(std::is_final_v<Port>, "a transport's tag names exactly one class");
    if (!port || port->transport() != Port::kTransport)
        return nullptr;
    return std::static_pointer_cast<Port>(port);
}
template<typename Port> const Port* portAs(const PortObject& port)
{
    static_assert(std::is_final_v<Port>, "a transport's tag names exactly one class");
    return port.transport() == Port::kTransport ? static_cast<const Port*>(&port) : nullptr;
}

// A send right counted by its port while it exists (in a name or in a message).
class SendRight {
public:
    SendRight() = default;
    SendRight(std::shared_ptr<PortObject> port, bool made);
    SendRight(SendRight&& other) noexcept = default;
    SendRight& operator=(SendRight&& other) noexcept;
    // Most rights a message holds are empty slots: their destruction stays inline.
    ~SendRight()
    {
        if (m_port)
            reset();
    }

    const std::shared_ptr<PortObject>& port() const { return m_port; }
    void reset();

private:
    std::shared_ptr<PortObject> m_port;
};

// A send-once right: used by one message, or, destroyed unused, it sends a
// send-once notification to its port.
class SendOnceRight {
public:
    SendOnceRight() = default;
    explicit SendOnceRight(std::shared_ptr<PortObject> port) : m_port(std::move(port)) { }
    SendOnceRight(SendOnceRight&& other) noexcept = default;
    SendOnceRight& operator=(SendOnceRight&& other) noexcept;
    ~SendOnceRight()
    {
        if (m_port)
            reset();
    }

    const std::shared_ptr<PortObject>& port() const { return m_port; }
    // The right was used (or is given up without a notification).
    std::shared_ptr<PortObject> consume() { return std::move(m_port); }
    void reset();

private:
    std::shared_ptr<PortObject> m_port;
};

// The receive right; destroying it destroys the port.
class ReceiveRight {
public:
    ReceiveRight() = default;
    explicit ReceiveRight(std::shared_ptr<LocalPort> port) : m_port(std::move(port)) { }
    ReceiveRight(ReceiveRight&& other) noexcept = default;
    ReceiveRight& operator=(ReceiveRight&& other) noexcept;
    ~ReceiveRight()
    {
        if (m_port)
            reset();
    }

    const std::shared_ptr<LocalPort>& port() const { return m_port; }
    void reset();

private:
    std::shared_ptr<LocalPort> m_port;
};

// A dead name moved through a message.
struct DeadNameRight { };

using CarriedRight = std::variant<std::monostate, SendRight, SendOnceRight, ReceiveRight, DeadNameRight>;

// The bytes of a message in flight. Requests, replies and notifications are
// mostly a few dozen bytes: those stay inline, so queuing one costs no
// allocation; larger ones go to the heap.
class MessageBytes {
public:
    static constexpr size_t kInlineCapacity = 64;

    MessageBytes() = default;
    MessageBytes(MessageBytes&& other) noexcept;
    MessageBytes& operator=(MessageBytes&& other) noexcept;

    void assign(std::span<const std::byte> bytes);
    // Zero-filled.
    void resize(size_t size);

    std::byte* data() { return m_size <= kInlineCapacity ? m_inline.data() : m_heap.data(); }
    const std::byte* data() const { return m_size <= kInlineCapacity ? m_inline.data() : m_heap.data(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    operator std::span<const std::byte>() const { return {data(), m_size}; }

private:
    std::array<std::byte, kInlineCapacity> m_inline;
    std::vector<std::byte> m_heap; // Holds the bytes when there are more than fit inline.
    size_t m_size = 0;
};

// Runs `release` on `owner` once, when the message that carries it is
// destroyed (received or dropped): the cross-process transport counts a
// message out of its senders' queue count this way. The owner is one the
// transport holds already, so a receipt costs no allocation.
class MessageReceipt {
public:
    MessageReceipt() = default;
    MessageReceipt(std::shared_ptr<void> owner, void (*release)(void*))
        : m_owner(std::move(owner))
        , m_release(release)
    {
    }
    MessageReceipt(MessageReceipt&& other) noexcept
        : m_owner(std::move(other.m_owner))
        , m_release(std::exchange(other.m_release, nullptr))
    {
    }
    MessageReceipt& operator=(MessageReceipt&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_owner = std::move(other.m_owner);
            m_release = std::exchange(other.m_release, nullptr);
        }
        return *this;
    }
    ~MessageReceipt() { reset(); }

    void reset()
    {
        if (auto release = std::exchange(m_release, nullptr))
            release(m_owner.get());
        m_owner.reset();
    }
    explicit operator bool() const { return m_release != nullptr; }

private:
    std::shared_ptr<void> m_owner;
    void (*m_release)(void*) = nullptr;
};

// A message in flight. `bytes` holds header, body and inline data as sent,
// with the port names blanked; the rights travel beside them.
struct KernelMessage {
    MessageBytes bytes;
    Disposition destinationKind = MACH_MSG_TYPE_PORT_SEND; // PORT_SEND or PORT_SEND_ONCE once received.
    CarriedRight reply;
    // One entry per descriptor, in order: where the descriptor lies in
    // `bytes`, and the right of a port descriptor, the memory of an
    // out-of-line descriptor, the rights of an OOL ports one. A message with
    // one descriptor, the common complex one, keeps it inline.
    struct Item {
        DescriptorView view;
        CarriedRight right;
        CarriedMemory memory;
        std::vector<CarriedRight> rights;
    };
    boost::container::small_vector<Item, 1> items;
    // Released when the message leaves its port's queue, received or destroyed;
    // the cross-process transport keeps its senders' queue count with it.
    MessageReceipt receipt;
    // The process that sent it, when another (MessageAuditTrailer::senderProcess); 0 for this process's own.
    int32_t senderProcess = 0;

    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// Builds a kernel message with only a header and a body of `bodySize` bytes
// (notifications): id, size and the destination kind set; names blank.
KernelMessage makeKernelMessage(MessageId id, const void* body, size_t bodySize);

// Sends a notification through a send-once right: never waits, never fails
// visibly (a dead destination just drops it).
void sendNotification(SendOnceRight right, KernelMessage message);

} // namespace platform::mach::detail
