// NetworkOutput: an output that streams what it pulls to a network receiver over UDP, timed by the receiver's own clock.
#pragma once

// The receiver is one of the world's receivers (outside/netreceiver), on
// the loopback at its control port. Connecting says hello with the rate and
// channels (and the password, when given) and answers the receiver's
// refusal as an error. From then on a thread of the output's own reads the
// receiver's play positions from the control connection and keeps the
// output's clock on them: the clock reads the receiver's play position as
// a time (frame / rate) for any host time, on the line through the first
// position heard and the latest, so a time base that follows it runs at
// the receiver's rate, fast or slow. The same thread pulls its sources a
// packet at a time for the frames the receiver will play `lead` ahead of
// its position, at the host time the clock says the receiver plays them,
// and sends each as a packet presented at its frame. Everything read from
// the receiver is checked by the control decoder; a line that does not
// decode, or the receiver's end or goodbye, fails the output: its sources
// hear outputDidFail and it pulls no more.
//
// The output's thread is a network sender, not a device's real-time thread:
// its pull holds the output's source lock against attach and detach only,
// and the sources' render itself takes no lock. Needs the real clock: the
// receiver's positions are the machine's monotonic time. Any thread.

#include "platform/Foundation/Result.h"
#include "platform/Media/MediaOutput.h"
#include "platform/Media/detail/SeqLock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace netreceiver {
class ReceiverConnection;
}

namespace platform::media {

inline constexpr const char* kNetworkOutputErrorDomain = "NetworkOutputErrorDomain";
enum NetworkOutputErrorCode : int32_t {
    kNetworkOutputUnreachable = 1,        // nothing answered at the port
    kNetworkOutputRefused = 2,            // the receiver said no (busy, or its own reason)
    kNetworkOutputPasswordRequired = 3,
    kNetworkOutputWrongPassword = 4,
    kNetworkOutputProtocolError = 5,      // an answer that is not one
    kNetworkOutputDisconnected = 6,       // the receiver went or said goodbye
};

struct NetworkOutputOptions {
    std::string uniqueID;                  // the receiver's output device ID
    uint16_t controlPort = 0;
    std::optional<std::string> password;   // not empty
    uint32_t sampleRate = 44100;
    uint32_t channels = 2;
    uint32_t framesPerPacket = 441;
    // How far ahead of the receiver's play position audio is sent.
    std::chrono::milliseconds lead {200};
    std::chrono::milliseconds connectTimeout {3000};
};

// The receiver's play position as a clock. Reads lock-free on any thread.
class ReceiverClock final : public MediaClock {
public:
    explicit ReceiverClock(uint32_t sampleRate);

    // A play position heard: `frame` was playing at host time `hostNanoseconds`.
    // The first anchors the clock; a later one that goes back, or would put
    // the clock more than 1 % off its nominal rate, is ignored. One writer
    // (the output's thread).
    void heard(uint64_t frame, int64_t hostNanoseconds);
    bool hasHeard() const { return m_state.load().heard; }
    // Receiver frames per host second, as last estimated (the nominal rate until two positions are far enough apart).
    double framesPerSecond() const;

    Time timeAtHostTime(const Time& hostTime) const override;
    Time hostTimeAtTime(const Time& clockTime) const override;

private:
    struct State {
        bool heard = false;
        int64_t anchorHostNanoseconds = 0;
        uint64_t anchorFrame = 0;
        double framesPerNanosecond = 0;
    };
    uint32_t m_sampleRate;
    detail::SeqLock<State> m_state;
};

class NetworkOutput final : public MediaOutput, public std::enable_shared_from_this<NetworkOutput> {
public:
    // Connects, waits for the receiver's first play position (so the clock
    // reads from the start) and starts streaming (silence until a source
    // plays). Blocks at most options.connectTimeout for each.
    static Result<std::shared_ptr<NetworkOutput>> connect(NetworkOutputOptions options);
    // Says goodbye to the receiver and stops the thread.
    ~NetworkOutput() override;
    NetworkOutput(const NetworkOutput&) = delete;
    NetworkOutput& operator=(const NetworkOutput&) = delete;

    // Ends the stream: a disconnect to the receiver, no more pulls.
    void disconnect();
    // The receiver's volume, 0 to 1; sent by the output's thread.
    void setVolume(double volume);
    bool isConnected() const { return m_connected.load(); }
    uint64_t packetsSent() const { return m_packetsSent.load(); }

    std::string uniqueID() const override { return m_options.uniqueID; }
    std::shared_ptr<const MediaClock> clock() const override { return m_clock; }
    double sampleRate() const override { return m_options.sampleRate; }
    uint32_t channelCount() const override { return m_options.channels; }
    bool acceptsMedia() const override { return m_connected.load(); }
    void attach(std::shared_ptr<MediaOutputSource> source) override;
    void detach(const MediaOutputSource* source) override;

    struct PassKey { };
    NetworkOutput(PassKey, NetworkOutputOptions options, std::unique_ptr<netreceiver::ReceiverConnection> connection);

private:
    // The thread holds the output only for one step at a time, so whoever lets go of it last ends it, even the
    // thread itself (a renderer released after a pull may be the last owner).
    static void run(std::weak_ptr<NetworkOutput> weak);
    // False once the stream has ended.
    bool step();
    void pull(uint64_t frame);
    void fail(const Error& error);
    // Once the thread is done: the receiver told, when it still listens.
    void finish();

    const NetworkOutputOptions m_options;
    const std::shared_ptr<ReceiverClock> m_clock;
    std::unique_ptr<netreceiver::ReceiverConnection> m_connection;   // The output's thread only, once it runs.
    std::atomic<bool> m_connected {true};
    std::atomic<bool> m_stop {false};
    std::atomic<double> m_pendingVolume {-1};
    std::atomic<uint64_t> m_packetsSent {0};

    std::mutex m_sourcesLock;
    std::vector<std::weak_ptr<MediaOutputSource>> m_sources;   // Guarded by m_sourcesLock.
    // The output's thread only (then whoever finishes).
    std::vector<float> m_mix, m_scratch;
    std::vector<std::shared_ptr<MediaOutputSource>> m_pulled;
    uint32_t m_sequence = 0;
    std::optional<uint64_t> m_next;   // the receiver frame the next packet presents at
    uint64_t m_positionsSeen = 0;
    bool m_failed = false;
    bool m_finished = false;
    std::mutex m_finishLock;          // one finish, whichever of the thread's end and the last owner comes first
    std::thread m_thread;
};

} // namespace platform::media
