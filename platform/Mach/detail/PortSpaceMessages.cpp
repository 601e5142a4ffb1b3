// PortSpace's messages: send copies rights and memory in under the lock, receive copies them out.
#include "platform/Mach/detail/PortSpace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "platform/Foundation/Check.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/detail/MachClock.h"
#include "platform/Mach/detail/PortSpaceInternal.h"
#include "platform/Mach/detail/VirtualMemory.h"

namespace platform::mach::detail {

using namespace portspace;

namespace {

// What the header alone says against the destination, before any lock.
KernReturn destinationHeaderError(const MessageHeader& message)
{
    const Disposition disposition = machMsghBitsRemote(message.bits);
    // The name is tested before the disposition, so a message wrong in both answers
    // MACH_SEND_INVALID_DEST.
    if (!isValidName(message.remotePort))
        return MACH_SEND_INVALID_DEST;
    // Five dispositions pass: the three send kinds, a moved send-once right and a made one. A
    // moved receive right is valid elsewhere in a message but not as the way to its destination.
    if (isSendDisposition(disposition) == false && disposition != MACH_MSG_TYPE_MOVE_SEND_ONCE
        && disposition != MACH_MSG_TYPE_MAKE_SEND_ONCE)
        return MACH_SEND_INVALID_HEADER;
    return KERN_SUCCESS;
}

} // namespace

// Picks out names that are known yet hold nothing to send by. A name with no entry at all returns
// KERN_SUCCESS here, so callers must go on to validateLocked, as both do. The caller holds m_lock.
KernReturn PortSpace::deadDestinationLocked(PortName name)
{
    if (name == MACH_PORT_DEAD)
        return MACH_SEND_INVALID_DEST;
    Entry* entry = findLocked(name);
    if (entry && entry->sendRefs == 0 && !entry->sendOnce.port() && !entry->receive.port())
        return MACH_SEND_INVALID_DEST; // A dead name is no destination.
    return KERN_SUCCESS;
}

// Works in three stages: check the message without the lock, take its rights and memory under the
// lock, then enqueue with the lock released, since enqueue may wait for room until the deadline.
// If enqueue fails, the lock is taken again and moved rights return to their names. Two common
// shapes branch off early to sendSimple and sendOneRegion, which follow the same stages without
// building a KernelMessage here.
KernReturn PortSpace::send(const MessageHeader* message, Timeout timeout)
{
    if (!message)
        return MACH_SEND_INVALID_HEADER;
    const auto* raw = reinterpret_cast<const std::byte*>(message);
    uint32_t size = message->size;
    // A size that is no multiple of four gets the same answer as one too short for a header: 1001
    // leaves a remainder of 1 and is refused as too small.
    if (size < sizeof(MessageHeader) || size % 4 != 0)
        return MACH_SEND_MSG_TOO_SMALL;
    if (size > kMaximumMessageSize)
        return MACH_SEND_TOO_LARGE;
    // The shape of a request and of its reply: no descriptors, and a fresh
    // send-once right to answer by or none.
    if (!(message->bits & MACH_MSGH_BITS_COMPLEX)
        && (message->localPort == MACH_PORT_NULL
            || machMsghBitsLocal(message->bits) == MACH_MSG_TYPE_MAKE_SEND_ONCE))
        return sendSimple(message, timeout);
    // A message names a few rights: its bookkeeping lives on the stack, and
    // only a message with many descriptors spills to the heap.
    DescriptorViews views;
    auto layout = messageDescriptors(std::span(raw, size), views);
    if (!layout)
        return static_cast<KernReturn>(layout.error().code);
    const auto descriptors = layout.value();
    // One memory region and no reply right need no list of uses and nothing to restore but the
    // destination. This branch leaves before the region is checked, so sendOneRegion makes the
    // checks of the loop below itself.
    if (descriptors.size() == 1 && message->localPort == MACH_PORT_NULL
        && (descriptors[0].type == MACH_MSG_OOL_DESCRIPTOR || descriptors[0].type == MACH_MSG_OOL_VOLATILE_DESCRIPTOR))
        return sendOneRegion(message, descriptors[0], timeout);

    Disposition remoteDisposition = machMsghBitsRemote(message->bits);
    Disposition localDisposition = machMsghBitsLocal(message->bits);
    if (KernReturn status = destinationHeaderError(*message); status != KERN_SUCCESS)
        return status;
    // A null local port means no reply is wanted, and its disposition is then not looked at.
    // Messages without descriptors also come this far when their reply right is anything but a
    // made send-once right.
    if (message->localPort != MACH_PORT_NULL && !isValidDisposition(localDisposition))
        return MACH_SEND_INVALID_HEADER;

    boost::container::small_vector<Use, 8> uses;
    // Room for the two header rights and one per descriptor. Six descriptors make 8 and stay on
    // the stack; seven make 9 and go to the heap. Each Use carries the error to answer with if its
    // right turns out unusable, so the caller can tell destination, reply and descriptor apart.
    uses.reserve(2 + descriptors.size());
    uses.push_back(Use{message->remotePort, remoteDisposition, MACH_SEND_INVALID_DEST});
    uses.push_back(Use{message->localPort, localDisposition, MACH_SEND_INVALID_REPLY});
    for (const DescriptorView& view : descriptors) {
        if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
            auto descriptor = load<PortDescriptor>(raw + view.offset);
            uses.push_back(Use{descriptor.name, descriptor.disposition, MACH_SEND_INVALID_RIGHT});
        } else if (view.type == MACH_MSG_OOL_DESCRIPTOR || view.type == MACH_MSG_OOL_VOLATILE_DESCRIPTOR) {
            auto descriptor = load<OOLDescriptor>(raw + view.offset);
            // An empty region may have a null address. These tests run before the lock and before
            // any right is taken, so returning from here leaves nothing to undo.
            if (descriptor.size > 0 && descriptor.address == 0)
                return MACH_SEND_INVALID_MEMORY;
            if (descriptor.copy > MACH_MSG_OVERWRITE)
                return MACH_SEND_INVALID_TYPE;
        } else {
            // Out-of-line port arrays and guarded ports are not carried.
            return MACH_SEND_INVALID_TYPE;
        }
    }

