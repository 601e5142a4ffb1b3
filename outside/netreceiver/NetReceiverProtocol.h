// netreceiver: the receiver's two wire formats, audio packets over UDP and control lines over TCP, both ways.
#pragma once

// Everything here reads bytes another process sent, so nothing in them is
// trusted: every length, count, number and time stamp is checked, and what
// does not fit is refused whole (nothing half-read is ever returned).
//
// Audio packet, big-endian: "TNRA", version (1 byte, 1), channels (1 byte,
// 1..kMaxChannels), frame count (2 bytes, 1..kMaxFramesPerPacket), sequence
// (4 bytes), presentation frame (8 bytes, below kMaxPresentationFrame: the
// frame of the receiver's play position at which the first frame plays), then
// frames x channels interleaved IEEE-754 float32 samples, each finite. The
// packet's size is exactly that.
//
// Control lines: ASCII words separated by one space, ended by "\n", at most
// kMaxControlLine bytes with the newline. Texts that may hold anything (the
// password, a refusal's reason) travel as lower-case hex. Numbers are decimal
// without signs, leading zeros or exponents.
//
// A sender's hello names the loopback UDP port its audio leaves from
// ("source=PORT", last); the receiver takes a session's audio only from that
// address, so another local process cannot play into someone else's session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace netreceiver {

inline constexpr size_t kMaxChannels = 8;
inline constexpr size_t kMaxFramesPerPacket = 4096;
inline constexpr uint64_t kMaxPresentationFrame = uint64_t(1) << 48;
inline constexpr size_t kAudioHeaderSize = 20;
inline constexpr size_t kMaxAudioPacket = kAudioHeaderSize + kMaxChannels * kMaxFramesPerPacket * 4;
inline constexpr size_t kMaxControlLine = 1024;
inline constexpr uint32_t kMinSampleRate = 8000;
inline constexpr uint32_t kMaxSampleRate = 192000;

struct AudioPacket {
    uint32_t sequence = 0;
    uint64_t presentationFrame = 0;
    uint8_t channels = 0;
    std::vector<float> samples;   // Interleaved, frames x channels.

    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Empty when the packet does not fit the limits above.
std::vector<uint8_t> encodeAudioPacket(const AudioPacket& packet);
std::optional<AudioPacket> decodeAudioPacket(std::span<const uint8_t> bytes);

// Sender to receiver.
struct Hello {
    uint32_t sampleRate = 44100;
    uint8_t channels = 2;
    std::optional<std::string> password;   // Not empty.
    // The sender's audio socket's port on the loopback; a hello without one
    // is refused. ReceiverConnection::send fills in its own.
    std::optional<uint16_t> audioSourcePort;   // Not 0.
};
struct SetVolume {
    double volume = 1;   // 0 to 1.
};
struct Disconnect { };
struct StatisticsRequest { };

// Receiver to sender.
struct Accepted {
    uint16_t audioPort = 0;
};
struct PasswordRequired { };
struct WrongPassword { };
struct Refused {
    std::string reason;
};
struct VolumeSet { };
// The receiver's play position: `frame` was playing when the machine's
// monotonic clock read `monotonicNanoseconds`.
struct Position {
    uint64_t frame = 0;
    uint64_t monotonicNanoseconds = 0;
};
struct Statistics {
    uint64_t packets = 0;     // Accepted into the jitter buffer.
    uint64_t gaps = 0;        // Sequence numbers skipped.
    uint64_t late = 0;        // Arrived after their frames had played.
    uint64_t dropped = 0;     // Beyond the buffer, overlapping, outside a session, or not from its sender.
    uint64_t bad = 0;         // Undecodable, or not the session's format.
    uint64_t underruns = 0;   // Frames played as silence for want of data.
    uint64_t played = 0;      // Frames played from packets.
    uint64_t fillMin = 0;     // Frames buffered ahead of the play position, sampled every 100 ms.
    uint64_t fillMax = 0;
    uint64_t fillMean = 0;
    uint64_t fillSamples = 0;
    double level = -100;      // dBFS of the tone heard in the last second played, channel 0.
    double frequency = 0;     // Hz, of the same.
};
struct Bye { };

using ControlMessage = std::variant<Hello, SetVolume, Disconnect, StatisticsRequest, Accepted, PasswordRequired,
    WrongPassword, Refused, VolumeSet, Position, Statistics, Bye>;

// One line with its "\n"; empty when a field is out of range (a volume that is
// not finite, a text longer than the line allows).
std::string encodeControl(const ControlMessage& message);
// One line, with or without its "\n".
std::optional<ControlMessage> decodeControl(std::string_view line);

// Splits complete lines off a stream of control bytes, never holding more
// than one line's worth: a line longer than kMaxControlLine makes the stream
// bad for good, since nothing after it can be framed again.
class ControlLineReader {
public:
    void append(std::span<const uint8_t> bytes);
    std::optional<std::string> nextLine();
    bool failed() const { return m_failed; }

private:
    std::string m_buffer;
    bool m_failed = false;
};

} // namespace netreceiver
