// LoadBench: many simulated applications tapped, mixed with a gain each and played on one device, on the real clock.
//
// Each of N simulated applications (--sources, 32 by default) plays its own
// tone on the speakers; one session taps every application there (one tap
// node each, on a private aggregate) and plays their sum, each at its own
// gain, on the headphones, for --seconds (10 by default) of real time. What
// reaches the headphones is recorded and measured a second at a time.
//
// With --pipewire the same session runs on a PipeWire graph of its own (the
// tests' bed, platform/CoreAudio/tests/pipewire): two null sinks for the
// speakers and the headphones, each application a player process of its own
// on the speakers, the world mirrored from the graph with the engine's
// resampler installed (as the audio-system server runs it), and what the
// headphones carry recorded from their monitor.
//
// The figures are counts whose goal is 0, not speeds, so no reference is
// timed beside them:
//   cycles               output cycles the headphones played (on the graph:
//                        blocks of kFrames frames their monitor carried);
//   missed_episodes      times the session's processing missed its IO deadline,
//   missed_cycles        the cycles those episodes lasted, and
//   missed_ms_max        the longest of them;
//   skipped_periods      periods the devices skipped (overloads; on the graph,
//                        cycles our IO nodes found the graph skipped or ran late);
//   silent_cycles        output cycles that carried nothing at all;
//   mix_error_db         the largest distance between a source's measured
//                        level and the level its tone and gain make;
// and on the graph, its own counts while the session played (what `pw-top`
// shows in its ERR column, read from the server's profiler):
//   graph_xruns          xruns its drivers counted, and
//   graph_unfinished     cycles a node of it did not finish in time, over
//   graph_cycles         the cycles the profiler reported.
// --lock-memory locks the process's pages in memory first (mlockall), as an
// audio server does, so that reclaim on a machine short of memory cannot make
// a real-time thread wait for its code or data to be read back in.
// scripts/soak.sh runs it for minutes while it loads cores of its own.
#include "HDXCATapNode.h"
#include "HDXCaptureTarget.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXDriftResampler.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXSessionRunner.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/PipeWireDriftResampler.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/tests/pipewire/GraphErrors.h"
#include "platform/CoreAudio/tests/pipewire/MonitorRecorder.h"
#include "platform/CoreAudio/tests/pipewire/PipeWireTestBed.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Format.h"
#include "platform/System/Privacy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 512;
// The longest cycle the mixer takes: the graph's quantum is longer than the simulated devices' buffer.
constexpr uint32_t kMaxMixFrames = 8192;
constexpr uint32_t kChannels = 2;
constexpr double kToneLevelDB = -30;
// Up to 64 tones at whole hertz, each a whole number of periods in a one-second window, none a harmonic of another's.
constexpr double kFirstFrequency = 211;
constexpr double kFrequencyStep = 97;

int s_sources = 32;
double s_seconds = 10;
bool s_pipewire = false;

double frequencyOf(int source)
{
    return kFirstFrequency + kFrequencyStep * source;
}

// From 1 down towards 0.5, so every source is heard at a level of its own.
float gainOf(int source)
{
    return 1.0f - 0.5f * float(source) / float(std::max(s_sources, 1));
}

std::string worldText()
{
    std::string processes;
    for (int source = 0; source < s_sources; ++source) {
        if (source)
            processes += ",\n";
        processes += platform::foundation::format(
            R"(    {"pid": %d, "bundleID": "com.example.player%d", "output": ["Speakers"], "runningOutput": true, )"
            R"("signal": {"kind": "tone", "frequency": %g, "level": %g}})",
            2000 + source, source, frequencyOf(source), kToneLevelDB);
    }
    return std::string(R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
)") + processes + R"(
  ],
  "defaults": {"output": "Speakers"}
})";
}

// What each tap node heard this cycle, read by the output node later in the same cycle, on the same thread.
struct Mixer {
    explicit Mixer(int sources)
        : heard(size_t(sources), std::vector<float>(size_t(kMaxMixFrames) * kChannels, 0.0f))
    {
    }
    void put(int source, const HDXBuffer& buffer) noexcept
    {
        auto& slot = heard[size_t(source)];
        std::copy_n(buffer.samples(), std::min<size_t>(slot.size(), buffer.sampleCount()), slot.begin());
    }
    void mix(HDXBuffer& buffer) noexcept
    {
        const size_t count = std::min<size_t>(buffer.sampleCount(), size_t(kMaxMixFrames) * kChannels);
        float* samples = buffer.samples();
        std::fill_n(samples, buffer.sampleCount(), 0.0f);
        for (size_t source = 0; source < heard.size(); ++source) {
            const float gain = gainOf(int(source));
            const float* from = heard[source].data();
            for (size_t index = 0; index < count; ++index)
                samples[index] += gain * from[index];
        }
    }
    std::vector<std::vector<float>> heard;
};