    // These outlive the locked block because enqueue uses them after the lock is released, and the
    // failure path reads the rights back out of them.
    KernelMessage kernel;
    CarriedRight destination;
    std::shared_ptr<PortObject> port;
    struct Moved {
        PortName name;
        CarriedRight* right;
    };
    // Holds pointers into kernel.items, kernel.reply and destination, so none of these may be
    // relocated while the list is in use. Only moved rights are listed: a copied or made one took
    // nothing away from the sender's name.
    boost::container::small_vector<Moved, 8> moved;
    moved.reserve(uses.size());
    {
        Garbage garbage;
        std::lock_guard lock(m_lock);
        if (KernReturn status = deadDestinationLocked(message->remotePort); status != KERN_SUCCESS)
            return status;
        // The whole message is validated before the first right is taken. A bad last descriptor
        // therefore fails the send while the destination and reply are still in their entries, and
        // a plain return is enough.
        KernReturn status = validateLocked(std::span(uses.data(), uses.size()));
        if (status != KERN_SUCCESS)
            return status;
        kernel.bytes.assign(std::span(raw, size));
        // Sized once, before any pointer to an item is stored in moved; growing it later would
        // leave those pointers dangling.
        kernel.items.resize(descriptors.size());
        destination = takeLocked(message->remotePort, remoteDisposition, garbage);
        port = portOf(destination);
        // The link writes a message for another process to its socket before
        // enqueue returns: its regions need no copy of their own till then.
        const bool writtenOutAtOnce = port && port->transport() == PortObject::Transport::Remote;
        // Recorded now because the receiver is told by which kind of right the message came:
        // copyOutMessageLocked puts this into the local half of the header bits.
        kernel.destinationKind = std::holds_alternative<SendOnceRight>(destination) ? MACH_MSG_TYPE_PORT_SEND_ONCE
                                                                                    : MACH_MSG_TYPE_PORT_SEND;
        kernel.reply = takeLocked(message->localPort, localDisposition, garbage);
        for (size_t index = 0; index < descriptors.size(); ++index) {
            const DescriptorView& view = descriptors[index];
            kernel.items[index].view = view;
            if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
                auto descriptor = load<PortDescriptor>(raw + view.offset);
                kernel.items[index].right = takeLocked(descriptor.name, descriptor.disposition, garbage);
                if (isMove(descriptor.disposition))
                    moved.push_back(Moved{descriptor.name, &kernel.items[index].right});
            } else {
                auto descriptor = load<OOLDescriptor>(raw + view.offset);
                const auto* from = reinterpret_cast<const std::byte*>(static_cast<uintptr_t>(descriptor.address));
                // A borrowed region is still the sender's own memory, so it must stay mapped and
                // unchanged until enqueue returns. The other branch gives the message its own
                // bytes, which the sender can no longer alter once send has returned.
                if (writtenOutAtOnce)
                    kernel.items[index].memory.borrow(std::span(from, descriptor.size));
                else
                    kernel.items[index].memory.assign(std::span(from, descriptor.size));
            }
        }
        if (isMove(remoteDisposition))
            moved.push_back(Moved{message->remotePort, &destination});
        if (isMove(localDisposition))
            moved.push_back(Moved{message->localPort, &kernel.reply});
    }

    // The answer when the right taken has no port behind it. Such a send skips enqueue and goes
    // through the same undoing as one that enqueue refused.
    KernReturn status = MACH_SEND_INVALID_DEST;
    if (port) {
        // A message sent by a send-once right is queued without regard to the queue limit; one
        // sent by a send right has to respect it.
        bool honourLimit = !std::holds_alternative<SendOnceRight>(destination);
        status = port->enqueue(kernel, honourLimit, deadlineAfter(timeout));
    }
    if (status == MACH_MSG_SUCCESS) {
        // The destination right was used by the message.
        if (auto* once = std::get_if<SendOnceRight>(&destination))
            (void)once->consume();
        // The sender's regions are freed only now: a borrowed one is read until enqueue returns,
        // and after a failed send the sender keeps its memory and can try again.
        for (size_t index = 0; index < descriptors.size(); ++index) {
            if (descriptors[index].type == MACH_MSG_PORT_DESCRIPTOR)
                continue;
            auto descriptor = load<OOLDescriptor>(raw + descriptors[index].offset);
            if (descriptor.deallocate && descriptor.size)
                (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(descriptor.address)), descriptor.size);
        }
        return status;
    }
    // Not sent: what the message would have moved goes back to its names;
    // what it made or copied dies with it, a made send-once right silently.
    Garbage garbage;
    std::lock_guard lock(m_lock);
    // This has to come before the consuming below. A moved send-once right that was consumed first
    // would go back to its name already used up.
    for (Moved& entry : moved)
        restoreLocked(entry.name, std::move(*entry.right), garbage);
    if (auto* once = std::get_if<SendOnceRight>(&kernel.reply))
        (void)once->consume();
    if (auto* once = std::get_if<SendOnceRight>(&destination))
        (void)once->consume();
    for (auto& item : kernel.items)
        if (auto* once = std::get_if<SendOnceRight>(&item.right))
            (void)once->consume();
    garbage.messages.push_back(std::move(kernel));
    garbage.rights.push_back(std::move(destination));
    return status;
}

