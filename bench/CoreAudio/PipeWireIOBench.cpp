// PipeWireIOBench: one IO cycle of a device on a PipeWire graph, against a bare filter node copying the same buffer.
//
// Both run on a private graph (the tests' bed) at a quantum of 64 frames,
// one after the other, each on a data thread of its own client. A cycle's
// cost is the data thread's time on the CPU (its schedstat) over the cycles
// an iteration waits for: PipeWire's own scheduling of a client node, the
// same for both, and then either our cycle (time stamps, the procedure's
// call, its interleaved frames spread over our filter's ports) or the bare
// filter's copy into its ports. The ratio vs_bare_filter is the filter's cost
// over ours (goal: 0.9 or more). On a loaded machine a run's ratio swings with
// whatever else the cores run: read it from a quiet moment, and from a few runs.
#include "bench/BenchmarkRatios.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/tests/pipewire/PipeWireTestBed.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::coreaudio;

constexpr uint32_t kChannels = 2;
constexpr uint32_t kMaxFrames = 8192;
constexpr int kCyclesPerIteration = 8;
// About three seconds of cycles at 64 frames each.
constexpr int kIterations = 300;

// The block both copy, the same for every cycle.
const std::vector<float>& source()
{
    static const auto& block = *new std::vector<float>(size_t(kMaxFrames) * kChannels, 0.125f);
    return block;
}

// Nanoseconds thread `tid` of this process has run on a CPU.
uint64_t cpuNanoseconds(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t nanoseconds = 0;
    file >> nanoseconds;
    return nanoseconds;
}

struct Counter {
    std::atomic<uint64_t> cycles {0};
    std::atomic<pid_t> thread {0};
};

// The graph, its sink, and the world that mirrors it: made once for the run, never destroyed before exit.
struct Graph {
    std::unique_ptr<testing::PipeWireTestBed> bed;
    std::shared_ptr<HAL> hal;
    std::unique_ptr<PipeWireSystem> system;
    AudioObjectID sink = kAudioObjectUnknown;
    std::string why;
};

Graph& graph()
{
    static Graph& made = *[] {
        auto* graph = new Graph;
        graph->bed = testing::PipeWireTestBed::start(graph->why);
        if (!graph->bed)
            return graph;
        if (!graph->bed->createSink("tonara-bench-sink", "Bench Sink", "FL FR")
            || !graph->bed->run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "64"})) {
            graph->why = "cannot make the sink or set the quantum";
            return graph;
        }
        graph->hal = HAL::create();
        graph->system = PipeWireSystem::start(graph->hal, {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)});
        for (int attempt = 0; attempt < 100 && !graph->sink; ++attempt) {
            graph->system->roundTrip(std::chrono::milliseconds(100));
            graph->sink = graph->hal->deviceForUID("tonara-bench-sink");
        }
        if (!graph->sink)
            graph->why = "the sink does not appear in the world";
        return graph;
    }();
    return made;
}

// Waits for the counter's thread and then measures iterations of kCyclesPerIteration cycles.
void measure(benchmark::State& state, Counter& counter)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((counter.thread.load() == 0 || counter.cycles.load() < 16) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (counter.thread.load() == 0) {
        state.SkipWithError("no cycle came");
        return;
    }
    const pid_t thread = counter.thread.load();
    for (auto _ : state) {
        const uint64_t from = counter.cycles.load();
        const uint64_t busy = cpuNanoseconds(thread);
        while (counter.cycles.load() < from + kCyclesPerIteration)
            std::this_thread::yield();
        const uint64_t spent = cpuNanoseconds(thread) - busy;
        state.SetIterationTime(double(spent) / kCyclesPerIteration * 1e-9);
    }
}

struct Filter {
    pw_filter* filter = nullptr;
    spa_hook listener {};
    std::array<void*, kChannels> ports {};
    Counter counter;
};

