// NetworkOutput: an output that streams what it pulls to a network receiver over UDP, timed by the receiver's own clock.
#include "platform/Media/Network/NetworkOutput.h"

#include "NetReceiverClient.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaErrors.h"
#include "platform/Media/detail/Nanoseconds.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

// Two positions closer than this give no rate: a frame of rounding would weigh too much.
constexpr int64_t kMinimumRateSpanNanoseconds = 200'000'000;
// As a share of the nominal rate: at 44100 Hz, estimates from 43659 to 44541 frames per second
// pass.
constexpr double kMaximumDrift = 0.01;

Error networkError(NetworkOutputErrorCode code, std::string message)
{
    return Error {kNetworkOutputErrorDomain, code, std::move(message)};
}

} // namespace

ReceiverClock::ReceiverClock(uint32_t sampleRate)
    : m_sampleRate(sampleRate)
{
}

void ReceiverClock::heard(uint64_t frame, int64_t hostNanoseconds)
{
    State state = m_state.load();
    // One position gives a point but no slope, so the line starts out at the nominal rate.
    if (!state.heard) {
        m_state.store({true, hostNanoseconds, frame, double(m_sampleRate) / 1e9});
        return;
    }
    // The span runs from the first position, which stays the anchor for good. A rounding error of
    // one frame at 44100 Hz (about 22.7 µs) is some 113 ppm over 200 ms, but about 0.2 ppm over
    // 100 s.
    const int64_t span = hostNanoseconds - state.anchorHostNanoseconds;
    // The span test also rules out zero and negative spans before the division, and the frame test
    // keeps the unsigned subtraction from wrapping.
    if (span < kMinimumRateSpanNanoseconds || frame < state.anchorFrame)
        return;
    // The receiver states each position exactly at its instant, so the line through the first and the latest is
    // its clock, better the longer it runs. A position that would make it run more than 1 % off its nominal rate is
    // no clock's but a broken receiver's, and is not taken.
    const double framesPerNanosecond = double(frame - state.anchorFrame) / double(span);
    // With the anchor at frame 0 and frame 441088 heard 10 s later, the ratio to 44100 Hz is about
    // 1.0002: a receiver 200 ppm fast.
    const double nominal = double(m_sampleRate) / 1e9;
    if (std::fabs(framesPerNanosecond / nominal - 1) > kMaximumDrift)
        return;
    // Just the slope is replaced, so the line pivots on its anchor, and a reading taken after an
    // update can differ slightly from one predicted before it.
    state.framesPerNanosecond = framesPerNanosecond;
    m_state.store(state);
}

double ReceiverClock::framesPerSecond() const
{
    const State state = m_state.load();
    return state.heard ? state.framesPerNanosecond * 1e9 : double(m_sampleRate);
}

// Finds the frame on the line, then divides by the nominal rate rather than the estimated one,
// which is what lets the receiver's drift show in the reading. With frame 44100 as anchor and a
// receiver 200 ppm fast, one host second later the frame is 88208.82 and the clock reads 2.0002 s.
Time ReceiverClock::timeAtHostTime(const Time& hostTime) const
{
    auto host = detail::nanosecondsOf(hostTime);
    // Loaded once, so that the anchor and the slope used below belong to the same update.
    const State state = m_state.load();
    if (!host || !state.heard)
        return Time();
    const long double frames = (long double)state.anchorFrame + (long double)(*host - state.anchorHostNanoseconds) * state.framesPerNanosecond;
    return detail::fromNanoseconds(frames * 1e9L / m_sampleRate);
}

Time ReceiverClock::hostTimeAtTime(const Time& clockTime) const
{
    auto clock = detail::nanosecondsOf(clockTime);
    const State state = m_state.load();
    // The slope is a divisor below; a clock made with a sample rate of zero has a slope of zero
    // and gives an invalid time here.
    if (!clock || !state.heard || state.framesPerNanosecond <= 0)
        return Time();
    const long double frames = (long double)*clock * m_sampleRate / 1e9L;
    return detail::fromNanoseconds(state.anchorHostNanoseconds + (frames - (long double)state.anchorFrame) / state.framesPerNanosecond);
}

