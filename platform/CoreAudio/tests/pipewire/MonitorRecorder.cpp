// MonitorRecorder: a capture stream that appends what it hears, on a thread loop of its own.
#include "MonitorRecorder.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace platform::coreaudio::testing {

struct MonitorRecorder::State {
    uint32_t channels = 2;
    // Zero keeps everything heard.
    uint64_t keptFrames = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    mutable std::mutex lock;
    std::vector<float> heard;   // Guarded by lock.
    uint64_t frames = 0;        // Guarded by lock; every frame heard, kept or not.

    ~State()
    {
        // The process callback runs on PipeWire's data thread, not on this loop, so it is
        // destroying the stream that ends it. That comes before the core, context and loop the
        // stream rests on, and before the lock and samples the callback uses, which go as members
        // after this body.
        if (loop)
            pw_thread_loop_stop(loop);
        if (stream)
            pw_stream_destroy(stream);
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }
};

namespace {

const pw_stream_events kEvents = [] {
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = [](void* data) {
        auto* state = static_cast<MonitorRecorder::State*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(state->stream);
        if (!buffer)
            return;
        // Interleaved samples lie in one plane, so the first holds every channel.
        spa_data& plane = buffer->buffer->datas[0];
        if (plane.data && plane.chunk) {
            // Offset and size are cut to the plane, so the read stays inside it. With a maxsize of
            // 8192, an offset of 4096 and a size of 8192, 4096 bytes are taken.
            const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
            const uint32_t bytes = std::min(plane.chunk->size, plane.maxsize - offset);
            const auto* samples = reinterpret_cast<const float*>(static_cast<const uint8_t*>(plane.data) + offset);
            std::lock_guard lock(state->lock);
            state->heard.insert(state->heard.end(), samples, samples + bytes / sizeof(float));
            // In stereo, 8192 bytes are 2048 values and 1024 frames. This count is not lowered
            // when old samples are dropped.
            state->frames += bytes / sizeof(float) / state->channels;
            // Dropped in halves, so that each frame is moved about once.
            const size_t kept = size_t(state->keptFrames) * state->channels;
            // With 48000 stereo frames to keep, kept is 96000 values: at 192000 the older ones go
            // and the last 96000 stay. Once filled, the recording therefore holds at least what
            // was asked for.
            if (kept && state->heard.size() >= 2 * kept)
                state->heard.erase(state->heard.begin(), state->heard.end() - long(kept));
        }
        // Given back even when it held no data, or the stream would run out of buffers to fill.
        pw_stream_queue_buffer(state->stream, buffer);
    };
    return events;
}();

} // namespace

namespace {

// A capture stream of `channels` on a loop of its own: linked to `target`, or
// (an empty one) to nothing, its ports named after `positions` where given.
std::unique_ptr<MonitorRecorder::State> startStream(const std::string& target, bool monitorOfSink, uint32_t channels,
    const std::vector<std::string>& positions, const std::string& name, uint32_t rate, uint64_t keptFrames)
{
    pw_init(nullptr, nullptr);
    auto state = std::make_unique<MonitorRecorder::State>();
    state->channels = channels;
    state->keptFrames = keptFrames;
    state->loop = pw_thread_loop_new("test-recorder", nullptr);
    if (!state->loop)
        return nullptr;
    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    if (!target.empty()) {
        pw_properties_set(properties, PW_KEY_TARGET_OBJECT, target.c_str());
        // For a capture stream, true means the target is a sink whose monitor is heard, false that
        // it is a source.
        pw_properties_set(properties, PW_KEY_STREAM_CAPTURE_SINK, monitorOfSink ? "true" : "false");
    } else {
        pw_properties_set(properties, PW_KEY_NODE_AUTOCONNECT, "false");
        pw_properties_set(properties, PW_KEY_NODE_NAME, name.c_str());
    }
    // A real-time client, so that on a loaded machine the recording is not what falls behind.
    state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    // A failed context leaves the core null too, so one check covers both.
    state->core = state->context ? pw_context_connect(state->context, nullptr, 0) : nullptr;
    if (!state->core) {
        // The properties are still ours here. From pw_stream_new on they belong to the stream,
        // even when that call fails, so the later returns do not free them.
        pw_properties_free(properties);
        return nullptr;
    }
    state->stream = pw_stream_new(state->core, "tonara-test-recorder", properties);
    if (!state->stream)
        return nullptr;
    pw_stream_add_listener(state->stream, &state->listener, &kEvents, state.get());
    // The format is built in this array and the param points into it, so it has to live until the
    // stream is connected.
    uint8_t bytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    spa_audio_info_raw format {};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = channels;
    format.rate = rate;
    // Bounded by the room in format.position as well. A name that matches nothing leaves its
    // channel at zero.
    for (size_t channel = 0; channel < positions.size() && channel < SPA_AUDIO_MAX_CHANNELS; ++channel) {
        for (const spa_type_info* info = spa_type_audio_channel; info->name; ++info) {
            // The table's names are long ones that end in a colon and the short name. Without the
            // colon "FL" would match "TFL" as well, and as the search goes on to the end, the last
            // match would win.
            if (std::string_view(info->name).ends_with(":" + positions[channel]))
                format.position[channel] = info->type;
        }
    }
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    // MAP_BUFFERS gives the callback memory it can read, and RT_PROCESS calls it on the data
    // thread. Only a stream with a target asks to be linked.
    const auto flags = pw_stream_flags((target.empty() ? 0 : PW_STREAM_FLAG_AUTOCONNECT) | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(state->stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0)
        return nullptr;
    // Started last, so everything above is set up without the loop's lock.
    if (pw_thread_loop_start(state->loop) != 0)
        return nullptr;
    return state;
}

} // namespace

std::unique_ptr<MonitorRecorder> MonitorRecorder::start(
    const std::string& target, bool monitorOfSink, uint32_t channels, uint32_t rate, uint64_t keptFrames)
{
    auto state = startStream(target, monitorOfSink, channels, {}, {}, rate, keptFrames);
    return state ? std::unique_ptr<MonitorRecorder>(new MonitorRecorder(std::move(state))) : nullptr;
}

std::unique_ptr<MonitorRecorder> MonitorRecorder::startUnlinked(const std::string& name, const std::vector<std::string>& positions, uint32_t rate)
{
    // The channel count is taken from the positions, and the process callback divides by it, so it
    // must not be zero.
    if (name.empty() || positions.empty())
        return nullptr;
    auto state = startStream({}, false, uint32_t(positions.size()), positions, name, rate, 0);
    return state ? std::unique_ptr<MonitorRecorder>(new MonitorRecorder(std::move(state))) : nullptr;
}

MonitorRecorder::MonitorRecorder(std::unique_ptr<State> state) : m_state(std::move(state)) { }

MonitorRecorder::~MonitorRecorder() = default;

uint64_t MonitorRecorder::frames() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->frames;
}

std::vector<float> MonitorRecorder::samples() const
{
    // The copy is made under the lock, since an insert in the callback may move the vector's
    // storage.
    std::lock_guard lock(m_state->lock);
    return m_state->heard;
}

std::vector<float> MonitorRecorder::lastFrames(uint64_t count) const
{
    std::lock_guard lock(m_state->lock);
    // Counted in values: 1000 stereo frames ask for 2000, and if only 1500 are held, those 1500
    // are returned, which are 750 frames.
    const size_t values = std::min(m_state->heard.size(), size_t(count) * m_state->channels);
    return std::vector<float>(m_state->heard.end() - long(values), m_state->heard.end());
}

} // namespace platform::coreaudio::testing
