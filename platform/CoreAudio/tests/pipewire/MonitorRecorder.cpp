// MonitorRecorder: a capture stream that appends what it hears, on a thread loop of its own.
#include "MonitorRecorder.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <algorithm>
#include <mutex>

namespace platform::coreaudio::testing {

struct MonitorRecorder::State {
    uint32_t channels = 2;
    uint64_t keptFrames = 0;
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    mutable std::mutex lock;
    std::vector<float> heard;   // Guarded by lock.
    uint64_t frames = 0;        // Guarded by lock; every frame heard, kept or not.

    ~State()
    {
        if (loop)
            pw_thread_loop_stop(loop);
        if (stream)
            pw_stream_destroy(stream);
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
        spa_data& plane = buffer->buffer->datas[0];
        if (plane.data && plane.chunk) {
            const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
            const uint32_t bytes = std::min(plane.chunk->size, plane.maxsize - offset);
            const auto* samples = reinterpret_cast<const float*>(static_cast<const uint8_t*>(plane.data) + offset);
            std::lock_guard lock(state->lock);
            state->heard.insert(state->heard.end(), samples, samples + bytes / sizeof(float));
            state->frames += bytes / sizeof(float) / state->channels;
            // Dropped in halves, so that each frame is moved about once.
            const size_t kept = size_t(state->keptFrames) * state->channels;
            if (kept && state->heard.size() >= 2 * kept)
                state->heard.erase(state->heard.begin(), state->heard.end() - long(kept));
        }
        pw_stream_queue_buffer(state->stream, buffer);
    };
    return events;
}();

} // namespace

std::unique_ptr<MonitorRecorder> MonitorRecorder::start(
    const std::string& target, bool monitorOfSink, uint32_t channels, uint32_t rate, uint64_t keptFrames)
{
    pw_init(nullptr, nullptr);
    auto state = std::make_unique<State>();
    state->channels = channels;
    state->keptFrames = keptFrames;
    state->loop = pw_thread_loop_new("test-recorder", nullptr);
    if (!state->loop)
        return nullptr;
    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_TARGET_OBJECT, target.c_str(), PW_KEY_STREAM_CAPTURE_SINK, monitorOfSink ? "true" : "false", PW_KEY_NODE_DONT_RECONNECT, "true",
        nullptr);
    state->stream = pw_stream_new_simple(pw_thread_loop_get_loop(state->loop), "tonara-test-recorder", properties, &kEvents, state.get());
    if (!state->stream)
        return nullptr;
    uint8_t bytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    spa_audio_info_raw format {};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = channels;
    format.rate = rate;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    if (pw_stream_connect(state->stream, PW_DIRECTION_INPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1)
        < 0)
        return nullptr;
    if (pw_thread_loop_start(state->loop) != 0)
        return nullptr;
    return std::unique_ptr<MonitorRecorder>(new MonitorRecorder(std::move(state)));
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
    std::lock_guard lock(m_state->lock);
    return m_state->heard;
}

std::vector<float> MonitorRecorder::lastFrames(uint64_t count) const
{
    std::lock_guard lock(m_state->lock);
    const size_t values = std::min(m_state->heard.size(), size_t(count) * m_state->channels);
    return std::vector<float>(m_state->heard.end() - long(values), m_state->heard.end());
}

} // namespace platform::coreaudio::testing