// The headphones' output a second at a time: silent cycles and each source's level.
struct Listener {
    uint64_t cycles = 0;
    uint64_t silentCycles = 0;
    double worstErrorDB = 0;
    int worstSource = -1;
    double worstHeardDB = 0;
    std::vector<float> window;

    void hear(const std::vector<platform::coreaudio::RecordedCycle>& recorded)
    {
        for (const auto& cycle : recorded) {
            if (!cycle.streams.empty())
                hearCycle(cycle.streams[0].data(), cycle.streams[0].size());
        }
    }
    // A monitor's frames, taken as cycles of kFrames.
    void hearFrames(const std::vector<float>& samples)
    {
        const size_t block = size_t(kFrames) * kChannels;
        for (size_t first = 0; first + block <= samples.size(); first += block)
            hearCycle(samples.data() + first, block);
    }
    void hearCycle(const float* samples, size_t count)
    {
        ++cycles;
        if (std::all_of(samples, samples + count, [](float sample) { return sample == 0.0f; }))
            ++silentCycles;
        window.insert(window.end(), samples, samples + count);
        if (window.size() >= size_t(kRate) * kChannels) {
            measure();
            window.erase(window.begin(), window.begin() + std::ptrdiff_t(size_t(kRate) * kChannels));
        }
    }
    void measure()
    {
        std::vector<float> second(window.begin(), window.begin() + std::ptrdiff_t(size_t(kRate) * kChannels));
        for (int source = 0; source < s_sources; ++source) {
            const double expected = kToneLevelDB + decibels(gainOf(source));
            const double heard = decibels(std::max(amplitudeAt(second, kChannels, 0, frequencyOf(source), kRate), 1e-12));
            if (std::abs(heard - expected) > worstErrorDB) {
                worstErrorDB = std::abs(heard - expected);
                worstSource = source;
                worstHeardDB = heard;
            }
        }
    }
};

void pumpMain(std::chrono::milliseconds duration)
{
    using platform::dispatch::RunLoop;
    RunLoop::main().runInMode(RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now() + duration);
}

using platform::coreaudio::HAL;
namespace pwtesting = platform::coreaudio::testing;

// Where the session plays: the simulated world, or a PipeWire graph of its own with a player process per application.
struct World {
    std::shared_ptr<HAL> hal;
    std::vector<int> pids;
    std::string speakers;
    std::string headphones;
    // On the graph only.
    std::unique_ptr<pwtesting::PipeWireTestBed> bed;
    std::unique_ptr<platform::coreaudio::PipeWireSystem> system;
    std::unique_ptr<pwtesting::MonitorRecorder> monitor;
    std::string why;

    ~World()
    {
        monitor.reset();
        system.reset();
        if (bed)
            platform::coreaudio::setDriftResamplerFactory(nullptr);
        hal.reset();
        bed.reset();
    }

    bool simulated()
    {
        auto description = platform::coreaudio::AudioWorldReader::read(worldText());
        if (!description) {
            why = description.error().message;
            return false;
        }
        auto made = HAL::create(description.value());
        if (!made) {
            why = made.error().message;
            return false;
        }
        hal = made.value();
        for (int source = 0; source < s_sources; ++source)
            pids.push_back(2000 + source);
        speakers = "Speakers";
        headphones = "Headphones";
        return true;
    }

