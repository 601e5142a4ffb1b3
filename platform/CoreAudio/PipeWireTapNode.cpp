// PipeWireTapNode: the tap's filter, its data-thread callback and its ring.
#include "platform/CoreAudio/PipeWireTapNode.h"

#include "platform/System/RealTimeRegion.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <algorithm>
#include <ctime>

namespace platform::coreaudio {

PipeWireTapRing::PipeWireTapRing(uint32_t channels, uint32_t capacityFrames)
    : m_channels(std::max<uint32_t>(channels, 1))
    , m_capacity(std::max<uint32_t>(capacityFrames, 1))
    , m_samples(size_t(m_capacity) * m_channels, 0.0f)
{
}

void PipeWireTapRing::write(const float* const* planes, uint32_t planeCount, uint32_t frames, uint32_t clock, uint64_t nanoseconds) noexcept
{
    m_writerClock.store(clock, std::memory_order_relaxed);
    m_lastWrite.store(nanoseconds, std::memory_order_relaxed);
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // A full ring keeps what it has: the reader skips to the newest anyway once it reads again.
    const uint64_t room = m_capacity - std::min<uint64_t>(written - read, m_capacity);
    const uint32_t taken = uint32_t(std::min<uint64_t>(frames, room));
    const float share = planeCount ? 1.0f / float(planeCount) : 0.0f;
    for (uint32_t frame = 0; frame < taken; ++frame) {
        float* slot = &m_samples[size_t((written + frame) % m_capacity) * m_channels];
        if (m_channels == 1) {
            float sum = 0.0f;
            for (uint32_t plane = 0; plane < planeCount; ++plane)
                sum += planes[plane] ? planes[plane][frame] : 0.0f;
            slot[0] = share * sum;
            continue;
        }
        for (uint32_t channel = 0; channel < m_channels; ++channel)
            slot[channel] = channel < planeCount && planes[channel] ? planes[channel][frame] : 0.0f;
    }
    m_written.store(written + taken, std::memory_order_release);
}

uint32_t PipeWireTapRing::addTo(float* destination, uint32_t channels, uint32_t frames, uint32_t lagFrames) noexcept
{
    const uint64_t written = m_written.load(std::memory_order_acquire);
    uint64_t read = m_read.load(std::memory_order_relaxed);
    if (written - read > uint64_t(frames) + lagFrames)
        read = written - frames - lagFrames;
    const uint32_t taken = uint32_t(std::min<uint64_t>(frames, written - read));
    const uint32_t shared = std::min(channels, m_channels);
    const float share = 1.0f / float(m_channels);
    for (uint32_t frame = 0; frame < taken && channels > 0; ++frame) {
        const float* slot = &m_samples[size_t((read + frame) % m_capacity) * m_channels];
        float* out = destination + size_t(frame) * channels;
        if (m_channels == 1) {
            for (uint32_t channel = 0; channel < channels; ++channel)
                out[channel] += slot[0];
        } else if (channels == 1) {
            float sum = 0.0f;
            for (uint32_t channel = 0; channel < m_channels; ++channel)
                sum += slot[channel];
            out[0] += share * sum;
        } else {
            for (uint32_t channel = 0; channel < shared; ++channel)
                out[channel] += slot[channel];
        }
    }
    m_read.store(read + taken, std::memory_order_release);
    return taken;
}

uint64_t PipeWireTapRing::waiting() const noexcept
{
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
}

struct PipeWireTapNode::State {
    pw_filter* filter = nullptr;
    spa_hook listener {};
    std::vector<void*> ports;
    // An input's node: the positions of its ports, in order; a tap's has none.
    std::vector<std::string> positions;
    std::shared_ptr<PipeWireTapRing> ring;
};

namespace {

// The most frames one cycle hands the ring, and how many it holds: a few cycles' worth at the largest quantum.
constexpr uint32_t kMaxCycleFrames = 8192;
constexpr uint32_t kRingFrames = 4 * kMaxCycleFrames;

void onTapProcess(void* data, spa_io_position* position)
{
    auto& state = *static_cast<PipeWireTapNode::State*>(data);
    system::RealTimeRegion region;
    const uint32_t frames = std::min<uint32_t>(position && position->clock.duration ? uint32_t(position->clock.duration) : 0, kMaxCycleFrames);
    if (frames == 0)
        return;
    const float* planes[PipeWireTapNode::kMaxChannels] = {};
    const uint32_t planeCount = uint32_t(std::min<size_t>(state.ports.size(), PipeWireTapNode::kMaxChannels));
    for (uint32_t channel = 0; channel < planeCount; ++channel)
        planes[channel] = static_cast<const float*>(pw_filter_get_dsp_buffer(state.ports[channel], frames));
    // When the frames went in, not when the cycle began: a reader on another driver may come in between.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    state.ring->write(planes, planeCount, frames, position->clock.id, uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec));
}

const pw_filter_events kTapEvents = [] {
    pw_filter_events events {};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.process = onTapProcess;
    return events;
}();

} // namespace

PipeWireTapNode::PipeWireTapNode(std::unique_ptr<State> state)
    : m_state(std::move(state))
    , m_ring(m_state->ring)
{
}

namespace {

// The filter of a node whose input ports take these positions, and its ring of `channels`.
std::unique_ptr<PipeWireTapNode::State> makeNode(pw_core* core, const std::string& name, uint32_t channels, const std::vector<std::string>& positions)
{
    auto state = std::make_unique<PipeWireTapNode::State>();
    state->ring = std::make_shared<PipeWireTapRing>(channels, kRingFrames);
    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
        PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr);
    state->filter = pw_filter_new(core, "Tonara Tap", properties);
    if (!state->filter)
        return nullptr;
    pw_filter_add_listener(state->filter, &state->listener, &kTapEvents, state.get());
    for (const std::string& position : positions) {
        const std::string portName = "input_" + position;
        void* port = pw_filter_add_port(state->filter, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, portName.c_str(), PW_KEY_AUDIO_CHANNEL,
                position.c_str(), nullptr),
            nullptr, 0);
        state->ports.push_back(port);
    }
    const bool made = std::all_of(state->ports.begin(), state->ports.end(), [](void* port) { return port != nullptr; });
    if (!made || pw_filter_connect(state->filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        spa_hook_remove(&state->listener);
        pw_filter_destroy(state->filter);
        return nullptr;
    }
    return state;
}

} // namespace