Result<std::shared_ptr<NetworkOutput>> NetworkOutput::connect(NetworkOutputOptions options)
{
    // Checked before any connection is opened. An absent password is fine, an empty one is not.
    if (options.channels < 1 || options.channels > netreceiver::kMaxChannels || options.framesPerPacket < 1
        || options.framesPerPacket > netreceiver::kMaxFramesPerPacket || options.sampleRate < netreceiver::kMinSampleRate
        || options.sampleRate > netreceiver::kMaxSampleRate || (options.password && options.password->empty()))
        return mediaError(kMediaErrorInvalidParameter, "network output options out of range");
    auto connection = netreceiver::ReceiverConnection::open(options.controlPort, options.connectTimeout);
    if (!connection)
        return networkError(kNetworkOutputUnreachable, "no receiver at port " + std::to_string(options.controlPort));
    connection->send(netreceiver::Hello {options.sampleRate, uint8_t(options.channels), options.password});
    auto reply = connection->awaitReply(options.connectTimeout);
    if (!reply)
        return networkError(kNetworkOutputProtocolError, "the receiver did not answer");
    if (const auto* accepted = std::get_if<netreceiver::Accepted>(&*reply)) {
        // The port comes with the acceptance and has to be set before the thread starts sending
        // audio.
        connection->setAudioPort(accepted->audioPort);
        // Connected means the receiver's clock is known: a time base told to follow the output's clock can read it at once.
        const auto deadline = std::chrono::steady_clock::now() + options.connectTimeout;
        // Positions show up in latestPosition and not as replies, so any reply during this wait
        // breaks the protocol. The waits are 20 ms at most, so that a new position is noticed
        // soon.
        while (!connection->latestPosition() && std::chrono::steady_clock::now() < deadline) {
            if (connection->awaitReply(std::chrono::milliseconds(20)) || connection->isClosed())
                return networkError(kNetworkOutputProtocolError, "the receiver said something else than its play position");
        }
        if (!connection->latestPosition())
            return networkError(kNetworkOutputProtocolError, "the receiver reported no play position");
        auto output = std::make_shared<NetworkOutput>(PassKey(), std::move(options), std::move(connection));
        // Started here and not in the constructor, because the weak pointer needs the finished
        // shared one. Being weak, it does not keep the output alive.
        output->m_thread = std::thread(run, std::weak_ptr<NetworkOutput>(output));
        return output;
    }
    if (const auto* refused = std::get_if<netreceiver::Refused>(&*reply))
        return networkError(kNetworkOutputRefused, refused->reason.empty() ? "refused" : "refused: " + refused->reason);
    if (std::holds_alternative<netreceiver::PasswordRequired>(*reply))
        return networkError(kNetworkOutputPasswordRequired, "the receiver asks for a password");
    if (std::holds_alternative<netreceiver::WrongPassword>(*reply))
        return networkError(kNetworkOutputWrongPassword, "the receiver refused the password");
    return networkError(kNetworkOutputProtocolError, "an answer that is no answer to hello");
}

// The clock is built from m_options and not from the parameter, which has been moved from by then;
// this relies on m_options being declared before m_clock.
NetworkOutput::NetworkOutput(PassKey, NetworkOutputOptions options, std::unique_ptr<netreceiver::ReceiverConnection> connection)
    : m_options(std::move(options))
    , m_clock(std::make_shared<ReceiverClock>(m_options.sampleRate))
    , m_connection(std::move(connection))
{
    // Both buffers get their size once, one packet of interleaved samples, and every pull reuses
    // them.
    m_mix.resize(size_t(m_options.framesPerPacket) * m_options.channels);
    m_scratch.resize(m_mix.size());
    // connect has already waited for a position, so the clock is anchored before the thread runs.
    // Noting the count keeps the first step from feeding the same position again.
    if (auto position = m_connection->latestPosition()) {
        m_clock->heard(position->frame, int64_t(position->monotonicNanoseconds));
        m_positionsSeen = m_connection->positionsHeard();
    }
}

