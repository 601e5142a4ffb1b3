// RemoteRingSender: the sending side of a connection that this process alone writes, whose messages without
// descriptors go through a ring (RemoteRing.h) and the rest by its socket, numbered so that their reader keeps
// their order.
#pragma once

#include "platform/Dispatch/InlineMutex.h"
#include "platform/Mach/RemoteRing.h"

#include <cstdint>
#include <memory>
#include <span>

namespace platform::mach {

// The ring is made and offered on the socket at the first message that may go
// through it. From then on every message takes a number, under one lock, when
// it is written to the ring or just before its packet leaves: the reader takes
// a packet only after the ring's entries numbered below it (all written by
// then), and an entry only after what the socket holds (a packet numbered
// below it, from the same thread, left before it was written). Once the socket
// is passed on to another process, whose packets the reader could not order
// against the ring, nothing more goes through the ring and packets are no
// longer numbered: the reader takes all the ring holds before such a packet,
// which is right, since every entry was written before the socket left. Any thread.
class RemoteRingSender {
public:
    enum class Written {
        BySocket, // nothing written: send by the socket
        Written,
        WrittenWakeReader, // written; send the reader a wake packet
    };
    // Writes one frame of `head` followed by `tail` to the ring, offering the
    // ring on `socket` first when this is its first message.
    Written write(int socket, std::span<const std::byte> head, std::span<const std::span<const std::byte>> tail = {});
    // The number for a packet about to leave by the socket; 0 while no ring is in use.
    uint64_t numberForPacket();
    // The socket is about to be passed on: no ring from now on.
    void stop();

private:
    enum class State { NotOffered, InUse, Stopped };
    dispatch::InlineMutex m_lock;
    State m_state = State::NotOffered; // Guarded by m_lock.
    std::unique_ptr<RemoteRing> m_ring; // Guarded by m_lock.
    uint64_t m_next = 1; // Guarded by m_lock.
};

} // namespace platform::mach
