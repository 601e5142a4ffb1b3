// netreceiver: what the receiver does with the audio that reaches it: the jitter buffer played against its clock, and the measure of what it played.
#include "NetReceiverPlayback.h"

#include "platform/CoreAudio/testing/SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace netreceiver {

// Holds decoded audio packets until a play position reaches them, then measures the tone in what
// was played. insert checks, trims and files a packet by its first frame; play copies frames out,
// fills holes with silence and moves the position on, which in turn decides what insert calls
// late. The two share the position, the fill count and the counters, so every path that adds or
// removes frames must keep the fill in step. PlayedSignal keeps a second of one channel for
// measuring, and framesDue turns elapsed time into the frame a clock should have reached.
JitterBuffer::JitterBuffer(uint8_t channels, uint64_t capacityFrames)
    : m_channels(channels)
    , m_capacity(capacityFrames)
{
}

JitterBuffer::Outcome JitterBuffer::insert(AudioPacket packet)
{
    if (packet.channels != m_channels || packet.samples.empty()) {
        ++bad;
        return Outcome::Bad;
    }
    // Sequence numbers wrap; one less than half the range ahead is a skip forward, anything else a late or repeated one.
    if (!m_heardAny) {
        m_expectedSequence = packet.sequence + 1;
    } else {
        // Unsigned subtraction wraps. With 10 expected, packet 13 is 3 ahead, adds 3 gaps and
        // makes 14 the next expected; packet 9 gives 0xffffffff and changes nothing. A gap once
        // counted is not taken back when the missing packet turns up later.
        const uint32_t ahead = packet.sequence - m_expectedSequence;
        if (ahead < 0x80000000u) {
            gaps += ahead;
            m_expectedSequence = packet.sequence + 1;
        }
    }
    // Set before the timing checks, so even a late or dropped packet starts the underrun count in
    // play.
    m_heardAny = true;

    uint64_t start = packet.presentationFrame;
    const uint64_t end = start + packet.frames();
    if (end <= m_position) {
        ++late;
        return Outcome::Late;
    }
    if (end > m_position + m_capacity) {
        ++dropped;
        return Outcome::Dropped;
    }
    bool partlyLate = false;
    if (start < m_position) {
        // With the position at 100, a packet of frames 90 to 109 loses its first 10 frames and is
        // filed under 100. No packet in the map may start before the position, because play relies
        // on that.
        packet.samples.erase(packet.samples.begin(), packet.samples.begin() + long((m_position - start) * m_channels));
        packet.presentationFrame = start = m_position;
        partlyLate = true;
    }
    // Held packets never overlap, so only the neighbours on either side of start need checking. A
    // repeat of a waiting packet finds its own first frame here and is dropped.
    auto next = m_packets.lower_bound(start);
    if (next != m_packets.end() && next->first < end) {
        ++dropped;
        return Outcome::Dropped;
    }
    if (next != m_packets.begin()) {
        const auto& previous = *std::prev(next);
        if (previous.first + previous.second.frames() > start) {
            ++dropped;
            return Outcome::Dropped;
        }
    }
    // Counted only now, so a partly late packet that is then dropped for overlap adds to one
    // counter, not two.
    if (partlyLate)
        ++late;
    ++packets;
    m_fill += end - start;
    m_packets.emplace(start, std::move(packet));
    return Outcome::Accepted;
}