    bool graph()
    {
        if (const std::string missing = pwtesting::PipeWireTestBed::missingPrograms(); !missing.empty()) {
            why = "no PipeWire graph can be started here, without " + missing;
            return false;
        }
        bed = pwtesting::PipeWireTestBed::start(why);
        if (!bed)
            return false;
        speakers = "speakers";
        headphones = "headphones";
        // One driver for both, as two outputs of one card and as the simulated world's devices run: the taps are read
        // in the session's cycle as they came, and each tone keeps the pitch its level is measured at over a second.
        if (!bed->createSink(speakers, "Speakers", "FL FR", "node.group=tonara-load")
            || !bed->createSink(headphones, "Headphones", "FL FR", "node.group=tonara-load")) {
            why = "the sinks were not made";
            return false;
        }
        for (int source = 0; source < s_sources; ++source) {
            const pid_t pid = bed->startPlayer({"--target", speakers, "--app-id", platform::foundation::format("com.example.player%d", source),
                "--tone", platform::foundation::format("%g", frequencyOf(source)), "--level", platform::foundation::format("%g", kToneLevelDB)});
            if (pid <= 0) {
                why = "a player did not start";
                return false;
            }
            pids.push_back(int(pid));
        }
        // As the audio-system server runs the graph, with the engine's resampler for a ring on another driver.
        HDXDriftResampler::install();
        hal = HAL::create();
        system = platform::coreaudio::PipeWireSystem::start(hal, {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)});
        const auto until = platform::dispatch::MonotonicClock::now() + std::chrono::seconds(30);
        auto ready = [&] {
            if (!hal->deviceForUID(speakers) || !hal->deviceForUID(headphones))
                return false;
            size_t running = 0;
            for (int pid : pids) {
                UInt32 asked = UInt32(pid);
                AudioObjectID process = kAudioObjectUnknown;
                UInt32 size = sizeof process;
                (void)hal->getPropertyData(kAudioObjectSystemObject, {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, 0}, sizeof asked, &asked,
                    size, &process);
                running += process != kAudioObjectUnknown;
            }
            return running == pids.size();
        };
        while (!ready()) {
            if (platform::dispatch::MonotonicClock::now() > until) {
                why = "the graph's players did not all reach the world";
                return false;
            }
            system->roundTrip(std::chrono::milliseconds(500));
        }
        // A few seconds kept: the run takes them a fifth of a second at a time.
        monitor = pwtesting::MonitorRecorder::start(headphones, true, kChannels, uint32_t(kRate), uint64_t(4 * kRate));
        if (!monitor) {
            why = "the headphones' monitor is not recorded";
            return false;
        }
        return true;
    }
};

