// One cycle of a source's graph (volume, boost, a three-band equaliser, a compressor, a level meter, player), stereo at
// 512 frames and 48 kHz, beside the cycle's period: vs_period tells how many such cycles fit in the time one lasts.
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/BenchmarkRatios.h"
#include "WLDerazUzodeNode.h"
#include "WLGraph.h"
#include "WLParametricEqualizerNode.h"
#include "WLSimpleCompressorNode.h"
#include "WLVolumeNode.h"

namespace {

constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;
constexpr std::chrono::nanoseconds kPeriod{static_cast<int64_t>(kFrames / kRate * 1e9)};

// The reference: the period itself, spent on the CPU so that it compares with the cycle's CPU time.
void BM_period(benchmark::State& state)
{
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + kPeriod;
        while (std::chrono::steady_clock::now() < end)
            benchmark::ClobberMemory();
    }
}

std::shared_ptr<WLGraph> sourceGraph()
{
    const WLGraphConfig config(kFrames, kRate, 2, "bench", [] {
        std::vector<std::shared_ptr<WLParametricBand>> bands;
        for (float hertz : {120.0f, 1000.0f, 8000.0f}) {
            auto band = std::make_shared<WLParametricBand>();
            band->setFrequency(hertz);
            band->setGain(3);
            bands.push_back(band);
        }
        auto eq = std::make_shared<WLParametricEqualizerNode>();
        eq->setBands(bands);
        auto compressor = std::make_shared<WLSimpleCompressorNode>();
        compressor->setPush(0.8f);
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(0.7f)).set("smoothingDuration", WLParameterValue::Double(0.1));
        WLGraphComponent boost(std::make_shared<WLDerazUzodeNode>());
        boost.id("boost").parameters().set("magicOn", WLParameterValue::Bool(true));
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"), volume, boost, WLGraphComponent(eq).id("eq"),
            WLGraphComponent(compressor).id("compressor"), WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter"),
            WLGraphComponent(std::make_shared<WLPlayerNode>()).id("player")});
    });
    auto graph = WLGraph::createFromConfig(config);
    // As graph control runs it: the meter measures.
    graph->setMeteringEnabled(true);
    return graph;
}

void BM_graphCycle(benchmark::State& state)
{
    auto graph = sourceGraph();
    if (!graph->prepareForProcessing().ok()) {
        state.SkipWithError("the graph did not prepare");
        return;
    }
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i)
        left[i] = right[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / kRate));
    std::vector<float> workLeft = left, workRight = right;
    for (auto _ : state) {
        workLeft = left, workRight = right;
        float* channels[2] = {workLeft.data(), workRight.data()};
        graph->processCycle(channels, 2, kFrames);
        benchmark::DoNotOptimize(workLeft.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_period);
BENCHMARK(BM_graphCycle);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        if (run == "BM_period")
            return {};
        return {"BM_period", "period"};
    }, tonara::bench::RatioClock::Cpu);
}
