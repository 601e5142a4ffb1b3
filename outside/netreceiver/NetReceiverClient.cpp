// netreceiver: the sender's side of a receiver: its control connection on the loopback and the audio packets it is sent.
#include "NetReceiverClient.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netreceiver {

namespace {

// Port and address are stored in network byte order, as the socket calls expect. Port 0 asks the
// system to choose a free port when binding.
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Stops at 0 because a negative timeout would make poll wait without end.
int64_t millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : left;
}

} // namespace

// The socket does not block, so connect normally reports EINPROGRESS and the wait for it is
// bounded by `timeout`. Every failure closes the descriptor and returns null.
std::unique_ptr<ReceiverConnection> ReceiverConnection::open(uint16_t controlPort, std::chrono::milliseconds timeout)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    const sockaddr_in address = loopback(controlPort);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return nullptr;
        }
        pollfd ready {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A socket also becomes writable when its connection attempt fails, so SO_ERROR has to
        // tell whether it was made.
        if (::poll(&ready, 1, int(timeout.count())) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<ReceiverConnection>(new ReceiverConnection(fd));
}

ReceiverConnection::ReceiverConnection(int control)
    : m_control(control)
    , m_audio(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    // Bound now, so the hello can name the address the receiver is to take audio from.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Binding to port 0 picks a free port, and getsockname then overwrites `address` with the one
    // chosen.
    if (m_audio >= 0 && ::bind(m_audio, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(m_audio, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        m_audioSourcePort = ntohs(address.sin_port);
    } else if (m_audio >= 0) {
        ::close(m_audio);
        // Without its audio socket the connection still carries control messages; sendDatagram
        // returns false.
        m_audio = -1;
    }
}

ReceiverConnection::~ReceiverConnection()
{
    close();
    if (m_audio >= 0)
        ::close(m_audio);
}

// Ends the control connection only; the audio socket stays until the destructor. Setting -1 makes
// a second call harmless. The leading :: matters, as a plain close would call this method again.
void ReceiverConnection::close()
{
    if (m_control >= 0)
        ::close(m_control);
    m_control = -1;
}

bool ReceiverConnection::send(const ControlMessage& message)
{
    std::string line;
    // A hello that names no audio source port gets the bound one, in a copy, so the caller's
    // message stays as it was.
    if (const auto* hello = std::get_if<Hello>(&message); hello && !hello->audioSourcePort && m_audioSourcePort) {
        Hello named = *hello;
        named.audioSourcePort = m_audioSourcePort;
        line = encodeControl(named);
    } else {
        line = encodeControl(message);
    }
    // A message that encodes to nothing is refused without closing the connection.
    if (m_control < 0 || line.empty())
        return false;
    size_t sent = 0;
    while (sent < line.size()) {
        // One call may take only part of the line, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a vanished receiver into an error instead of a SIGPIPE that would end the process.
        const ssize_t wrote = ::send(m_control, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd ready {m_control, POLLOUT, 0};
            // A full buffer gets up to a second to make room. After that the connection is closed,
            // since part of the line may already be out and another message would run into it.
            if (::poll(&ready, 1, 1000) != 1) {
                close();
                return false;
            }
            continue;
        }
        if (wrote <= 0) {
            close();
            return false;
        }
        sent += size_t(wrote);
    }
    return true;
}

// Returns the next message that is not a position. Nothing comes back on a timeout, which leaves
// the connection open, and also when it ends or a line cannot be read, which closes it.
std::optional<ControlMessage> ReceiverConnection::take(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool readOnce = false;
    while (m_control >= 0) {
        // Lines already buffered go first, since one read can bring several. Those after the
        // returned message wait for the next call.
        while (auto line = m_reader.nextLine()) {
            auto message = decodeControl(*line);
            if (!message) {
                close();
                return std::nullopt;
            }
            // Positions are not handed out: the latest replaces the one before and the count goes
            // up, so a caller waiting for a reply is not given one.
            if (const auto* position = std::get_if<Position>(&*message)) {
                m_latestPosition = *position;
                ++m_positionsHeard;
                continue;
            }
            return message;
        }
        if (m_reader.failed()) {
            close();
            return std::nullopt;
        }
        // A receiver that never stops sending positions keeps the socket readable: the deadline ends
        // the wait, not a quiet moment. One read is always made, so a wait of no time still reads.
        if (readOnce && std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        readOnce = true;
        pollfd ready {m_control, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(millisecondsLeft(deadline)));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        uint8_t bytes[4096];
        const ssize_t read = ::recv(m_control, bytes, sizeof bytes, 0);
        if (read < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero bytes means that the receiver closed its end.
        if (read <= 0) {
            close();
            return std::nullopt;
        }
        m_reader.append(std::span<const uint8_t>(bytes, size_t(read)));
    }
    return std::nullopt;
}

std::optional<ControlMessage> ReceiverConnection::awaitReply(std::chrono::milliseconds timeout)
{
    return take(timeout);
}

// Does not wait, but still reads once, so whatever has already arrived is found.
std::optional<ControlMessage> ReceiverConnection::poll()
{
    return take(std::chrono::milliseconds(0));
}

bool ReceiverConnection::sendAudio(const AudioPacket& packet)
{
    const std::vector<uint8_t> bytes = encodeAudioPacket(packet);
    return !bytes.empty() && sendDatagram(bytes);
}

bool ReceiverConnection::sendDatagram(std::span<const uint8_t> bytes)
{
    // An audio port of 0 counts as not known yet, and nothing is sent.
    if (m_audio < 0 || m_audioPort == 0)
        return false;
    const sockaddr_in address = loopback(m_audioPort);
    return ::sendto(m_audio, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address)
        == ssize_t(bytes.size());
}

} // namespace netreceiver
