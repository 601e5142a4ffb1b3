// netreceiver: what the receiver does with the audio that reaches it: the jitter buffer played against its clock, and the measure of what it played.
#pragma once

#include "NetReceiverProtocol.h"

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace netreceiver {

// Packets wait by presentation frame until the play position reaches them;
// what is missing plays as silence. Not thread-safe: the receiver's one loop.
class JitterBuffer {
public:
    enum class Outcome { Accepted, Late, Dropped, Bad };

    JitterBuffer(uint8_t channels, uint64_t capacityFrames);

    // Late: every frame had played already; one partly late keeps its tail
    // and counts as late too. Dropped: it would reach beyond the capacity
    // ahead of the play position, or overlaps a packet already held. Bad: not
    // the session's channel count.
    Outcome insert(AudioPacket packet);
    // Plays out.size() / channels frames from the play position on, silence
    // where no packet is; answers how many came from packets.
    size_t play(std::span<float> out);

    uint64_t position() const { return m_position; }
    // Frames held at or after the play position.
    uint64_t fill() const { return m_fill; }
    uint8_t channels() const { return m_channels; }

    uint64_t packets = 0;
    uint64_t gaps = 0;
    uint64_t late = 0;
    uint64_t dropped = 0;
    uint64_t bad = 0;
    uint64_t underruns = 0;
    uint64_t played = 0;

private:
    uint8_t m_channels;
    uint64_t m_capacity;
    uint64_t m_position = 0;
    uint64_t m_fill = 0;
    bool m_heardAny = false;
    uint32_t m_expectedSequence = 0;
    std::map<uint64_t, AudioPacket> m_packets;   // By first frame; none overlap.
};

// The last second of what played from packets, channel 0, and the tone in it.
class PlayedSignal {
public:
    explicit PlayedSignal(uint32_t sampleRate);
    void append(std::span<const float> interleaved, size_t channels);
    // Hz, from the rising zero crossings, interpolated; 0 without two of them.
    double frequency() const;
    // dBFS of that frequency (a quantile of 10 ms windows), -100 without a tone.
    double level() const;

private:
    uint32_t m_sampleRate;
    std::deque<float> m_samples;
};

// The play position of a clock that runs `ppm` parts per million fast
// against the machine's: the frame due `elapsedNanoseconds` after frame 0.
uint64_t framesDue(uint64_t elapsedNanoseconds, uint32_t sampleRate, double ppm);

} // namespace netreceiver
