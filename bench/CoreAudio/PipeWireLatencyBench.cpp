// PipeWireLatencyBench: the delay an application's path through the system adds, against one graph cycle.
//
// On a private graph (the tests' bed), two players click together on the
// graph's clock, once every tenth of a second: a reference application on the
// sink's left channel, straight to the sink, and the measured one on its right
// channel. BM_AddedDelay starts the daemon stand-in and the headless
// application, sets the measured application's volume to one half, which
// takes its stream off the sink and plays it through a process tap and the
// daemon's graph, and times each click's arrival on the sink's monitor after
// the reference's (the reference comes straight, so this is what our path
// adds); before that, with both straight, the same offset is its counter
// direct_offset_frames (0 when the two clicks do leave together).
// BM_GraphCycle is the reference: one cycle of the graph at its quantum. Each
// runs at quanta of 256, 1,024 and 512 frames, in that order: the added delay
// at 1,024 and 512 is timed after the graph changed its quantum under the
// running system, where a ring that kept the backlog of a longer cycle would
// show it. The ratio vs_graph_cycle is a cycle over the added delay (goal: 0.5
// or more, at most two cycles), printed where the path adds any; graph_cycles
// is the delay in cycles, the median's, signed. It runs from -1 to 1 between
// runs: which of the tap's node and ours runs first in a cycle decides whether
// ours reads the tap's cycle then or next, and a client stream's own way to
// the sink may take a cycle longer than ours does (an iteration whose click
// came early counts as none).
#include "bench/BenchmarkRatios.h"

#include "platform/CoreAudio/tests/pipewire/MonitorRecorder.h"
#include "platform/CoreAudio/tests/pipewire/PipeWireTestBed.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::coreaudio;

constexpr double kRate = 48000;
constexpr uint64_t kClickEvery = 4800;
constexpr const char* kReference = "org.example.reference";
constexpr const char* kMeasured = "org.example.measured";

// The graph, its sink's monitor and the two players: made once for the run, never destroyed before exit.
struct Graph {
    std::unique_ptr<testing::PipeWireTestBed> bed;
    std::unique_ptr<testing::MonitorRecorder> monitor;
    std::string why;
    std::optional<double> directOffset;
    pid_t daemon = -1;
    pid_t application = -1;
    int commands = -1;
    int answers = -1;
};

Graph& graph()
{
    static Graph& made = *[] {
        auto* graph = new Graph;
        graph->bed = testing::PipeWireTestBed::start(graph->why);
        if (!graph->bed)
            return graph;
        if (!graph->bed->createSink("speakers", "Speakers", "FL FR")
            || !graph->bed->run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "256"})) {
            graph->why = "cannot make the sink or set the quantum";
            graph->bed.reset();
            return graph;
        }
        graph->monitor = testing::MonitorRecorder::start("speakers", true, 2, uint32_t(kRate), uint64_t(kRate) * 4);
        const pid_t reference = graph->bed->startPlayer(
            {"--target", "speakers", "--app-id", kReference, "--click", std::to_string(kClickEvery), "--channel", "left"});
        const pid_t measured = graph->bed->startPlayer(
            {"--target", "speakers", "--app-id", kMeasured, "--click", std::to_string(kClickEvery), "--channel", "right"});
        if (!graph->monitor || reference <= 0 || measured <= 0) {
            graph->why = "cannot record the sink or start the players";
            graph->bed.reset();
        }
        return graph;
    }();
    return made;
}

// The last click pair the monitor heard in its last `frames`: how many frames the right channel's came after the
// left's, and the right one's height; nothing while no pair was heard.
struct Pair {
    double offset;
    float height;
};
std::optional<Pair> lastPair(const testing::MonitorRecorder& monitor, uint64_t frames)
{
    const std::vector<float> heard = monitor.lastFrames(frames);
    const size_t count = heard.size() / 2;
    std::optional<size_t> left;
    for (size_t frame = count; frame-- > kClickEvery / 2;) {
        if (heard[frame * 2] > 0.5f) {
            left = frame;
            break;
        }
    }
    if (!left)
        return std::nullopt;
    // The click nearest the left one, within half the clicks' period of it; a path's gain leaves it over a tenth.
    std::optional<Pair> pair;
    const size_t from = *left - kClickEvery / 2;
    const size_t to = std::min(count, *left + kClickEvery / 2);
    for (size_t frame = from; frame < to; ++frame) {
        const float height = std::fabs(heard[frame * 2 + 1]);
        if (height > 0.1f && (!pair || std::fabs(double(frame) - double(*left)) < std::fabs(pair->offset))) {
            pair = Pair {double(frame) - double(*left), height};
            if (frame >= *left)
                break;
        }
    }
    return pair;
}

