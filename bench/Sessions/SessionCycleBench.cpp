// SessionCycleBench: one session's processing cycle beside the cycle's length, and beside copying its buffers.
//
// A session of one stereo input node and two stereo output nodes on a
// runner with a per-cycle callback does, each cycle, what a device context
// runs on the runner's queue: the session clock's update, the input nodes
// (mix from the device's channels, then their IO blocks), the runner's
// per-cycle work, and the output nodes (their IO blocks, then the mix into
// the device's channels). "period_percent" is the cycle's cost over the
// cycle's length at 48 kHz, in percent: the part of each hardware period the
// session takes.
// vs_memcpy compares it with copying the same buffers once.
#include "HDXChannelGraph.h"
#include "HDXChannelMapping.h"
#include "HDXDevice.h"
#include "HDXDeviceNode.h"
#include "HDXDeviceReference.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunner.h"
#include "HDXUnstableClock.h"
#include "bench/BenchmarkRatios.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

constexpr double kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr int kOutputNodes = 2;

std::shared_ptr<HDXDevice> device(const char* uid, bool input)
{
    return HDXDevice::initWithArchive(Dictionary{
        {Value("vn"), Value(1)},
        {Value("c"), Value(kChannels)},
        {Value("n"), Value(uid)},
        {Value("sc"), Value(Array{Value(1), Value(2)})},
        {Value("ref"), Value(HDXDeviceReference::initWithAttributes(
                           Dictionary{{Value("uid"), Value(uid)}, {Value("i"), Value(input)}}).string())},
    });
}

HDXChannelGraphPtr straight(bool input)
{
    std::vector<HDXChannelMappingPtr> mappings;
    for (uint32_t channel = 1; channel <= kChannels; ++channel)
        mappings.push_back(HDXChannelMapping::create(HDXChannel(channel), HDXChannel(channel)));
    return HDXChannelGraph::initWithMappings(mappings, input);
}

// The device's interleaved buffers and their per-channel descriptors.
struct DeviceSide {
    explicit DeviceSide(uint32_t frames)
        : samples(size_t(frames) * kChannels, 0.25f)
    {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            vectors.push_back(HDXIOVec{samples.data() + channel, kChannels, 0});
    }
    std::vector<float> samples;
    std::vector<HDXIOVec> vectors;
};

struct Session {
    explicit Session(uint32_t frames)
        : frames(frames)
        , input(frames)
        , output(frames)
        , captured(size_t(frames) * kChannels)
    {
        runner = HDXSessionRunner::init();
        runner->setPerformIOCycle([this](uint64_t sampleTime) { lastCycle = sampleTime; });
        clock = HDXUnstableClock::create(kRate);
        auto start = [&](const HDXDeviceNodePtr& node, bool isInput) {
            node->setSessionRunner(runner);
            node->preflightIO();
            node->startIOWithFrameCount(frames, kRate, straight(isInput));
        };
        inputs.push_back(HDXDeviceNode::initWithDevice(device("Input", true), kChannels, std::nullopt,
            [this](uint64_t, HDXBuffer& buffer) { std::memcpy(captured.data(), buffer.samples(), captured.size() * sizeof(float)); }));
        start(inputs.back(), true);
        for (int index = 0; index < kOutputNodes; ++index) {
            outputs.push_back(HDXDeviceNode::initWithDevice(device("Output", false), kChannels, std::nullopt,
                [this](uint64_t, HDXBuffer& buffer) {
                    float* samples = buffer.samples();
                    for (uint32_t frame = 0; frame < buffer.frameCount(); ++frame) {
                        phase += 0.0523f;
                        if (phase > 6.2831853f)
                            phase -= 6.2831853f;
                        const float value = 0.5f * std::sin(phase);
                        for (uint32_t channel = 0; channel < kChannels; ++channel)
                            samples[frame * kChannels + channel] = value;
                    }
                }));
            start(outputs.back(), false);
        }
    }
    ~Session()
    {
        for (auto* list : {&inputs, &outputs})
            for (const auto& node : *list)
                node->stopIO();
        runner->queue()->dispatchSync([] { });
    }

    void cycle()
    {
        std::fill(output.samples.begin(), output.samples.end(), 0.0f);
        const uint64_t time = uint64_t(clock->updateAbsoluteTime(hostTime, sampleTime, frames));
        HDXDeviceNode::runIOCycle(inputs, time, input.vectors);
        runner->audioContextPerformIOCycleWithSampleTime(time);
        HDXDeviceNode::runIOCycle(outputs, time, output.vectors);
        hostTime += uint64_t(double(frames) * 1e9 / kRate);
        sampleTime += frames;
    }

    const uint32_t frames;
    DeviceSide input;
    DeviceSide output;
    std::vector<float> captured;
    std::shared_ptr<HDXSessionRunner> runner;
    std::shared_ptr<HDXUnstableClock> clock;
    std::vector<HDXDeviceNodePtr> inputs;
    std::vector<HDXDeviceNodePtr> outputs;
    uint64_t hostTime = 1'000'000'000;
    int64_t sampleTime = 0;
    uint64_t lastCycle = 0;
    float phase = 0;
};

// The cycle's buffers copied once: the device's input, each node's buffer, the device's output.
void BM_memcpy(benchmark::State& state)
{
    const size_t floats = size_t(state.range(0)) * kChannels * (2 + 1 + kOutputNodes);
    tonara::bench::CopyBuffers buffers(floats, 0.25f);
    for (auto _ : state) {
        std::memcpy(buffers.target(), buffers.source(), buffers.bytes());
        benchmark::ClobberMemory();
    }
}

void BM_SessionCycle(benchmark::State& state)
{
    Session session(uint32_t(state.range(0)));
    const auto begun = std::chrono::steady_clock::now();
    for (auto _ : state) {
        session.cycle();
        benchmark::DoNotOptimize(session.output.samples.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const double cycleSeconds = double(state.range(0)) / kRate;
    const double perCycle = state.iterations() ? seconds / double(state.iterations()) : 0;
    // Percent of the hardware period one cycle of this session takes.
    state.counters["period_percent"] = 100.0 * perCycle / cycleSeconds;
}

} // namespace

BENCHMARK(BM_memcpy)->Arg(128)->Arg(512)->Arg(1024);
BENCHMARK(BM_SessionCycle)->Arg(128)->Arg(512)->Arg(1024);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, tonara::bench::memcpyOfTheSameSize(), tonara::bench::RatioClock::Cpu);
}
