// MixQueueBench: one period written into the mix queue and read out of it, beside memcpy of the same bytes.
//
// A period is a stereo buffer of 512 or 4096 frames. The queue's write copies
// it into the ring (copyIn) or adds it there (mixIn); its read adds the ring
// into the output and clears what it read, so a read touches three times the
// bytes memcpy is credited with. The reference copies the period's bytes once.
#include "TNMixQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"

#include "bench/BenchmarkRatios.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;

void finish(benchmark::State& state, int64_t frames)
{
    state.SetBytesProcessed(state.iterations() * frames * 2 * int64_t(sizeof(float)));
}

void BM_memcpy(benchmark::State& state)
{
    const size_t count = size_t(state.range(0)) * 2;
    tonara::bench::CopyBuffers buffers(count);
    for (auto _ : state) {
        std::memcpy(buffers.target(), buffers.source(), buffers.bytes());
        benchmark::DoNotOptimize(buffers.target());
        benchmark::ClobberMemory();
    }
    finish(state, state.range(0));
}

std::shared_ptr<HDXAudioBuffer> period(uint32_t frames)
{
    auto buffer = HDXAudioBuffer::create(2, frames, kRate, true, true);
    float* samples = buffer->interleavedSamples();
    for (size_t i = 0; i < size_t(frames) * 2; ++i)
        samples[i] = 0.5f;
    return buffer;
}

// Consecutive periods, as the player writes them.
template<typename Buffer, typename Write>
void writePeriods(benchmark::State& state, const Buffer& buffer, Write write)
{
    const auto frames = uint32_t(state.range(0));
    auto queue = TNMixQueue::create(2, kRate, uint32_t(kRate));
    int64_t time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(*queue, *buffer, time));
        time += frames;
    }
    finish(state, frames);
}

void BM_CopyIn(benchmark::State& state)
{
    writePeriods(state, period(uint32_t(state.range(0))),
        [](TNMixQueue& queue, const HDXAudioBuffer& buffer, int64_t time) { return queue.copyIn(buffer, time); });
}

void BM_MixIn(benchmark::State& state)
{
    writePeriods(state, HDXBuffer::create(2, uint32_t(state.range(0)), kRate, true),
        [](TNMixQueue& queue, const HDXBuffer& buffer, int64_t time) { return queue.mixIn(buffer, time); });
}

void BM_Read(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    auto queue = TNMixQueue::create(2, kRate, uint32_t(kRate));
    queue->copyIn(*period(frames), 0);
    auto output = HDXBuffer::create(2, frames, kRate, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(queue->read(*output));
        benchmark::ClobberMemory();
    }
    finish(state, frames);
}

} // namespace

BENCHMARK(BM_memcpy)->Arg(512)->Arg(4096);
BENCHMARK(BM_CopyIn)->Arg(512)->Arg(4096);
BENCHMARK(BM_MixIn)->Arg(512)->Arg(4096);
BENCHMARK(BM_Read)->Arg(512)->Arg(4096);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, tonara::bench::memcpyOfTheSameSize(), tonara::bench::RatioClock::Cpu);
}