// Each iteration waits for a fresh click pair and times its offset beyond `direct`; false when none came within a
// few seconds.
bool timeOffsets(benchmark::State& state, Graph& world, double direct, std::vector<double>& offsets)
{
    for (auto _ : state) {
        const uint64_t from = world.monitor->frames();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<Pair> pair;
        while (!pair) {
            if (std::chrono::steady_clock::now() > until) {
                state.SkipWithError("no click pair came");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (world.monitor->frames() >= from + kClickEvery + kClickEvery / 2)
                pair = lastPair(*world.monitor, kClickEvery * 2);
        }
        offsets.push_back(pair->offset);
        state.SetIterationTime(std::max(pair->offset - direct, 0.0) / kRate);
    }
    return true;
}

// The graph's quantum made `quantum` frames, and a second for the graph and every path on it to follow.
bool setQuantum(Graph& world, int64_t quantum)
{
    if (!world.bed->run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string(quantum)}))
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_GraphCycle(benchmark::State& state)
{
    Graph& world = graph();
    if (!world.bed) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    const auto quantum = uint64_t(state.range(0));
    if (!setQuantum(world, state.range(0))) {
        state.SkipWithError("cannot set the quantum");
        return;
    }
    // The cycle as the graph runs it: the monitor's frames over the time they took.
    for (auto _ : state) {
        const uint64_t from = world.monitor->frames();
        const auto started = std::chrono::steady_clock::now();
        while (world.monitor->frames() < from + 16 * quantum)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds * double(quantum) / double(world.monitor->frames() - from));
    }
}
BENCHMARK(BM_GraphCycle)->Arg(256)->Arg(1024)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

using platform::coreaudio::testing::readUntil;

// The daemon stand-in and the application on the graph, the measured application at half its volume, heard so.
bool throughTheSystem(Graph& world, std::string& why)
{
    setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
    setenv("HDX_LOG_RING", "off", 1);
    std::string runtime;
    for (const std::string& variable : world.bed->environment()) {
        if (variable.starts_with("XDG_RUNTIME_DIR="))
            runtime = variable.substr(std::string("XDG_RUNTIME_DIR=").size());
    }
    world.daemon = world.bed->startQuiet({TONARA_DAEMON_PROGRAM});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access((runtime + "/tonara-bootstrap/com.velmora.orbaudiod").c_str(), F_OK) != 0) {
        if (world.daemon <= 0 || std::chrono::steady_clock::now() > until) {
            why = "the daemon stand-in did not start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    world.application = world.bed->startReading({TONARA_APPLICATION_PROGRAM}, world.answers, &world.commands, false);
    if (world.application <= 0 || readUntil(world.answers, "ready\n").find("ready\n") == std::string::npos) {
        why = "the application did not start";
        return false;
    }
    auto ask = [&](const std::string& command) {
        const std::string line = command + "\n";
        return write(world.commands, line.data(), line.size()) == ssize_t(line.size()) ? readUntil(world.answers, "ok\n") : std::string();
    };
    while (ask("sources").find(std::string("source ") + kMeasured + " ") == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) {
            why = "the application never listed the measured application";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (ask(std::string("volume ") + kMeasured + " 0.5").find("ok 0.5") == std::string::npos) {
        why = "the application refused the volume";
        return false;
    }
    // Heard at half its height: through our path, not straight any more.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto pair = lastPair(*world.monitor, kClickEvery * 2); pair && std::fabs(pair->height - 0.5f) < 0.05f)
            return true;
        if (std::chrono::steady_clock::now() > until + std::chrono::seconds(10)) {
            why = "the measured application's click never came through the daemon's graph";
            return false;
        }
    }
}

void BM_AddedDelay(benchmark::State& state)
{
    Graph& world = graph();
    if (!world.bed) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    const int64_t quantum = state.range(0);
    if (!world.directOffset) {
        if (!setQuantum(world, quantum)) {
            state.SkipWithError("cannot set the quantum");
            return;
        }
        std::vector<double> direct;
        for (int pair = 0; pair < 10; ++pair) {
            const uint64_t from = world.monitor->frames();
            while (world.monitor->frames() < from + kClickEvery + kClickEvery / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (auto heard = lastPair(*world.monitor, kClickEvery * 2))
                direct.push_back(heard->offset);
        }
        if (direct.empty()) {
            state.SkipWithError("the two players' clicks are not heard together");
            return;
        }
        world.directOffset = median(direct);
        std::string why;
        if (!throughTheSystem(world, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    if (!setQuantum(world, quantum)) {
        state.SkipWithError("cannot set the quantum");
        return;
    }
    std::vector<double> offsets;
    if (!timeOffsets(state, world, *world.directOffset, offsets))
        return;
    state.counters["direct_offset_frames"] = *world.directOffset;
    state.counters["graph_cycles"] = (median(offsets) - *world.directOffset) / double(quantum);
}
BENCHMARK(BM_AddedDelay)->Arg(256)->Arg(1024)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The server ends with its last client: wait for it, so that nothing of ours stays behind the bed.
void endTheSystem(Graph& world)
{
    if (world.commands >= 0)
        close(world.commands);
    if (world.answers >= 0)
        close(world.answers);
    for (pid_t pid : {world.application, world.daemon}) {
        if (pid > 0)
            world.bed->stopPlayer(pid);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        auto clients = world.bed->run({"pw-cli", "ls", "Client"});
        if (clients && clients->find("tonara-audio-server") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    const int status = tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string ours = "BM_AddedDelay";
        if (run.starts_with(ours))
            return {"BM_GraphCycle" + run.substr(ours.size()), "graph_cycle"};
        return {};
    }, tonara::bench::RatioClock::Real);
    // The graph ends with the run: its processes and scratch folder go with the bed.
    Graph& world = graph();
    if (world.bed) {
        endTheSystem(world);
        world.monitor.reset();
        world.bed.reset();
    }
    return status;
}
