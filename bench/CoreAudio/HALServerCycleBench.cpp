// HALServerCycleBench: one device cycle whose IO procedure runs in a client of the server, against the same procedure in process.
#include "bench/BenchmarkRatios.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALServer.h"
#include "platform/CoreAudio/HALServerClient.h"
#include "platform/Dispatch/testing/World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

using namespace platform::coreaudio;

constexpr const char* kLoop = R"({"uid": "Loop", "bufferFrameSize": 512, "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}})";
// One cycle of 512 frames at 48 kHz, on the virtual clock.
constexpr auto kPeriod = std::chrono::microseconds(10667);

// Calls of the procedure, summed over the whole process and never reset, so readers must compare
// two readings. Relaxed increments suffice because no other data is published through it.
std::atomic<uint64_t> s_cycles {0};

// The work both benchmarks share: copies input to output buffer by buffer, skipping pairs with a
// null side and cutting each copy to the smaller size, so unequal layouts can't overrun.
OSStatus copyInputToOutput(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
    const AudioTimeStamp*, void*)
{
    for (UInt32 index = 0; index < output->mNumberBuffers && index < input->mNumberBuffers; ++index) {
        if (input->mBuffers[index].mData && output->mBuffers[index].mData)
            std::memcpy(output->mBuffers[index].mData, input->mBuffers[index].mData,
                std::min(input->mBuffers[index].mDataByteSize, output->mBuffers[index].mDataByteSize));
    }
    s_cycles.fetch_add(1, std::memory_order_relaxed);
    return kAudioHardwareNoError;
}

// Each iteration moves the virtual clock by one period: exactly one cycle of the device.
void runCycles(benchmark::State& state, platform::testing::World& world, HALBackend& backend, AudioObjectID device)
{
    AudioDeviceIOProcID proc = nullptr;
    // Both calls go through HALBackend, so the same code drives the HAL directly or a client of
    // the server.
    if (backend.createIOProc(device, copyInputToOutput, nullptr, &proc) != kAudioHardwareNoError
        || backend.startIO(device, proc) != kAudioHardwareNoError) {
        state.SkipWithError("the procedure did not start");
        return;
    }
    // Four periods pass untimed, and the count is read after them, so cycles run while IO starts
    // up aren't credited to the loop.
    world.advance(kPeriod * 4);
    const uint64_t before = s_cycles.load();
    for (auto _ : state)
        world.advance(kPeriod);
    // Without this check, iterations that never reached the procedure would pass for fast ones:
    // 1000 iterations need at least 1000 calls.
    if (s_cycles.load() - before < uint64_t(state.iterations()))
        state.SkipWithError("a cycle did not reach the procedure");
    (void)backend.stopIO(device, proc);
    (void)backend.destroyIOProc(device, proc);
    // Lets work still queued after the stop finish while the caller's backend and device exist.
    world.runUntilIdle();
}

void BM_CycleInProcess(benchmark::State& state)
{
    platform::testing::World world;
    auto hal = HAL::create();
    auto device = hal->addDriverDevice(kLoop);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    runCycles(state, world, *hal, *device);
}
// Registered before the server's benchmark, because the ratio can be computed only once the
// reference's time is recorded.
BENCHMARK(BM_CycleInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CycleThroughServer(benchmark::State& state)
{
    // Declared first and therefore destroyed last, after the HAL, server and client that run on
    // its clock.
    platform::testing::World world;
    auto hal = HAL::create();
    auto device = hal->addDriverDevice(kLoop);
    auto server = HALServer::start(hal, {"", nullptr, std::chrono::milliseconds(500)});
    if (!device || !server) {
        state.SkipWithError("no device or server");
        return;
    }
    auto client = HALServerClient::connect((*server)->serviceRight());
    if (!client) {
        state.SkipWithError("no client");
        return;
    }
    // The device was added to the HAL, yet its ID is used through the client.
    runCycles(state, world, **client, *device);
    // The client goes before its server stops.
    client->reset();
    (*server)->stop();
}
BENCHMARK(BM_CycleThroughServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        // The same run's name after the benchmark's ("/real_time"), so that like pairs with like.
        const std::string server = "BM_CycleThroughServer";
        // "BM_CycleThroughServer/real_time" becomes "BM_CycleInProcess/real_time".
        if (run.starts_with(server))
            return {"BM_CycleInProcess" + run.substr(server.size()), "in_process"};
        // An empty name means no ratio, as for the in-process reference itself.
        return {};
    }, tonara::bench::RatioClock::Real);
}
