// netreceiver: the sender's side of a receiver: its control connection on the loopback and the audio packets it is sent.
#pragma once

#include "NetReceiverProtocol.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace netreceiver {

// One control connection and the UDP socket the audio leaves by, bound to a
// loopback port of its own that each hello names. Calls block at most for the
// time they are given (real time: the receiver is another process), however
// fast the receiver talks. One thread at a time.
class ReceiverConnection {
public:
    // None when nothing listens on the port within the time.
    static std::unique_ptr<ReceiverConnection> open(uint16_t controlPort, std::chrono::milliseconds timeout);
    ~ReceiverConnection();
    ReceiverConnection(const ReceiverConnection&) = delete;
    ReceiverConnection& operator=(const ReceiverConnection&) = delete;

    // A hello that names no audio source gets this connection's.
    bool send(const ControlMessage& message);
    // The next message that is not a play position (those are kept as the
    // latest), or none when the time passed, the receiver closed the
    // connection or sent a line that does not decode (which closes it). It
    // returns at its deadline even while positions keep arriving.
    std::optional<ControlMessage> awaitReply(std::chrono::milliseconds timeout);
    // Reads what has arrived without waiting (one read's worth), keeping
    // positions; answers other messages as awaitReply would, in order.
    std::optional<ControlMessage> poll();
    std::optional<Position> latestPosition() const { return m_latestPosition; }
    uint64_t positionsHeard() const { return m_positionsHeard; }
    bool isClosed() const { return m_control < 0; }
    void close();

    // Where audio goes: the port from the receiver's acceptance.
    void setAudioPort(uint16_t port) { m_audioPort = port; }
    bool sendAudio(const AudioPacket& packet);
    // Any bytes as one datagram to the audio port, for what a broken sender might send.
    bool sendDatagram(std::span<const uint8_t> bytes);
    // The loopback port the audio leaves from; 0 when no socket could be bound.
    uint16_t audioSourcePort() const { return m_audioSourcePort; }

private:
    explicit ReceiverConnection(int control);
    std::optional<ControlMessage> take(std::chrono::milliseconds timeout);

    int m_control = -1;
    int m_audio = -1;
    uint16_t m_audioPort = 0;
    uint16_t m_audioSourcePort = 0;
    ControlLineReader m_reader;
    std::optional<Position> m_latestPosition;
    uint64_t m_positionsHeard = 0;
};

} // namespace netreceiver
