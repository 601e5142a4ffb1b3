// tonara-pipewire-test-player: plays silence or a tone on (or records from) a PipeWire node in streams of its own, until SIGTERM.
//
// usage: tonara-pipewire-test-player --target NODE [--streams N] [--app-id ID] [--tone HZ] [--level DB]
//            [--click FRAMES] [--channel left|right] [--record] [--unlinked] [--after SECONDS]
// The test bed's stand-in for an application: one process, any number of streams,
// an application id set or left out, its streams made at once or only after
// SECONDS, as an application's that runs a while before it plays. A click is one full-scale sample each time a
// multiple of FRAMES frames' time passes on the clock the graph's cycles start by,
// so that clicks of two players on one graph leave them together and the arrival
// of each tells its path's delay.
#include "platform/CoreAudio/PipeWireHeaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

pw_main_loop* g_loop = nullptr;

constexpr double kRate = 48000;
// The tone's frequency (0: silence) and amplitude (a half, -6 dBFS, unless told).
double g_tone = 0;
double g_amplitude = 0.5;
uint64_t g_click = 0;
// Which channels it plays on: both, or the left or the right only.
bool g_left = true;
bool g_right = true;

struct Player {
    pw_stream* stream = nullptr;
    spa_hook listener {};
    uint64_t frame = 0;
};

void onProcess(void* data)
{
    auto* player = static_cast<Player*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(player->stream);
    if (!buffer)
        return;
    spa_buffer* spa = buffer->buffer;
    if (spa->datas[0].data && spa->datas[0].chunk) {
        const uint32_t wanted = buffer->requested ? uint32_t(std::min<uint64_t>(buffer->requested, 8192)) : 1024;
        const uint32_t frames = std::min<uint32_t>(spa->datas[0].maxsize / (2 * sizeof(float)), wanted);
        const uint32_t size = frames * 2 * sizeof(float);
        auto* samples = static_cast<float*>(spa->datas[0].data);
        // The frame of this cycle where the next click falls, from the time the cycle started, which every
        // node of the graph is told alike (the stream's own tick count starts where the stream did).
        uint32_t click = frames;
        pw_time time {};
        if (g_click && pw_stream_get_time_n(player->stream, &time, sizeof time) == 0 && time.now > 0) {
            const int64_t period = int64_t(g_click) * 1'000'000'000 / int64_t(kRate);
            const int64_t next = (time.now + period - 1) / period * period;
            click = uint32_t(std::min<int64_t>(frames, (next - time.now) * int64_t(kRate) / 1'000'000'000));
        }
        for (uint32_t frame = 0; frame < frames; ++frame) {
            float value = g_tone > 0 ? float(g_amplitude * std::sin(2 * M_PI * g_tone * double(player->frame) / kRate)) : 0.0f;
            if (frame == click)
                value = 1.0f;
            ++player->frame;
            samples[2 * frame] = g_left ? value : 0.0f;
            samples[2 * frame + 1] = g_right ? value : 0.0f;
        }
        spa->datas[0].chunk->offset = 0;
        spa->datas[0].chunk->stride = 2 * sizeof(float);
        spa->datas[0].chunk->size = size;
    }
    pw_stream_queue_buffer(player->stream, buffer);
}

int usage(const char* message)
{
    std::fprintf(stderr,
        "tonara-pipewire-test-player: %s\nusage: tonara-pipewire-test-player --target NODE [--streams N] [--app-id ID] [--tone HZ] [--level DB]"
        " [--click FRAMES] [--channel left|right] [--record] [--unlinked] [--after SECONDS]\n",
        message);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string target;
    std::string appID;
    int streams = 1;
    double after = 0;
    bool record = false;
    bool unlinked = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--record") {
            record = true;
            continue;
        }
        // Left for the test to link by hand: the session manager links a player to sinks only.
        if (argument == "--unlinked") {
            unlinked = true;
            continue;
        }
        if (index + 1 == argc)
            return usage("an option needs a value");
        const char* value = argv[++index];
        if (argument == "--target")
            target = value;
        else if (argument == "--app-id")
            appID = value;
        else if (argument == "--streams")
            streams = std::atoi(value);
        else if (argument == "--tone")
            g_tone = std::atof(value);
        else if (argument == "--level")
            g_amplitude = std::pow(10.0, std::atof(value) / 20);
        else if (argument == "--after")
            after = std::atof(value);
        else if (argument == "--click")
            g_click = uint64_t(std::max(0L, std::atol(value)));
        else if (argument == "--channel" && (std::string_view(value) == "left" || std::string_view(value) == "right")) {
            g_left = std::string_view(value) == "left";
            g_right = !g_left;
        }
        else
            return usage("unknown option");
    }
    if (target.empty() || streams < 1 || streams > 16)
        return usage("needs --target and 1 to 16 streams");
    if (!(g_amplitude > 0 && g_amplitude <= 1))
        return usage("the level is a number of dB at most 0");
    if (!(after >= 0 && after <= 60))
        return usage("--after takes 0 to 60 seconds");
    // Before any client of its own: until then the graph knows nothing of the process.
    if (after > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(after));

    pw_init(&argc, &argv);
    g_loop = pw_main_loop_new(nullptr);
    for (int signal : {SIGTERM, SIGINT})
        pw_loop_add_signal(pw_main_loop_get_loop(g_loop), signal, [](void*, int) { pw_main_loop_quit(g_loop); }, nullptr);

    static const pw_stream_events events = [] {
        pw_stream_events events {};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.process = onProcess;
        return events;
    }();
    // A real-time client, as an application's audio is: its streams' cycles run at the graph's priority.
    pw_context* context = pw_context_new(pw_main_loop_get_loop(g_loop), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "tonara-pipewire-test-player: no PipeWire server to play on\n");
        return 1;
    }
    std::vector<Player> players(static_cast<size_t>(streams));
    for (Player& player : players) {
        pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, record ? "Capture" : "Playback",
            PW_KEY_MEDIA_ROLE, "Music", PW_KEY_TARGET_OBJECT, target.c_str(), nullptr);
        if (record)
            pw_properties_set(properties, PW_KEY_STREAM_CAPTURE_SINK, "true");
        if (unlinked)
            pw_properties_set(properties, PW_KEY_NODE_AUTOCONNECT, "false");
        // Named after its application too, so a test finds its node in the graph's listing.
        if (!appID.empty()) {
            pw_properties_set(properties, PW_KEY_APP_ID, appID.c_str());
            pw_properties_set(properties, PW_KEY_NODE_NAME, appID.c_str());
        }
        player.stream = pw_stream_new(core, "tonara-test-player", properties);
        pw_stream_add_listener(player.stream, &player.listener, &events, &player);
        uint8_t buffer[1024];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_audio_info_raw info {};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = uint32_t(kRate);
        info.channels = 2;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(player.stream, record ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY,
            pw_stream_flags((unlinked ? 0 : PW_STREAM_FLAG_AUTOCONNECT) | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
    }
    pw_main_loop_run(g_loop);
    for (Player& player : players)
        pw_stream_destroy(player.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(g_loop);
    pw_deinit();
    return 0;
}
