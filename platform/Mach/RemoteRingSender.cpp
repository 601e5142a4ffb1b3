// RemoteRingSender: offering a connection's ring and numbering what leaves by either way.
#include "platform/Mach/RemoteRingSender.h"

#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/RemoteWire.h"

#include <mutex>

namespace platform::mach {

// Decides for each message whether it goes through the shared ring or is left to the socket, and
// draws one run of numbers for both ways. write() makes and offers the ring once, then advances
// m_next only for a frame the ring took; numberForPacket() takes from the same counter under the
// same lock. Once the state is Stopped nothing leaves it, so everything after that goes by the
// socket, unnumbered.
RemoteRingSender::Written RemoteRingSender::write(
    int socket, std::span<const std::byte> head, std::span<const std::span<const std::byte>> tail)
{
    std::lock_guard lock(m_lock);
    if (m_state == State::Stopped)
        return Written::BySocket;
    if (m_state == State::NotOffered) {
        if (!m_ring)
            m_ring = RemoteRing::create();
        const int ring = m_ring ? m_ring->fd() : -1;
        if (ring < 0) {
            m_state = State::Stopped;
            return Written::BySocket;
        }
        // A socket without room for the offer is offered again with a later message.
        if (sendRemotePacket(socket, remoteRingOffer(), std::span(&ring, 1)) < 0)
            return Written::BySocket;
        m_state = State::InUse;
    }
    switch (m_ring->write(m_next, head, tail)) {
    case RemoteRing::Written::NoRoom:
        // m_next is not advanced, so the packet sent instead can take this number and the reader
        // sees no gap.
        return Written::BySocket;
    case RemoteRing::Written::Written:
        ++m_next;
        return Written::Written;
    case RemoteRing::Written::WrittenWakeReader:
        ++m_next;
        return Written::WrittenWakeReader;
    }
    return Written::BySocket;
}

uint64_t RemoteRingSender::numberForPacket()
{
    std::lock_guard lock(m_lock);
    return m_state == State::InUse ? m_next++ : 0;
}

void RemoteRingSender::stop()
{
    std::lock_guard lock(m_lock);
    m_state = State::Stopped;
    m_ring.reset();
}

} // namespace platform::mach