void BM_Load(benchmark::State& state)
{
    World world;
    if (!(s_pipewire ? world.graph() : world.simulated())) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    auto hal = world.hal;
    platform::coreaudio::HAL::setCurrent(hal);
    platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    auto manager = HDXDeviceManager::sharedDeviceManager();
    pumpMain(200ms);

    ZLSetLog(ZLLogLevelInfo);
    ZLLogCapture lines;
    auto mixer = std::make_shared<Mixer>(s_sources);
    auto runner = HDXSessionRunner::init();
    std::vector<std::shared_ptr<HDXCATapNode>> taps;
    HDXSource source;
    source.setExclusive(false);
    source.setMutingMode("never");
    const std::string speakersUID = world.speakers;
    const std::string headphonesUID = world.headphones;
    for (int index = 0; index < s_sources; ++index) {
        auto player = HDXProcess::initWithReference(
            *HDXProcessReference::initWithString(platform::foundation::format("{\"pid\":%d}", world.pids[size_t(index)])));
        auto target = HDXCaptureTarget::initWithDevice(manager->deviceWithDeviceUID(&speakersUID, false),
            {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))},
            {HDXProcessList {player}, {}}, source);
        auto tap = HDXCATapNode::initWithTarget(target, kChannels, [mixer, index](uint64_t, HDXBuffer& buffer) { mixer->put(index, buffer); });
        if (!tap) {
            state.SkipWithError("a tap node was not made");
            return;
        }
        runner->queue()->dispatchSync([&] { runner->addDeviceNode(tap); });
        taps.push_back(tap);
    }
    runner->addDevice(manager->deviceWithDeviceUID(&headphonesUID, false), kChannels, std::nullopt,
        [mixer](uint64_t, HDXBuffer& buffer) { mixer->mix(buffer); });

    const AudioObjectID headphones = hal->deviceForUID(headphonesUID);
    Listener listener;
    // On the graph: what the monitor heard since it was last read, and the graph's own counts.
    uint64_t monitored = 0;
    auto hearMonitor = [&] {
        const uint64_t frames = world.monitor->frames();
        const uint64_t fresh = std::min<uint64_t>(frames - monitored, uint64_t(4 * kRate));
        const uint64_t whole = fresh / kFrames * kFrames;
        monitored = frames - (fresh - whole);
        if (whole)
            listener.hearFrames(world.monitor->lastFrames(fresh));
    };
    std::unique_ptr<pwtesting::GraphErrors> graphErrors;
    pwtesting::GraphErrors::Nodes graphBefore;
    for (auto _ : state) {
        runner->start();
        // The first second fills the buffers and settles the clocks.
        pumpMain(1000ms);
        if (world.monitor) {
            // The graph's count of xruns starts with its drivers: what they counted before the session settled stays out.
            graphErrors = pwtesting::GraphErrors::start();
            if (!graphErrors) {
                state.SkipWithError("the graph's profiler cannot be read");
                break;
            }
            const auto until = platform::dispatch::MonotonicClock::now() + std::chrono::seconds(5);
            while (graphErrors->cycles() == 0 && platform::dispatch::MonotonicClock::now() < until)
                pumpMain(100ms);
            graphBefore = graphErrors->nodes();
            monitored = world.monitor->frames();
        } else {
            hal->io().setRecording(headphones, true);
        }
        lines.clear();
        const auto until = platform::dispatch::MonotonicClock::now() + std::chrono::duration<double>(s_seconds);
        while (platform::dispatch::MonotonicClock::now() < until) {
            pumpMain(200ms);
            if (world.monitor)
                hearMonitor();
            else
                listener.hear(hal->io().takeRecording(headphones));
        }
        if (world.monitor) {
            hearMonitor();
        } else {
            listener.hear(hal->io().takeRecording(headphones));
            hal->io().setRecording(headphones, false);
        }
    }

    uint64_t episodes = 0;
    uint64_t missedCycles = 0;
    double missedMax = 0;
    for (const std::string& text : lines.texts()) {
        if (text.starts_with("IO deadline (") && text.find(") missed [") != std::string::npos) {
            ++episodes;
            ++missedCycles;
        }
        unsigned long long cycles = 0;
        double milliseconds = 0;
        const size_t after = text.find(" met after ");
        if (after != std::string::npos && std::sscanf(text.c_str() + after, " met after %llu cycles (%lfms)", &cycles, &milliseconds) == 2) {
            missedCycles += cycles - 1;
            missedMax = std::max(missedMax, milliseconds);
        }
    }
    uint64_t skipped = 0;
    for (AudioObjectID device : hal->devices())
        skipped += hal->io().skippedPeriods(device);
    uint64_t graphXruns = 0;
    uint64_t graphUnfinished = 0;
    uint64_t graphCycles = 0;
    if (graphErrors) {
        const pwtesting::GraphErrors::Nodes after = graphErrors->nodes();
        graphCycles = graphErrors->cycles();
        for (const auto& [id, node] : after) {
            graphUnfinished += node.unfinished;
            if (node.driver != id)
                continue;
            auto before = graphBefore.find(id);
            const uint32_t counted = before == graphBefore.end() ? 0 : before->second.xruns;
            graphXruns += node.xruns >= counted ? node.xruns - counted : node.xruns;
            if (node.xruns > counted || node.unfinished)
                std::fprintf(stderr, "LoadBench: graph node %u (%s): %u xruns, %llu cycles unfinished\n", unsigned(id), node.name.c_str(),
                    node.xruns - std::min(node.xruns, counted), (unsigned long long)node.unfinished);
        }
        for (const auto& [id, node] : after) {
            if (node.driver != id && node.unfinished)
                std::fprintf(stderr, "LoadBench: graph node %u (%s): %llu cycles unfinished\n", unsigned(id), node.name.c_str(),
                    (unsigned long long)node.unfinished);
        }
    }

    runner->stop();
    pumpMain(200ms);
    runner.reset();
    taps.clear();
    pumpMain(200ms);
    graphErrors.reset();

    state.counters["sources"] = s_sources;
    state.counters["cycles"] = double(listener.cycles);
    state.counters["missed_episodes"] = double(episodes);
    state.counters["missed_cycles"] = double(missedCycles);
    state.counters["missed_ms_max"] = missedMax;
    state.counters["skipped_periods"] = double(skipped);
    state.counters["silent_cycles"] = double(listener.silentCycles);
    state.counters["mix_error_db"] = listener.worstErrorDB;
    if (listener.worstSource >= 0)
        std::fprintf(stderr, "LoadBench: the farthest from its level was source %d (%g Hz): heard at %.1f dB, made at %.1f dB\n",
            listener.worstSource, frequencyOf(listener.worstSource), listener.worstHeardDB,
            kToneLevelDB + decibels(gainOf(listener.worstSource)));
    if (world.monitor) {
        state.counters["graph_xruns"] = double(graphXruns);
        state.counters["graph_unfinished"] = double(graphUnfinished);
        state.counters["graph_cycles"] = double(graphCycles);
    }
    ZLSetLog(ZLLogLevelDebug);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.starts_with("--sources="))
            s_sources = std::clamp(std::atoi(argument.c_str() + 10), 1, 64);
        else if (argument.starts_with("--seconds="))
            s_seconds = std::max(std::atof(argument.c_str() + 10), 1.0);
        else if (argument == "--pipewire")
            s_pipewire = true;
        else if (argument == "--lock-memory") {
            if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0)
                std::fprintf(stderr, "LoadBench: memory not locked: %s\n", std::strerror(errno));
        } else {
            std::fprintf(stderr, "usage: %s [--sources=N (1..64, 32)] [--seconds=S (10)] [--pipewire] [--lock-memory] [benchmark flags]\n", argv[0]);
            return 2;
        }
    }
    benchmark::RegisterBenchmark("BM_Load", BM_Load)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
