// PipeWireTapNode: a process tap's node in the PipeWire graph, and what it heard, for the HAL's tap readers.
//
// The node is a filter of ours with two input ports (`input_FL`, `input_FR`) of
// the graph's own float format, whose mean a mono tap keeps. PipeWireSystem
// links the tapped streams' output ports to it; the graph mixes what several
// links bring to one port. The same node reads an aggregate's input
// sub-device on its own driver, with a port for each of the device's channels
// instead (`input_` and its position), linked to its capture ports. Its process callback, on PipeWire's data thread,
// copies each cycle into a ring of its own with no lock, heap call or log line;
// one reader at a time (the cycle of the aggregate that reads the tap) takes
// the oldest frames from it. A reader that falls behind skips to the newest
// audio rather than hearing the past late.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pw_core;
struct pw_filter;

namespace platform::coreaudio {

// What a tap's node heard, interleaved. One writer (the data thread), one reader.
class PipeWireTapRing {
public:
    PipeWireTapRing(uint32_t channels, uint32_t capacityFrames);

    uint32_t channels() const { return m_channels; }
    // The data thread: one cycle's frames, a buffer per channel (`planeCount` of them; a null one is silence); a mono ring keeps
    // their mean, a wider one each plane on its channel. `clock` is the id of the driver whose cycle this is, `nanoseconds` the
    // monotonic time of the write, for a reader on another driver.
    void write(const float* const* planes, uint32_t planeCount, uint32_t frames, uint32_t clock = kNoClock, uint64_t nanoseconds = 0) noexcept;
    static constexpr uint32_t kNoClock = 0xffffffffu;
    // The driver of the last write (kNoClock before one), and its time.
    uint32_t writerClock() const noexcept { return m_writerClock.load(std::memory_order_acquire); }
    uint64_t lastWrite() const noexcept { return m_lastWrite.load(std::memory_order_acquire); }
    // Adds up to `frames` of the oldest frames to `channels` interleaved
    // channels of `destination` (a mono ring on every channel; a wider one
    // channel by channel on as many as both have, or mixed into one); keeps at
    // most `lagFrames` more waiting; answers the frames added.
    uint32_t addTo(float* destination, uint32_t channels, uint32_t frames, uint32_t lagFrames) noexcept;
    // Frames waiting to be read.
    uint64_t waiting() const noexcept;

private:
    const uint32_t m_channels;
    const uint32_t m_capacity;
    std::vector<float> m_samples;
    std::atomic<uint64_t> m_written {0};
    std::atomic<uint64_t> m_read {0};
    std::atomic<uint32_t> m_writerClock {kNoClock};
    std::atomic<uint64_t> m_lastWrite {0};
};

class PipeWireTapNode {
public:
    // The most channels a node reads.
    static constexpr uint32_t kMaxChannels = 64;
    // The loop's thread: a node named `name` (`tonara-tap.<the tap's UID>`) for a tap of `channels` (1 or 2); null when the graph refused it.
    static std::unique_ptr<PipeWireTapNode> create(pw_core* core, const std::string& name, uint32_t channels);
    // The loop's thread: a node named `name` (`tonara-input.<aggregate>.<place>`) reading a device's channels of these
    // positions (up to kMaxChannels), a port for each; null when the graph refused it.
    static std::unique_ptr<PipeWireTapNode> createInput(pw_core* core, const std::string& name, const std::vector<std::string>& positions);
    // The loop's thread: the node leaves the graph, and with it every link to it.
    ~PipeWireTapNode();
    PipeWireTapNode(const PipeWireTapNode&) = delete;
    PipeWireTapNode& operator=(const PipeWireTapNode&) = delete;

    // The loop's thread: the node's id once the server made it, else SPA_ID_INVALID.
    uint32_t nodeID() const;
    // The input ports that take a stream's (or, for an input's node, its device's) port of this channel position ("FL", "MONO", "AUX0").
    std::vector<std::string> portsFor(const std::string& position) const;
    const std::shared_ptr<PipeWireTapRing>& ring() const { return m_ring; }

    struct State;

private:
    explicit PipeWireTapNode(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    std::shared_ptr<PipeWireTapRing> m_ring;
};

} // namespace platform::coreaudio
