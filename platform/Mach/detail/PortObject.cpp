// PortObject: the kernel side of one port, and the rights and messages that refer to it.
#include "platform/Mach/detail/PortObject.h"

#include "platform/Mach/detail/LocalPort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace platform::mach::detail {

namespace {

// Builds messages for ports and manages the rights that refer to them. The two default enqueue
// helpers pack their arguments into a KernelMessage and pass it to the virtual enqueue(), so a
// transport must supply only that one. Each right holds a shared pointer to its port, and giving
// the right up tells the port: a count drops, a send-once notification is queued, or the port is
// destroyed. MessageBytes keeps its bytes inline or on the heap by size alone, so m_size must
// always agree with where they lie. Port ids start at 1, which leaves 0 free for the wake token of
// a port set.
std::atomic<uint64_t> s_nextPortId{1};

} // namespace

PortObject::PortObject(Transport transport)
    : m_id(s_nextPortId.fetch_add(1, std::memory_order_relaxed))
    , m_transport(transport)
{
}

KernReturn PortObject::enqueueSimple(std::span<const std::byte> bytes, Disposition destinationKind,
    SendOnceRight& reply, bool honourLimit, PendingDeadline& deadline)
{
    KernelMessage message;
    message.bytes.assign(bytes);
    message.destinationKind = destinationKind;
    if (reply.port())
        message.reply = std::move(reply);
    KernReturn status = enqueue(message, honourLimit, deadline.get());
    // A failed enqueue() leaves the message untouched, so the reply right is still in it. Left
    // there, it would be destroyed with the message and notify its port as if the reply had been
    // abandoned.
    if (status != MACH_MSG_SUCCESS) {
        if (auto* given = std::get_if<SendOnceRight>(&message.reply))
            reply = std::move(*given);
    }
    return status;
}

KernReturn PortObject::enqueueOneRegion(std::span<const std::byte> bytes, const DescriptorView& view,
    std::span<const std::byte> memory, Disposition destinationKind, bool honourLimit, PendingDeadline& deadline)
{
    KernelMessage message;
    message.bytes.assign(bytes);
    message.destinationKind = destinationKind;
    message.items.resize(1);
    message.items[0].view = view;
    message.items[0].memory.assign(memory);
    return enqueue(message, honourLimit, deadline.get());
}

SendRight::SendRight(std::shared_ptr<PortObject> port, bool made) : m_port(std::move(port))
{
    // An empty right is never counted, which matches reset(), where a null port reports no
    // removal.
    if (m_port)
        m_port->sendRightAdded(made);
}

SendRight& SendRight::operator=(SendRight&& other) noexcept
{
    if (this != &other) {
        reset();
        m_port = std::move(other.m_port);
    }
    return *this;
}

void SendRight::reset()
{
    // Moving the pointer out first leaves this right empty before the port is told, so a second
    // reset() does nothing.
    if (auto port = std::move(m_port))
        port->sendRightRemoved();
}

SendOnceRight& SendOnceRight::operator=(SendOnceRight&& other) noexcept
{
    if (this != &other) {
        reset();
        m_port = std::move(other.m_port);
    }
    return *this;
}

void SendOnceRight::reset()
{
    // Destroyed unused: the port hears of it, as a server learns that its
    // client gave up on the reply.
    if (auto port = std::move(m_port)) {
        // This also runs from the destructor, so the message goes in without honouring the queue
        // limit. It carries no reply right, so dropping it cannot set off another notification.
        if (!port->isDead()) {
            KernelMessage message = makeKernelMessage(MACH_NOTIFY_SEND_ONCE, nullptr, 0);
            (void)port->enqueue(message, false, std::nullopt);
        }
    }
}

ReceiveRight& ReceiveRight::operator=(ReceiveRight&& other) noexcept
{
    if (this != &other) {
        reset();
        m_port = std::move(other.m_port);
    }
    return *this;
}

void ReceiveRight::reset()
{
    if (auto port = std::move(m_port))
        port->destroy();
}

MessageBytes::MessageBytes(MessageBytes&& other) noexcept
    : m_heap(std::move(other.m_heap))
    , m_size(std::exchange(other.m_size, 0))
{
    // The source's size is already 0 here, so its data() points at its inline array and not at the
    // vector just moved from.
    if (m_size <= kInlineCapacity)
        std::memcpy(m_inline.data(), other.m_inline.data(), m_size);
}

MessageBytes& MessageBytes::operator=(MessageBytes&& other) noexcept
{
    if (this != &other) {
        m_heap = std::move(other.m_heap);
        m_size = std::exchange(other.m_size, 0);
        if (m_size <= kInlineCapacity)
            std::memcpy(m_inline.data(), other.m_inline.data(), m_size);
    }
    return *this;
}

void MessageBytes::assign(std::span<const std::byte> bytes)
{
    if (bytes.size() <= kInlineCapacity) {
        m_heap = {};
        // An empty span may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy(m_inline.data(), bytes.data(), bytes.size());
    } else {
        m_heap.assign(bytes.begin(), bytes.end());
    }
    m_size = bytes.size();
}

void MessageBytes::resize(size_t size)
{
    if (size <= kInlineCapacity) {
        // Shrinking from 100 bytes to 40 copies the first 40 back from the old heap block; growing
        // from 10 to 40 keeps the inline 10 and zeroes 30.
        std::vector<std::byte> heap = std::move(m_heap);
        const size_t kept = std::min(m_size, size);
        if (m_size > kInlineCapacity && kept)
            std::memcpy(m_inline.data(), heap.data(), kept);
        if (size > kept)
            std::memset(m_inline.data() + kept, 0, size - kept);
    } else {
        // Growing from 10 bytes to 100 first copies the inline 10 to the heap, then the vector
        // adds 90 zero bytes.
        if (m_size <= kInlineCapacity)
            m_heap.assign(m_inline.data(), m_inline.data() + m_size);
        m_heap.resize(size);
    }
    // Set last, because the steps above use the old size to tell where the bytes are.
    m_size = size;
}

KernelMessage makeKernelMessage(MessageId id, const void* body, size_t bodySize)
{
    KernelMessage message;
    message.bytes.resize(sizeof(MessageHeader) + bodySize);
    MessageHeader header;
    header.bits = machMsghBits(0, MACH_MSG_TYPE_PORT_SEND_ONCE);
    header.size = static_cast<uint32_t>(message.bytes.size());
    header.id = id;
    std::memcpy(message.bytes.data(), &header, sizeof header);
    // `body` may be null when `bodySize` is 0.
    if (bodySize)
        std::memcpy(message.bytes.data() + sizeof header, body, bodySize);
    message.destinationKind = MACH_MSG_TYPE_PORT_SEND_ONCE;
    return message;
}

void sendNotification(SendOnceRight right, KernelMessage message)
{
    // consume() empties the right, so its destructor does not add a send-once notification to the
    // one sent here.
    if (auto port = right.consume())
        (void)port->enqueue(message, false, std::nullopt);
}

} // namespace platform::mach::detail