// The part of sending that sendSimple and sendOneRegion share. The first use must be the
// destination, so the span may not be empty; later uses are validated here but taken by the
// caller. On an error return neither destination nor port has been set. The caller holds m_lock.
KernReturn PortSpace::takeDestinationLocked(
    std::span<const Use> uses, CarriedRight& destination, std::shared_ptr<PortObject>& port, Garbage& garbage)
{
    const Use& target = uses.front();
    // A copied send right and nothing else, what a stream of messages to one port sends each time: one look-up
    // settles what the checks below would, and taking the copy leaves the entry as it was.
    if (target.disposition == MACH_MSG_TYPE_COPY_SEND
        && std::all_of(uses.begin() + 1, uses.end(), [](const Use& use) { return use.name == MACH_PORT_NULL; })) {
        // With a single use, as from sendOneRegion, the test above holds because there is nothing
        // left to check. A name without a send right falls through, so that the full checks choose
        // the error.
        if (Entry* entry = findLocked(target.name); entry && entry->sendRefs > 0) {
            port = entry->send.port();
            destination.emplace<SendRight>(port, false);
            return KERN_SUCCESS;
        }
    }
    if (KernReturn status = deadDestinationLocked(target.name); status != KERN_SUCCESS)
        return status;
    if (KernReturn status = validateLocked(uses); status != KERN_SUCCESS)
        return status;
    destination = takeLocked(target.name, target.disposition, garbage);
    port = portOf(destination);
    return KERN_SUCCESS;
}

