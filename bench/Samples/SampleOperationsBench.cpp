// SampleOperationsBench: copy, mix, scale and the silence test beside memcpy of the same bytes.
//
// Every benchmark reports bytes_per_second over the size of one sample block
// (a 512-frame stereo buffer, 4 KiB, or a 1 MiB block), so memcpy's figure on
// the same run is the yardstick: a mix reads two blocks and writes one, so it
// touches three times the bytes it is credited with. vs_memcpy is memcpy's
// time over the operation's at the same size; the goal is 0.5 or more at 1,024
// samples, the common I/O buffer, in cache.
#include "HDXSampleOperations.h"
#include "bench/BenchmarkRatios.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kStereo512 = 2 * 512;
constexpr int64_t kOneMiB = (1 << 20) / sizeof(float);

// Source and target sit in one allocation, the target 64 bytes past a 4 KiB
// multiple from the source: blocks exactly 4 KiB apart make the processor
// mistake every store for a conflict with the next load ("4K aliasing"),
// which would measure the allocator's placement rather than the loops.
struct Blocks {
    explicit Blocks(size_t count) : storage(2 * count + kGap)
    {
        for (size_t i = 0; i < count; ++i)
            source[i] = float(i % 101) / 101.0f - 0.5f;
    }
    static constexpr size_t kGap = 16;
    std::vector<float> storage;
    float* source = storage.data();
    float* target = storage.data() + storage.size() / 2 + kGap / 2;
};

void finish(benchmark::State& state, int64_t samples)
{
    state.SetBytesProcessed(state.iterations() * samples * int64_t(sizeof(float)));
}

// Times `operation(source, target, count)` on one block, with memory clobbered
// after every run so that no store is optimised away.
template<typename Operation>
void timeOnBlocks(benchmark::State& state, Operation&& operation)
{
    Blocks blocks(state.range(0));
    const uint32_t count = uint32_t(state.range(0));
    for (auto _ : state) {
        operation(blocks.source, blocks.target, count);
        benchmark::ClobberMemory();
    }
    finish(state, state.range(0));
}

void BM_memcpy(benchmark::State& state)
{
    timeOnBlocks(state, [](const float* source, float* target, uint32_t count) {
        std::memcpy(target, source, size_t(count) * sizeof(float));
    });
}

void BM_CopyUnity(benchmark::State& state)
{
    timeOnBlocks(state, [](const float* source, float* target, uint32_t count) {
        HDXCopySamples(source, 1, target, 1, count, 1.0f);
    });
}

void BM_CopyScaled(benchmark::State& state)
{
    timeOnBlocks(state, [](const float* source, float* target, uint32_t count) {
        HDXCopySamples(source, 1, target, 1, count, 0.5f);
    });
}

void BM_Mix(benchmark::State& state)
{
    timeOnBlocks(state, [](const float* source, float* target, uint32_t count) {
        HDXMixSamples(source, 1, target, 1, count, 1.0f);
    });
}

void BM_MixScaled(benchmark::State& state)
{
    timeOnBlocks(state, [](const float* source, float* target, uint32_t count) {
        HDXMixSamples(source, 1, target, 1, count, 0.5f);
    });
}

void BM_Scale(benchmark::State& state)
{
    timeOnBlocks(state, [](float* source, float*, uint32_t count) {
        // A gain of 1 keeps the values from decaying into denormals across iterations.
        HDXMultiplySamples(source, 1, count, 1.0f);
    });
}

// The worst case: a silent run passes the three probes and is scanned whole.
void BM_SilenceScan(benchmark::State& state)
{
    std::vector<float> zeros(state.range(0), 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(HDXCheckSilenceBelowThreshold(zeros.data(), 1, uint32_t(state.range(0)), 0.0f));
    finish(state, state.range(0));
}

// Interleaved stereo as an I/O vector set: the simple marks make the copy one
// block move and the silence test one run.
void BM_IOVecCopyStereo(benchmark::State& state)
{
    Blocks blocks(state.range(0));
    uint32_t frames = uint32_t(state.range(0) / 2);
    HDXIOVec src[] = {{blocks.source, 2, 0}, {blocks.source + 1, 2, 0}};
    HDXIOVec dst[] = {{blocks.target, 2, 0}, {blocks.target + 1, 2, 0}};
    HDXIOVecAnnotate(src, 2, frames, true);
    HDXIOVecAnnotate(dst, 2, frames, true);
    for (auto _ : state) {
        HDXIOVecCopySamples(src, dst, 2, frames, 1.0f);
        benchmark::ClobberMemory();
    }
    finish(state, state.range(0));
}

void BM_IOVecSilenceStereo(benchmark::State& state)
{
    std::vector<float> zeros(state.range(0), 0.0f);
    uint32_t frames = uint32_t(state.range(0) / 2);
    HDXIOVec set[] = {{zeros.data(), 2, 0}, {zeros.data() + 1, 2, 0}};
    HDXIOVecAnnotate(set, 2, frames, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(HDXIOVecCheckSilenceBelowThreshold(set, 2, frames, 0.0f));
    finish(state, state.range(0));
}

} // namespace

BENCHMARK(BM_memcpy)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_CopyUnity)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_CopyScaled)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_Mix)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_MixScaled)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_Scale)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_SilenceScan)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_IOVecCopyStereo)->Arg(kStereo512)->Arg(kOneMiB);
BENCHMARK(BM_IOVecSilenceStereo)->Arg(kStereo512)->Arg(kOneMiB);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, tonara::bench::memcpyOfTheSameSize(), tonara::bench::RatioClock::Cpu);
}
