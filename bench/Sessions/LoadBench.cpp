// LoadBench: many simulated applications tapped, mixed with a gain each and played on one device, on the real clock.
//
// Each of N simulated applications (--sources, 32 by default) plays its own
// tone on the speakers; one session taps every application there (one tap
// node each, on a private aggregate) and plays their sum, each at its own
// gain, on the headphones, for --seconds (10 by default) of real time. What
// reaches the headphones is recorded and measured a second at a time.
//
// The figures are counts whose goal is 0, not speeds, so no reference is
// timed beside them:
//   cycles               output cycles the headphones played;
//   missed_episodes      times the session's processing missed its IO deadline,
//   missed_cycles        the cycles those episodes lasted, and
//   missed_ms_max        the longest of them;
//   skipped_periods      periods the simulated devices skipped (overloads);
//   silent_cycles        output cycles that carried nothing at all;
//   mix_error_db         the largest distance between a source's measured
//                        level and the level its tone and gain make.
// --lock-memory locks the process's pages in memory first (mlockall), as an
// audio server does, so that reclaim on a machine short of memory cannot make
// a real-time thread wait for its code or data to be read back in.
// scripts/soak.sh runs it for minutes while it loads cores of its own.
#include "HDXCATapNode.h"
#include "HDXCaptureTarget.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXSessionRunner.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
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
constexpr uint32_t kChannels = 2;
constexpr double kToneLevelDB = -30;
// Up to 64 tones at whole hertz, each a whole number of periods in a one-second window, none a harmonic of another's.
constexpr double kFirstFrequency = 211;
constexpr double kFrequencyStep = 97;

int s_sources = 32;
double s_seconds = 10;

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
        : heard(size_t(sources), std::vector<float>(size_t(kFrames) * kChannels, 0.0f))
    {
    }
    void put(int source, const HDXBuffer& buffer) noexcept
    {
        auto& slot = heard[size_t(source)];
        std::copy_n(buffer.samples(), std::min<size_t>(slot.size(), buffer.sampleCount()), slot.begin());
    }
    void mix(HDXBuffer& buffer) noexcept
    {
        const size_t count = std::min<size_t>(buffer.sampleCount(), size_t(kFrames) * kChannels);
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
    std::vector<float> window;

    void hear(const std::vector<platform::coreaudio::RecordedCycle>& recorded)
    {
        for (const auto& cycle : recorded) {
            if (cycle.streams.empty())
                continue;
            const auto& samples = cycle.streams[0];
            ++cycles;
            if (std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; }))
                ++silentCycles;
            window.insert(window.end(), samples.begin(), samples.end());
            if (window.size() >= size_t(kRate) * kChannels) {
                measure();
                window.erase(window.begin(), window.begin() + std::ptrdiff_t(size_t(kRate) * kChannels));
            }
        }
    }
    void measure()
    {
        std::vector<float> second(window.begin(), window.begin() + std::ptrdiff_t(size_t(kRate) * kChannels));
        for (int source = 0; source < s_sources; ++source) {
            const double expected = kToneLevelDB + decibels(gainOf(source));
            const double heard = decibels(std::max(amplitudeAt(second, kChannels, 0, frequencyOf(source), kRate), 1e-12));
            worstErrorDB = std::max(worstErrorDB, std::abs(heard - expected));
        }
    }
};

void pumpMain(std::chrono::milliseconds duration)
{
    using platform::dispatch::RunLoop;
    RunLoop::main().runInMode(RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now() + duration);
}

void BM_Load(benchmark::State& state)
{
    auto description = platform::coreaudio::AudioWorldReader::read(worldText());
    if (!description) {
        state.SkipWithError(description.error().message.c_str());
        return;
    }
    auto made = platform::coreaudio::HAL::create(description.value());
    if (!made) {
        state.SkipWithError(made.error().message.c_str());
        return;
    }
    auto hal = made.value();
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
    const std::string speakersUID = "Speakers";
    const std::string headphonesUID = "Headphones";
    for (int index = 0; index < s_sources; ++index) {
        auto player = HDXProcess::initWithReference(
            *HDXProcessReference::initWithString(platform::foundation::format("{\"pid\":%d}", 2000 + index)));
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
    for (auto _ : state) {
        runner->start();
        // The first second fills the buffers and settles the clocks.
        pumpMain(1000ms);
        hal->io().setRecording(headphones, true);
        lines.clear();
        const auto until = platform::dispatch::MonotonicClock::now() + std::chrono::duration<double>(s_seconds);
        while (platform::dispatch::MonotonicClock::now() < until) {
            pumpMain(200ms);
            listener.hear(hal->io().takeRecording(headphones));
        }
        listener.hear(hal->io().takeRecording(headphones));
        hal->io().setRecording(headphones, false);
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

    runner->stop();
    pumpMain(200ms);
    runner.reset();
    taps.clear();
    pumpMain(200ms);

    state.counters["sources"] = s_sources;
    state.counters["cycles"] = double(listener.cycles);
    state.counters["missed_episodes"] = double(episodes);
    state.counters["missed_cycles"] = double(missedCycles);
    state.counters["missed_ms_max"] = missedMax;
    state.counters["skipped_periods"] = double(skipped);
    state.counters["silent_cycles"] = double(listener.silentCycles);
    state.counters["mix_error_db"] = listener.worstErrorDB;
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
        else if (argument == "--lock-memory") {
            if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0)
                std::fprintf(stderr, "LoadBench: memory not locked: %s\n", std::strerror(errno));
        } else {
            std::fprintf(stderr, "usage: %s [--sources=N (1..64, 32)] [--seconds=S (10)] [--lock-memory] [benchmark flags]\n", argv[0]);
            return 2;
        }
    }
    benchmark::RegisterBenchmark("BM_Load", BM_Load)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