// The counterpart of takeDestinationLocked for a message that was not queued. It takes the right
// by value, and a copied send right simply ends in the garbage, since its entry never lost
// anything. The caller holds m_lock.
void PortSpace::giveBackDestinationLocked(
    PortName name, Disposition disposition, CarriedRight destination, Garbage& garbage)
{
    // A moved right goes back to its name, a made one dies silently.
    if (isMove(disposition))
        restoreLocked(name, std::move(destination), garbage);
    if (auto* once = std::get_if<SendOnceRight>(&destination))
        (void)once->consume();
    garbage.rights.push_back(std::move(destination));
}

// Expects what send has established: no descriptors, and a local port that is null or asks for a
// made send-once right. The bytes are passed to the port as a span over the sender's buffer,
// without a copy being made here first.
KernReturn PortSpace::sendSimple(const MessageHeader* message, Timeout timeout)
{
    const PortName name = message->remotePort;
    const Disposition disposition = machMsghBitsRemote(message->bits);
    if (KernReturn status = destinationHeaderError(*message); status != KERN_SUCCESS)
        return status;

    CarriedRight destination;
    SendOnceRight reply;
    std::shared_ptr<PortObject> port;
    {
        Garbage garbage;
        std::lock_guard lock(m_lock);
        // The reply use is listed even when the local port is null; a null name there is what lets
        // takeDestinationLocked use its short way.
        const std::array<Use, 2> uses {Use {name, disposition, MACH_SEND_INVALID_DEST},
            Use {message->localPort, MACH_MSG_TYPE_MAKE_SEND_ONCE, MACH_SEND_INVALID_REPLY}};
        if (KernReturn status = takeDestinationLocked(uses, destination, port, garbage); status != KERN_SUCCESS)
            return status;
        // std::get throws if the variant holds another kind of right, so the disposition given to
        // takeLocked has to stay the made send-once one.
        if (message->localPort != MACH_PORT_NULL)
            reply = std::get<SendOnceRight>(
                takeLocked(message->localPort, MACH_MSG_TYPE_MAKE_SEND_ONCE, garbage));
    }

    // Points into destination, or is null for a send right. It must not be used after destination
    // is moved away on the failure path.
    auto* once = std::get_if<SendOnceRight>(&destination);
    KernReturn status = MACH_SEND_INVALID_DEST;
    if (port) {
        const auto* raw = reinterpret_cast<const std::byte*>(message);
        PendingDeadline deadline(timeout);
        status = port->enqueueSimple(std::span(raw, message->size),
            once ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND, reply, !once, deadline);
    }
    if (status == MACH_MSG_SUCCESS) {
        if (once)
            (void)once->consume();
        return status;
    }
    // The reply right was made for this message alone and no name waits for it, so it is consumed
    // rather than restored.
    Garbage garbage;
    std::lock_guard lock(m_lock);
    giveBackDestinationLocked(name, disposition, std::move(destination), garbage);
    (void)reply.consume();
    return status;
}

