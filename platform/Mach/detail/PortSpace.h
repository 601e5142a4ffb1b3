// PortSpace: the process's table of port names and the rights each one denotes.
#pragma once

#include "platform/Dispatch/InlineMutex.h"
#include "platform/Mach/AuditTrailer.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/LocalPort.h"
#include "platform/Mach/detail/PortObject.h"
#include "platform/Mach/detail/PortSetObject.h"

#include <map>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace platform::mach::detail {

// Any thread. One lock guards the table. Rights that die with a name are
// collected while the lock is held and destroyed after it is released:
// destroying a receive right reports back here (portDied), and dropped send
// and send-once rights may post notifications.
//
// The cross-process form reaches the space through copyIn and copyOut: its
// connection reader turns an arriving right into a CarriedRight and inserts
// it with copyOut; its sender takes a name's right with copyIn.
class PortSpace {
public:
    static PortSpace& shared();

    KernReturn allocate(Right right, PortName* name);
    KernReturn insertRight(PortName name, PortName right, Disposition disposition);
    KernReturn deallocate(PortName name);
    KernReturn modRefs(PortName name, Right right, int32_t delta);
    KernReturn getRefs(PortName name, Right right, uint32_t* refs);
    KernReturn typeOf(PortName name, uint32_t* type);
    KernReturn moveMember(PortName member, PortName set);
    KernReturn setContext(PortName name, uint64_t context);
    KernReturn getContext(PortName name, uint64_t* context);
    KernReturn setQueueLimit(PortName name, uint32_t limit);
    KernReturn getStatus(PortName name, PortStatus* status);
    KernReturn requestNotification(
        PortName name, MessageId variant, uint32_t sync, PortName notify, Disposition disposition, PortName* previous);
    KernReturn send(const MessageHeader* message, Timeout timeout);
    KernReturn receive(MessageHeader* buffer, uint32_t capacity, PortName name, Timeout timeout, ReceiveLarge large,
        ReceiveTrailer trailer);

    // The names that denoted `port` become dead names, and their dead-name
    // requests fire. Called by a port when it dies, with no lock held.
    void portDied(const PortObject& port);

    // Takes the right `name` gives for `disposition` (MOVE_* take it away,
    // COPY_SEND and MAKE_* make a new one).
    KernReturn copyIn(PortName name, Disposition disposition, CarriedRight* right);
    // Inserts a right that arrived and returns its name and received kind.
    PortName copyOut(CarriedRight right, Disposition* kind);

    // Moves the name counter, so that a test reaches the wrap-around of the
    // 2^24 names without making them all.
    void setLastNameForTesting(PortName name);

private:
    struct Entry {
        ReceiveRight receive;
        SendRight send; // Present while sendRefs > 0.
        uint32_t sendRefs = 0;
        SendOnceRight sendOnce;
        uint32_t deadRefs = 0;
        std::shared_ptr<PortSetObject> set;
        SendOnceRight deadNameRequest;
        uint64_t portId = 0; // The port the name denotes; 0 for sets and dead names.

        bool empty() const { return !receive.port() && sendRefs == 0 && !sendOnce.port() && deadRefs == 0 && !set; }
    };
    struct Garbage;
    struct Use {
        PortName name;
        Disposition disposition;
        KernReturn failure;
    };

    PortSpace() = default;

    PortName newNameLocked();
    Entry* findLocked(PortName name);
    // The port whose receive right `name` holds; KERN_INVALID_NAME or
    // KERN_INVALID_RIGHT, and `port` untouched, when there is none.
    KernReturn receivePortLocked(PortName name, LocalPort** port);
    void cleanUpLocked(PortName name, Garbage& garbage);
    // The entry of a name just made, and the index of a send-once name: a
    // reply right's name comes and goes with every request, so the nodes of
    // the last ones freed are kept for the next.
    Entry& newEntryLocked(PortName name);
    void indexSendOnceLocked(uint64_t portId, PortName name);
    // Counts one more user reference to the send right `entry` holds.
    static void addSendRight(Entry& entry, SendRight right, Garbage& garbage);
    // Takes the send-once right `name` holds out of the entry and the index.
    SendOnceRight takeSendOnceLocked(PortName name, Entry& entry);
    // For a message of the two shapes below: checks `uses` (the destination's first) and takes the destination
    // right, its port in `port`; and gives a destination its message did not use back.
    KernReturn takeDestinationLocked(
        std::span<const Use> uses, CarriedRight& destination, std::shared_ptr<PortObject>& port, Garbage& garbage);
    void giveBackDestinationLocked(PortName name, Disposition disposition, CarriedRight destination, Garbage& garbage);
    // A message without descriptors, whose reply right is none or a made
    // send-once right: it needs no bookkeeping of either.
    KernReturn sendSimple(const MessageHeader* message, Timeout timeout);
    // A message whose one descriptor, at `view`, is out-of-line memory, and which has no reply right.
    KernReturn sendOneRegion(const MessageHeader* message, const DescriptorView& view, Timeout timeout);
    // MACH_SEND_INVALID_DEST for a dead destination name (or MACH_PORT_DEAD).
    KernReturn deadDestinationLocked(PortName name);
    KernReturn validateLocked(std::span<const Use> uses);
    CarriedRight takeLocked(PortName name, Disposition disposition, Garbage& garbage);
    void restoreLocked(PortName name, CarriedRight right, Garbage& garbage);
    PortName copyOutLocked(CarriedRight right, Disposition* kind, Garbage& garbage);
    void fireDeadNameLocked(PortName name, Entry& entry, Garbage& garbage);
    KernReturn copyOutMessageLocked(KernelMessage& message, const LocalPort& port, MessageHeader* buffer,
        ReceiveTrailer trailer, Garbage& garbage);

    dispatch::InlineMutex m_lock;
    std::unordered_map<PortName, Entry> m_entries;          // Guarded by m_lock.
    std::unordered_map<uint64_t, PortName> m_namesByPort;     // Receive and send rights, by port id.
    std::multimap<uint64_t, PortName> m_sendOnceNamesByPort;  // Guarded by m_lock.
    PortName m_lastName = 0x103;
    decltype(m_entries)::node_type m_spareEntry;                  // Guarded by m_lock.
    decltype(m_sendOnceNamesByPort)::node_type m_spareSendOnceName; // Guarded by m_lock.
};

} // namespace platform::mach::detail
