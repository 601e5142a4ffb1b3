// RemoteControlBlock: a port's queue count and limit in shared memory, so limits hold for senders in other
// processes.
#pragma once

#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/detail/MachClock.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::mach {

// One page of a sealed memfd, mapped by the port's receiver and by every
// process holding a send right to it. A remote sender counts its message in
// (below the limit) before writing it; the receiver counts it out when the
// message leaves the queue. The limit is the receiver's, refreshed by its link.
// Local senders go by the port's own queue, so a port fed from both sides may
// hold up to a limit from each. Any thread; lock-free.
class RemoteControlBlock {
public:
    // A new block for a port of this process.
    static std::shared_ptr<RemoteControlBlock> create(uint32_t limit);
    // A block that came with a right. Nothing unless it is a memfd of exactly
    // one page, sealed so that it can neither shrink nor grow (a peer could
    // otherwise truncate it under our mapping).
    static std::shared_ptr<RemoteControlBlock> adopt(int fd);
    // The same for a descriptor isAcceptable() has passed (its seals keep it
    // so), kept itself rather than copied.
    static std::shared_ptr<RemoteControlBlock> adoptAccepted(RemoteFd fd);
    // What adopt() requires of the descriptor.
    static bool isAcceptable(int fd);
    ~RemoteControlBlock();

    int fd() const { return m_fd.get(); }

    // Counts one message in when the queue has room.
    bool tryCountIn();
    // Waits until the count may have dropped, or the deadline; false once it has passed. A receiver last seen on
    // another processor is draining the queue there: the sender looks again for a few microseconds before it
    // sleeps, since a sleep and its wake-up cost more than the wait, and a sender woken is often moved onto its
    // waker's processor, where the two then take turns.
    bool waitForRoom(detail::Deadline deadline);
    // Who counts a message out: its receiver, or a sender whose packet did not leave.
    enum class CountedBy { Receiver, Sender };
    // Counts one message out (never below zero); wakes waiting senders once half the queue is free.
    void countOut(CountedBy by = CountedBy::Receiver);
    // Tells a receiver watching the count (awaitMessage) that a message counted in has left as a packet.
    void packetWritten();
    // For a receiver about to wait for the next message: whether a sender was last seen on another processor,
    // where it may be about to send. One that shares ours could not send while we looked.
    bool senderRunsElsewhere() const;
    // Looks at the count for a few microseconds, and says whether a message is waiting or a packet was written
    // meanwhile (to be read without a wait). Never call it with a lock held.
    bool awaitMessage() const;

    void setLimit(uint32_t limit);
    uint32_t queued() const;

    struct Shared;
    RemoteControlBlock(RemoteFd fd, Shared* shared);

private:
    RemoteFd m_fd;
    Shared* m_shared;
};

} // namespace platform::mach