// Expects a message with exactly one out-of-line region and a null local port, as send has
// checked. The region goes to the port as a span over the sender's memory, so it has to stay valid
// until enqueueOneRegion returns.
KernReturn PortSpace::sendOneRegion(const MessageHeader* message, const DescriptorView& view, Timeout timeout)
{
    const auto* raw = reinterpret_cast<const std::byte*>(message);
    const auto descriptor = load<OOLDescriptor>(raw + view.offset);
    if (descriptor.size > 0 && descriptor.address == 0)
        return MACH_SEND_INVALID_MEMORY;
    if (descriptor.copy > MACH_MSG_OVERWRITE)
        return MACH_SEND_INVALID_TYPE;
    const PortName name = message->remotePort;
    const Disposition disposition = machMsghBitsRemote(message->bits);
    if (KernReturn status = destinationHeaderError(*message); status != KERN_SUCCESS)
        return status;

    CarriedRight destination;
    std::shared_ptr<PortObject> port;
    {
        Garbage garbage;
        std::lock_guard lock(m_lock);
        const std::array<Use, 1> uses {Use {name, disposition, MACH_SEND_INVALID_DEST}};
        if (KernReturn status = takeDestinationLocked(uses, destination, port, garbage); status != KERN_SUCCESS)
            return status;
    }

    auto* once = std::get_if<SendOnceRight>(&destination);
    KernReturn status = MACH_SEND_INVALID_DEST;
    if (port) {
        const auto* memory = reinterpret_cast<const std::byte*>(static_cast<uintptr_t>(descriptor.address));
        PendingDeadline deadline(timeout);
        status = port->enqueueOneRegion(std::span(raw, message->size), view, std::span(memory, descriptor.size),
            once ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND, !once, deadline);
    }
    if (status == MACH_MSG_SUCCESS) {
        if (once)
            (void)once->consume();
        // Freed only after the port has accepted the message; on failure the region stays with the
        // sender.
        if (descriptor.deallocate && descriptor.size)
            (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(descriptor.address)), descriptor.size);
        return status;
    }
    Garbage garbage;
    std::lock_guard lock(m_lock);
    giveBackDestinationLocked(name, disposition, std::move(destination), garbage);
    return status;
}

// Turns a message taken from a port into what the receiver reads: the sender's bytes first, then
// header and descriptors rewritten in place with names and addresses valid in this space, then the
// trailer. The buffer must have room for bytes and trailer, which receive ensures through the
// capacity it gives the port. The caller holds m_lock.
KernReturn PortSpace::copyOutMessageLocked(KernelMessage& message, const LocalPort& port, MessageHeader* buffer,
    ReceiveTrailer trailer, Garbage& garbage)
{
    auto* raw = reinterpret_cast<std::byte*>(buffer);
    std::memcpy(raw, message.bytes.data(), message.bytes.size());
    MessageHeader header = load<MessageHeader>(raw);
    Disposition replyKind;
    header.remotePort = copyOutLocked(std::move(message.reply), &replyKind, garbage);
    // The lock was free between taking the message and this look-up, so the port may have lost its
    // name here meanwhile; the receiver then sees a null local port.
    auto found = m_namesByPort.find(port.id());
    header.localPort = found != m_namesByPort.end() ? found->second : MACH_PORT_NULL;
    header.voucherPort = MACH_PORT_NULL;
    // Of the sender's bits only the complex flag survives. The two halves swap roles: the sender's
    // reply port is the receiver's remote port, and the sender's destination is its local one.
    header.bits = (header.bits & MACH_MSGH_BITS_COMPLEX) | machMsghBits(replyKind, message.destinationKind);
    store(raw, header);
    if (header.bits & MACH_MSGH_BITS_COMPLEX) {
        for (auto& item : message.items) {
            const DescriptorView& view = item.view;
            if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
                auto descriptor = load<PortDescriptor>(raw + view.offset);
                Disposition kind;
                descriptor.name = copyOutLocked(std::move(item.right), &kind, garbage);
                descriptor.disposition = static_cast<uint8_t>(kind);
                store(raw + view.offset, descriptor);
            } else {
                auto descriptor = load<OOLDescriptor>(raw + view.offset);
                void* address = nullptr;
                // An empty region is not moved out and reaches the receiver with a null address.
                if (!item.memory.empty() && item.memory.moveOut(&address) != KERN_SUCCESS)
                    return MACH_RCV_INVALID_DATA;
                descriptor.address = reinterpret_cast<uintptr_t>(address);
                store(raw + view.offset, descriptor);
            }
        }
    }
    if (trailer == ReceiveTrailer::Audit)
        store(raw + message.bytes.size(), MessageAuditTrailer {.senderProcess = message.senderProcess});
    else
        store(raw + message.bytes.size(), MessageTrailer{});
    return MACH_MSG_SUCCESS;
}