void BM_BareFilterCycle(benchmark::State& state)
{
    Graph& world = graph();
    if (!world.sink) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    pw_init(nullptr, nullptr);
    pw_thread_loop* loop = pw_thread_loop_new("bench-filter", nullptr);
    Filter reference;
    static const pw_filter_events events = [] {
        pw_filter_events events {};
        events.version = PW_VERSION_FILTER_EVENTS;
        events.process = [](void* data, spa_io_position* position) {
            auto& filter = *static_cast<Filter*>(data);
            const uint32_t frames = std::min<uint32_t>(position ? uint32_t(position->clock.duration) : 64, kMaxFrames);
            for (uint32_t channel = 0; channel < kChannels; ++channel) {
                auto* out = static_cast<float*>(pw_filter_get_dsp_buffer(filter.ports[channel], frames));
                if (out)
                    std::memcpy(out, source().data() + size_t(channel) * frames, frames * sizeof(float));
            }
            if (filter.counter.thread.load(std::memory_order_relaxed) == 0)
                filter.counter.thread.store(pid_t(gettid()));
            filter.counter.cycles.fetch_add(1, std::memory_order_relaxed);
        };
        return events;
    }();
    pw_thread_loop_lock(loop);
    // A real-time client, as the backend's is: both data threads run at the graph's priority.
    pw_context* context = pw_context_new(pw_thread_loop_get_loop(loop), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        pw_thread_loop_unlock(loop);
        state.SkipWithError("the reference filter cannot reach the graph");
        return;
    }
    reference.filter = pw_filter_new(core, "tonara-bench-filter",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME,
            "tonara-bench-filter", nullptr));
    pw_filter_add_listener(reference.filter, &reference.listener, &events, &reference);
    const char* names[kChannels] = {"output_FL", "output_FR"};
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        reference.ports[channel] = pw_filter_add_port(reference.filter, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, names[channel], nullptr), nullptr, 0);
    }
    pw_filter_connect(reference.filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0);
    pw_thread_loop_unlock(loop);
    pw_thread_loop_start(loop);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (world.bed->run({"pw-link", "tonara-bench-filter:output_FL", "tonara-bench-sink:playback_FL"})
            && world.bed->run({"pw-link", "tonara-bench-filter:output_FR", "tonara-bench-sink:playback_FR"}))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    measure(state, reference.counter);
    pw_thread_loop_stop(loop);
    pw_filter_destroy(reference.filter);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
}
// A fixed count: the time measured is a small share of each iteration's wait, so Google Benchmark's own estimate would wait for minutes.
BENCHMARK(BM_BareFilterCycle)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kIterations);

OSStatus copyBlock(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
    const AudioTimeStamp*, void* data)
{
    auto& counter = *static_cast<Counter*>(data);
    if (output && output->mNumberBuffers && output->mBuffers[0].mData)
        std::memcpy(output->mBuffers[0].mData, source().data(), output->mBuffers[0].mDataByteSize);
    if (counter.thread.load(std::memory_order_relaxed) == 0)
        counter.thread.store(pid_t(gettid()));
    counter.cycles.fetch_add(1, std::memory_order_relaxed);
    return kAudioHardwareNoError;
}

void BM_DeviceIOCycle(benchmark::State& state)
{
    Graph& world = graph();
    if (!world.sink) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    Counter counter;
    AudioDeviceIOProcID proc = nullptr;
    if (world.hal->createIOProc(world.sink, copyBlock, &counter, &proc) != 0 || world.hal->startIO(world.sink, proc) != 0) {
        state.SkipWithError("cannot start the device");
        return;
    }
    measure(state, counter);
    world.hal->stopIO(world.sink, proc);
    world.hal->destroyIOProc(world.sink, proc);
}
BENCHMARK(BM_DeviceIOCycle)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kIterations);

} // namespace

int main(int argc, char** argv)
{
    const int status = tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string ours = "BM_DeviceIOCycle";
        if (run.starts_with(ours))
            return {"BM_BareFilterCycle" + run.substr(ours.size()), "bare_filter"};
        return {};
    }, tonara::bench::RatioClock::Real);
    // The graph ends with the run: its processes and scratch folder go with the bed.
    Graph& world = graph();
    world.system.reset();
    world.hal.reset();
    world.bed.reset();
    return status;
}