// Walks from hole to packet to hole until out is full. With the position at 100, 50 frames wanted
// and a packet of frames 120 to 179, it writes 20 silent frames, copies 30 and refiles the last 30
// under 150.
size_t JitterBuffer::play(std::span<float> out)
{
    const uint64_t frames = out.size() / m_channels;
    const uint64_t end = m_position + frames;
    size_t fromPackets = 0;
    uint64_t at = m_position;
    while (at < end) {
        auto packet = m_packets.begin();
        if (packet == m_packets.end() || packet->first >= end) {
            std::fill(out.begin() + long((at - m_position) * m_channels), out.begin() + long(frames * m_channels), 0.0f);
            // Silence before the first packet is the wait for the stream to start, not an
            // underrun.
            if (m_heardAny)
                underruns += end - at;
            break;
        }
        if (packet->first > at) {
            const uint64_t silent = packet->first - at;
            std::fill_n(out.begin() + long((at - m_position) * m_channels), silent * m_channels, 0.0f);
            if (m_heardAny)
                underruns += silent;
            at = packet->first;
        }
        AudioPacket& held = packet->second;
        // Comes out as 0, since packets are trimmed or refiled to start no earlier than the
        // position and none overlap.
        const uint64_t offset = at - packet->first;
        const uint64_t take = std::min<uint64_t>(held.frames() - offset, end - at);
        std::copy_n(held.samples.begin() + long(offset * m_channels), take * m_channels,
            out.begin() + long((at - m_position) * m_channels));
        at += take;
        fromPackets += take;
        m_fill -= take;
        if (offset + take == held.frames())
            m_packets.erase(packet);
        else if (offset + take < held.frames() && at == end) {
            // The rest waits under its own first frame, so the map stays keyed by what plays next.
            AudioPacket rest;
            rest.channels = held.channels;
            rest.sequence = held.sequence;
            rest.presentationFrame = at;
            rest.samples.assign(held.samples.begin() + long((offset + take) * m_channels), held.samples.end());
            // A map key cannot be changed in place, so the remainder is built first, while held is
            // still valid, and the old node is erased after.
            m_packets.erase(packet);
            m_packets.emplace(at, std::move(rest));
        }
    }
    m_position = end;
    played += fromPackets;
    return fromPackets;
}

PlayedSignal::PlayedSignal(uint32_t sampleRate)
    : m_sampleRate(sampleRate)
{
}

void PlayedSignal::append(std::span<const float> interleaved, size_t channels)
{
    if (channels == 0)
        return;
    // Takes the first sample of each interleaved frame, so a span must begin on a frame boundary.
    for (size_t index = 0; index < interleaved.size(); index += channels)
        m_samples.push_back(interleaved[index]);
    while (m_samples.size() > m_sampleRate)
        m_samples.pop_front();
}

double PlayedSignal::frequency() const
{
    double first = -1, last = -1;
    size_t crossings = 0;
    for (size_t index = 1; index < m_samples.size(); ++index) {
        const float before = m_samples[index - 1], after = m_samples[index];
        if (before < 0 && after >= 0) {
            // A straight line between the two samples places the crossing: from -0.25 at index 9
            // to 0.75 at index 10 it falls at 9.25. The condition above makes the divisor
            // positive.
            const double at = double(index - 1) + double(-before) / double(after - before);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first)
        return 0;
    // N crossings bound N - 1 periods. At 48000 Hz, crossings 48 samples apart give 1000 Hz.
    return double(crossings - 1) * m_sampleRate / (last - first);
}

double PlayedSignal::level() const
{
    const double tone = frequency();
    if (tone <= 0)
        return -100;
    const std::vector<float> samples(m_samples.begin(), m_samples.end());
    return platform::coreaudio::testing::upperWindowLevel(samples, tone, m_sampleRate);
}

uint64_t framesDue(uint64_t elapsedNanoseconds, uint32_t sampleRate, double ppm)
{
    // In whole parts per billion and 128-bit integers, so that a position is exact and never one frame short of the truth.
    const int64_t ppb = std::llround(ppm * 1000);
    // A clock that slow stands still or runs backwards; returning here also keeps the sum below
    // from going negative before its unsigned cast.
    if (ppb <= -1'000'000'000)
        return 0;
    // One second at 48000 Hz and 100 ppm fast is 1e9 * 48000 * 1000100000; divided by 1e18 that is
    // 48004.8, rounded down to frame 48004.
    const unsigned __int128 scaled = (unsigned __int128)elapsedNanoseconds * sampleRate * uint64_t(1'000'000'000 + ppb);
    return uint64_t(scaled / ((unsigned __int128)1'000'000'000 * 1'000'000'000));
}

} // namespace netreceiver