NetworkOutput::~NetworkOutput()
{
    disconnect();
}

// The order matters: the connection belongs to the thread while it runs, so finish may use it here
// once the thread is joined. A second call finds nothing to join and returns early from finish.
void NetworkOutput::disconnect()
{
    m_stop.store(true);
    if (m_thread.joinable()) {
        // On the output's own thread (its last owner let go there) the thread ends as this returns.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    finish();
}

void NetworkOutput::finish()
{
    std::lock_guard lock(m_finishLock);
    if (m_finished)
        return;
    m_finished = true;
    // After a failure no goodbye is sent. Otherwise the receiver gets up to 500 ms to answer, and
    // the answer itself is not looked at.
    if (!m_failed && m_connection && !m_connection->isClosed()) {
        m_connection->send(netreceiver::Disconnect {});
        m_connection->awaitReply(std::chrono::milliseconds(500));
    }
    m_connected.store(false);
}

void NetworkOutput::setVolume(double volume)
{
    // NaN and infinities are ignored, 1.5 becomes 1. Clamping also keeps a request apart from -1,
    // which means none is waiting. Of several requests between two steps, the last one wins.
    if (std::isfinite(volume))
        m_pendingVolume.store(std::clamp(volume, 0.0, 1.0));
}

void NetworkOutput::attach(std::shared_ptr<MediaOutputSource> source)
{
    std::lock_guard lock(m_sourcesLock);
    m_sources.push_back(source);
}

void NetworkOutput::detach(const MediaOutputSource* source)
{
    // Taking the lock waits for a pull in progress, so none of `source` starts after this.
    std::lock_guard lock(m_sourcesLock);
    // Sources that have died without detaching are swept out on the same pass.
    std::erase_if(m_sources, [source](const std::weak_ptr<MediaOutputSource>& held) {
        auto alive = held.lock();
        return !alive || alive.get() == source;
    });
}

void NetworkOutput::pull(uint64_t frame)
{
    std::fill(m_mix.begin(), m_mix.end(), 0.0f);
    // The frame becomes a clock time at the nominal rate, and the clock maps that to the host
    // instant at which the receiver should play it.
    const Time hostTime = m_clock->hostTimeAtTime(detail::fromNanoseconds((long double)frame * 1e9L / m_options.sampleRate));
    m_pulled.clear();
    {
        std::lock_guard lock(m_sourcesLock);
        for (const auto& held : m_sources) {
            auto source = held.lock();
            if (!source)
                continue;
            // The scratch buffer is not cleared between sources, so each must fill all of it, as
            // render promises; leftovers would be mixed in twice.
            source->render(m_scratch, m_options.channels, hostTime);
            for (size_t index = 0; index < m_mix.size(); ++index)
                m_mix[index] += m_scratch[index];
            // The strong reference keeps the source alive from its render to its afterRender, even
            // if its owner lets go in between.
            m_pulled.push_back(std::move(source));
        }
    }
    netreceiver::AudioPacket packet;
    packet.channels = uint8_t(m_options.channels);
    // Counts packets, not frames: it goes up by one even where the presentation frame jumps over
    // skipped audio, or where the send fails.
    packet.sequence = m_sequence++;
    packet.presentationFrame = frame;
    packet.samples.assign(m_mix.begin(), m_mix.end());
    // A source that hands out what is not a number must not stop the stream: the receiver would refuse the packet.
    for (float& sample : packet.samples) {
        if (!std::isfinite(sample))
            sample = 0;
    }
    if (m_connection->sendAudio(packet))
        m_packetsSent.fetch_add(1);
    // Called with the sources lock released, so a source may detach itself here without deadlock.
    for (const auto& source : m_pulled)
        source->afterRender();
    m_pulled.clear();
}

void NetworkOutput::fail(const Error& error)
{
    // Both flags are set before the sources are told: one that asks acceptsMedia from
    // outputDidFail already gets false, and finish later sends no goodbye.
    m_failed = true;
    m_connected.store(false);
    std::vector<std::shared_ptr<MediaOutputSource>> sources;
    {
        // The sources are copied under the lock and called outside it, since a source that reacts
        // by detaching takes this same lock.
        std::lock_guard lock(m_sourcesLock);
        for (const auto& held : m_sources) {
            if (auto source = held.lock())
                sources.push_back(std::move(source));
        }
    }
    for (const auto& source : sources)
        source->outputDidFail(error);
}

void NetworkOutput::run(std::weak_ptr<NetworkOutput> weak)
{
    for (;;) {
        // The strong reference lasts for one pass. If it turns out to be the last, the destructor
        // runs on this thread as the pass ends, and the next lock finds nothing.
        auto output = weak.lock();
        if (!output || output->m_stop.load() || !output->step())
            return;
    }
}

bool NetworkOutput::step()
{
    // This wait of up to 5 ms also paces the loop.
    auto message = m_connection->awaitReply(std::chrono::milliseconds(5));
    if (message || m_connection->isClosed()) {
        // Between positions the receiver says nothing unasked but the answer to a volume; anything else ends the stream.
        const bool gone = m_connection->isClosed() || (message && std::holds_alternative<netreceiver::Bye>(*message));
        // A closed connection may come without a message; testing `gone` first keeps the empty
        // optional from being read.
        if (gone || !std::holds_alternative<netreceiver::VolumeSet>(*message)) {
            fail(gone ? networkError(kNetworkOutputDisconnected, "the receiver ended the connection")
                      : networkError(kNetworkOutputProtocolError, "the receiver sent what it should not"));
            return false;
        }
    }
    if (m_connection->positionsHeard() != m_positionsSeen) {
        m_positionsSeen = m_connection->positionsHeard();
        const auto position = *m_connection->latestPosition();
        m_clock->heard(position.frame, int64_t(position.monotonicNanoseconds));
    }
    // Taking the request and marking it taken is one atomic step, so a volume set at the same
    // moment is either sent now or left for the next step.
    const double volume = m_pendingVolume.exchange(-1);
    if (volume >= 0)
        m_connection->send(netreceiver::SetVolume {volume});
    if (!m_clock->hasHeard())
        return true;
    auto nanoseconds = detail::nanosecondsOf(m_clock->timeAtHostTime(hostTimeNow()));
    // A reading before the receiver's frame 0 is negative and would wrap in the unsigned frame
    // count below.
    if (!nanoseconds || *nanoseconds < 0)
        return true;
    // 200 ms at 44100 Hz is 8820 frames.
    const uint64_t leadFrames = uint64_t(m_options.lead.count()) * m_options.sampleRate / 1000;
    const uint64_t playing = uint64_t((long double)*nanoseconds * m_options.sampleRate / 1e9L);
    // At the start, or fallen behind (a stalled thread): what would arrive late is skipped, not sent.
    if (!m_next || *m_next < playing)
        m_next = playing + leadFrames / 2;
    // Tops the receiver up to the full lead. With playing at 100000, a fresh start begins at
    // 104410 and sends ten packets of 441, up to 108820; after that, one packet falls due for
    // about every 10 ms played. Checking m_stop lets disconnect cut a burst short.
    while (*m_next < playing + leadFrames && !m_stop.load()) {
        pull(*m_next);
        *m_next += m_options.framesPerPacket;
    }
    return true;
}

} // namespace platform::media