// Receives from a single port or from a port set, whichever the name stands for. The lock is held
// to look the name up and again to copy the message out, but not while waiting, so other threads
// can use the space meanwhile.
KernReturn PortSpace::receive(
    MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large, ReceiveTrailer trailer)
{
    if (!buffer)
        return MACH_RCV_INVALID_DATA;
    // The ports measure what fits with the minimal trailer; a larger one takes its extra room first.
    if (trailer == ReceiveTrailer::Audit) {
        constexpr uint32_t extra = sizeof(MessageAuditTrailer) - kMinimumTrailerSize;
        // Stops at zero instead of wrapping around: if the extra were 32, a capacity of 100 would
        // become 68, and one of 20 would become 0 rather than a huge number.
        capacity = capacity > extra ? capacity - extra : 0;
    }
    std::shared_ptr<LocalPort> port;
    std::shared_ptr<PortSetObject> set;
    {
        std::lock_guard lock(m_lock);
        Entry* entry = findLocked(name);
        if (!entry || (!entry->receive.port() && !entry->set))
            return MACH_RCV_INVALID_NAME;
        // Shared ownership keeps the port or set alive during the wait, even if its name is
        // removed from the space by another thread.
        port = entry->receive.port();
        set = entry->set;
    }
    PendingDeadline deadline(timeout);
    KernelMessage message;
    uint32_t needed = 0;
    LocalPort::Take taken;
    if (set) {
        // The set also reports through port which member the message came from; the code below
        // needs it to find the local port's name.
        taken = set->take(capacity, large, deadline.get(), &message, &needed, &port);
    } else {
        // Each round tries the queue first and waits only when it is empty. Once the deadline has
        // passed there is one more round: read the sockets, set looked, try the queue again, and
        // give up if it is still empty.
        for (bool looked = false;;) {
            taken = port->take(capacity, large, &message, &needed);
            if (taken != LocalPort::Take::Empty)
                break;
            if (deadline.hasPassed()) {
                // Messages from other processes may wait in the port's sockets for its receiver.
                if (looked)
                    break;
                // Taken again even when nothing was read: the link's thread
                // may have queued it meanwhile.
                port->readWaitingFeeds();
                looked = true;
                continue;
            }
            LocalPort::Catch catcher {capacity, &message};
            port->waitForMessage(deadline, &catcher);
            // A caught message was put straight into message and never has to be taken from the
            // queue. Any other wake-up goes round again, where take finds out what happened.
            if (catcher.caught) {
                taken = LocalPort::Take::Message;
                break;
            }
        }
    }
    switch (taken) {
    case LocalPort::Take::Empty: return MACH_RCV_TIMED_OUT;
    case LocalPort::Take::Dead: return MACH_RCV_PORT_DIED;
    case LocalPort::Take::TooLarge: {
        Garbage garbage;
        std::lock_guard lock(m_lock);
        // The size and port name are written only if a whole header fits, so a tiny buffer is left
        // untouched. With them the caller can come back with a larger buffer.
        if (capacity >= sizeof(MessageHeader)) {
            buffer->size = needed;
            auto found = m_namesByPort.find(port->id());
            buffer->localPort = found != m_namesByPort.end() ? found->second : MACH_PORT_NULL;
        }
        garbage.messages.push_back(std::move(message));
        return MACH_RCV_TOO_LARGE;
    }
    case LocalPort::Take::Message: break;
    }
    // What the message still holds is destroyed with `message`, after the lock is released.
    Garbage garbage;
    std::lock_guard lock(m_lock);
    return copyOutMessageLocked(message, *port, buffer, trailer, garbage);
}

} // namespace platform::mach::detail
