// Each built-in kind's processing of one stereo 512-frame buffer, against a copy of that buffer, and how
// many such buffers fit in the 10.7 ms a 512-frame cycle at 48 kHz lasts.
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "bench/BenchmarkRatios.h"
#include "WL10BandEqualizerNode.h"
#include "WLFilterNodes.h"
#include "WLParametricEqualizerNode.h"
#include "WLSimpleCompressorNode.h"
#include "WLVolumeNode.h"

namespace {

// Times audio nodes one at a time on a fixed stereo test signal. Each node benchmark sets its
// node's parameters and passes it to run(), which prepares it once and then, per iteration,
// refills a work buffer and processes it. BM_copy makes the same two channel copies without a node
// and is the reference main gives the other runs.
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;
// kRate is a double, so this isn't an integer division, which would give 0.
constexpr double kCycleSeconds = kFrames / kRate;

struct Buffer {
    std::vector<float> left = tone(440), right = tone(1250);

    static std::vector<float> tone(double hertz)
    {
        std::vector<float> samples(kFrames);
        // The tones don't end on a whole period (440 * 512 / 48000 is about 4.69), so a node that
        // keeps state meets a jump where one buffer follows another.
        for (uint32_t i = 0; i < kFrames; ++i)
            samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * i / kRate));
        return samples;
    }
};

// The flag multiplies the value by the iterations and divides by the measured time: 1000 buffers
// in 0.01 s give 0.010667 * 1000 / 0.01, about 1067.
void reportCycle(benchmark::State& state)
{
    // Buffers processed per cycle's worth of time: above 1 the kind keeps up, by that factor.
    state.counters["buffers_per_cycle"] = benchmark::Counter(kCycleSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_copy(benchmark::State& state)
{
    Buffer source, target;
    for (auto _ : state) {
        std::memcpy(target.left.data(), source.left.data(), kFrames * sizeof(float));
        std::memcpy(target.right.data(), source.right.data(), kFrames * sizeof(float));
        benchmark::DoNotOptimize(target.left.data());
        benchmark::DoNotOptimize(target.right.data());
        benchmark::ClobberMemory();
    }
    reportCycle(state);
}

void run(benchmark::State& state, WLNode& node)
{
    node.prepare(kRate);
    Buffer source, work;
    for (auto _ : state) {
        // The copy the reference makes, so the ratio leaves only the processing.
        std::memcpy(work.left.data(), source.left.data(), kFrames * sizeof(float));
        std::memcpy(work.right.data(), source.right.data(), kFrames * sizeof(float));
        float* channels[2] = {work.left.data(), work.right.data()};
        node.process(channels, 2, kFrames);
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
    }
    reportCycle(state);
}

void BM_volume(benchmark::State& state)
{
    auto node = std::make_shared<WLVolumeNode>();
    node->setGain(0.7f);
    run(state, *node);
}

void BM_lowPass(benchmark::State& state)
{
    auto node = std::make_shared<WLLowPassFilterNode>();
    // Both test tones, 440 and 1250 Hz, lie below this cutoff and above the high-pass one, so
    // neither filter is left with near silence.
    node->setCutoffFrequency(2000);
    run(state, *node);
}

void BM_highPass(benchmark::State& state)
{
    auto node = std::make_shared<WLHiPassFilterNode>();
    node->setCutoffFrequency(200);
    run(state, *node);
}

void BM_compressor(benchmark::State& state)
{
    auto node = std::make_shared<WLSimpleCompressorNode>();
    node->setPush(0.8f), node->setSpeed(0.3f);
    run(state, *node);
}

void BM_parametricEQ(benchmark::State& state)
{
    auto node = std::make_shared<WLParametricEqualizerNode>();
    std::vector<std::shared_ptr<WLParametricBand>> bands;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto band = std::make_shared<WLParametricBand>();
        band->setFrequency(static_cast<float>(60 * std::pow(2.0, double(i))));
        band->setGain(i % 2 ? 3.0f : -3.0f);
        bands.push_back(band);
    }
    node->setBands(bands);
    run(state, *node);
}

void BM_tenBandEQ(benchmark::State& state)
{
    auto node = std::make_shared<WL10BandEqualizerNode>();
    for (int band = 0; band < WL10BandEqualizerNode::kBandCount; ++band)
        (void)node->setGain(band % 2 ? 2.0f : -2.0f, band);
    run(state, *node);
}

} // namespace

// Registered first so that it has been timed when the later runs' ratios are formed.
BENCHMARK(BM_copy);
BENCHMARK(BM_volume);
BENCHMARK(BM_lowPass);
BENCHMARK(BM_highPass);
BENCHMARK(BM_compressor);
// One band and ten, so that the cost of added bands shows in the difference.
BENCHMARK(BM_parametricEQ)->Arg(1)->Arg(10);
BENCHMARK(BM_tenBandEQ);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        if (run == "BM_copy")
            return {};
        // One reference fits the runs with arguments too, since the argument changes the number of
        // bands and not the buffer's size.
        return {"BM_copy", "copy"};
    }, tonara::bench::RatioClock::Cpu);
}
