// PlaybackBench: one cycle of the simulated audio system's playback with N applications, each tapped by a muting
// tap of its own, against the signals alone.
//
// BM_PlaybackCycle/N renders every tap of an aggregate's cycle and the device's own output (less the muted
// applications, here all of them), as an IO cycle does; BM_SignalsAlone/N adds the same N signals into the taps'
// buffers, the work no cycle can do without. The ratio vs_signals stays where it is from 8 to 64 applications when the cycle
// grows with them in a line; a cycle that walks every application for every tap falls with N.
#include "bench/BenchmarkRatios.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/ProcessTap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace platform::coreaudio;

constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;

std::string worldOf(int applications)
{
    std::string processes;
    for (int index = 0; index < applications; ++index) {
        processes += std::string(index ? "," : "") + R"({"pid": )" + std::to_string(1000 + index)
            + R"(, "output": ["Speakers"], "runningOutput": true, "signal": {"kind": "tone", "frequency": )" + std::to_string(200 + 10 * index)
            + R"(, "level": -30}})";
    }
    return R"({"devices": [{"uid": "Speakers", "output": {"streams": [{"channels": 2}]}}], "processes": [)" + processes + "]}";
}

struct Scene {
    std::shared_ptr<HAL> hal;
    std::vector<AudioObjectID> processes;
    std::vector<AudioObjectID> taps;
};

bool makeScene(int applications, bool tapped, Scene& scene)
{
    auto world = AudioWorldReader::read(worldOf(applications));
    if (!world.ok())
        return false;
    auto created = HAL::create(world.value());
    if (!created.ok())
        return false;
    scene.hal = created.value();
    for (int index = 0; index < applications; ++index)
        scene.processes.push_back(scene.hal->processForPID(1000 + index));
    for (AudioObjectID process : scene.processes) {
        if (!tapped)
            break;
        CATapDescription description = CATapDescription::withProcesses({process}, "Speakers", 0);
        description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
        AudioObjectID tap = 0;
        if (scene.hal->createProcessTap({description.uuid(), description.json(), {kRate, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0}},
                description.deviceUID(), &tap)
            != 0)
            return false;
        scene.taps.push_back(tap);
    }
    return true;
}

void BM_SignalsAlone(benchmark::State& state)
{
    Scene scene;
    if (!makeScene(int(state.range(0)), false, scene)) {
        state.SkipWithError("the world was not made");
        return;
    }
    std::vector<ProcessSignal> signals;
    for (AudioObjectID process : scene.processes)
        signals.push_back(scene.hal->playback().signal(process));
    std::vector<std::vector<float>> tapped(signals.size(), std::vector<float>(size_t(kFrames) * 2));
    uint64_t frame = 0;
    for (auto _ : state) {
        for (size_t index = 0; index < signals.size(); ++index) {
            signals[index].addTo(tapped[index].data(), 2, kFrames, frame, kRate);
        }
        frame += kFrames;
        benchmark::DoNotOptimize(tapped.back().data());
    }
}
BENCHMARK(BM_SignalsAlone)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_PlaybackCycle(benchmark::State& state)
{
    Scene scene;
    if (!makeScene(int(state.range(0)), true, scene)) {
        state.SkipWithError("the world was not made");
        return;
    }
    std::vector<std::vector<float>> tapped(scene.taps.size(), std::vector<float>(size_t(kFrames) * 2));
    std::vector<float*> destinations;
    for (auto& buffer : tapped)
        destinations.push_back(buffer.data());
    const std::vector<UInt32> channels(scene.taps.size(), 2);
    const AudioObjectID speakers = scene.hal->deviceForUID("Speakers");
    std::vector<std::vector<Float32>> output {std::vector<Float32>(size_t(kFrames) * 2)};
    uint64_t frame = 0;
    for (auto _ : state) {
        scene.hal->playback().renderTaps(scene.taps, destinations, channels, kFrames, frame, kRate);
        scene.hal->playback().addDeviceOutput(speakers, {2}, output, kFrames, frame, kRate);
        frame += kFrames;
        benchmark::DoNotOptimize(tapped.back().data());
        benchmark::DoNotOptimize(output[0].data());
    }
}
BENCHMARK(BM_PlaybackCycle)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string ours = "BM_PlaybackCycle";
        if (run.starts_with(ours))
            return {"BM_SignalsAlone" + run.substr(ours.size()), "signals"};
        return {};
    }, tonara::bench::RatioClock::Cpu);
}