std::unique_ptr<PipeWireTapNode> PipeWireTapNode::create(pw_core* core, const std::string& name, uint32_t channels)
{
    if (!core || (channels != 1 && channels != 2))
        return nullptr;
    // Two ports either way: a mono tap is their mean, so a stream's two equal channels keep their level.
    auto state = makeNode(core, name, channels, {"FL", "FR"});
    return state ? std::unique_ptr<PipeWireTapNode>(new PipeWireTapNode(std::move(state))) : nullptr;
}

std::unique_ptr<PipeWireTapNode> PipeWireTapNode::createInput(pw_core* core, const std::string& name, const std::vector<std::string>& positions)
{
    if (!core || positions.empty() || positions.size() > kMaxChannels)
        return nullptr;
    auto state = makeNode(core, name, uint32_t(positions.size()), positions);
    if (!state)
        return nullptr;
    state->positions = positions;
    return std::unique_ptr<PipeWireTapNode>(new PipeWireTapNode(std::move(state)));
}

PipeWireTapNode::~PipeWireTapNode()
{
    // Destroying the filter takes it off the data loop first: no cycle of it runs after this.
    spa_hook_remove(&m_state->listener);
    pw_filter_destroy(m_state->filter);
}

uint32_t PipeWireTapNode::nodeID() const
{
    return pw_filter_get_node_id(m_state->filter);
}

std::vector<std::string> PipeWireTapNode::portsFor(const std::string& position) const
{
    // An input's node: the port of that position, if the device has it.
    if (!m_state->positions.empty()) {
        if (std::find(m_state->positions.begin(), m_state->positions.end(), position) != m_state->positions.end())
            return {"input_" + position};
        return {};
    }
    // Left-side positions go left, right-side right; a centre or unnamed one to both.
    static const std::vector<std::string> left {"FL", "FLC", "RL", "SL", "TFL", "TRL", "FLW", "FLH", "TSL", "RLC"};
    static const std::vector<std::string> right {"FR", "FRC", "RR", "SR", "TFR", "TRR", "FRW", "FRH", "TSR", "RRC"};
    if (std::find(left.begin(), left.end(), position) != left.end())
        return {"input_FL"};
    if (std::find(right.begin(), right.end(), position) != right.end())
        return {"input_FR"};
    return {"input_FL", "input_FR"};
}

} // namespace platform::coreaudio
