// MixBufferBench: one tap buffer written into a mix buffer and one runner buffer mixed out of it, beside memcpy and libsoxr.
//
// A cycle writes a stereo buffer of 512 or 4096 frames into the ring when it
// holds less than that, and mixes one runner buffer of the same frame count
// out of it. At equal rates the reference is memcpy of the buffer's bytes
// (vs_memcpy: the cycle touches the bytes four times, into the ring, out
// to staging, and read and written by the add). Converting 44.1 kHz into 48 kHz,
// the reference is libsoxr's quick cubic converter producing the same frames
// from a buffer it is handed (vs_soxr): the mix buffer's cycle also carries
// the ring and the add.
#include "TNAudioMixBuffer.h"

#include "HDXBuffer.h"

#include "bench/BenchmarkRatios.h"

#include <soxr.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChannels = 2;
constexpr double kOutputRate = 48000;
constexpr double kTapRate = 44100;

void finish(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * state.range(0) * kChannels * int64_t(sizeof(float)));
}

void BM_memcpy(benchmark::State& state)
{
    tonara::bench::CopyBuffers buffers(size_t(state.range(0)) * kChannels);
    for (auto _ : state) {
        std::memcpy(buffers.target(), buffers.source(), buffers.bytes());
        benchmark::DoNotOptimize(buffers.target());
        benchmark::ClobberMemory();
    }
    finish(state);
}

void BM_soxr(benchmark::State& state)
{
    const auto frames = size_t(state.range(0));
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_QQ, 0);
    soxr_t soxr = soxr_create(kTapRate, kOutputRate, kChannels, &error, &io, &quality, nullptr);
    if (error) {
        state.SkipWithError(error);
        return;
    }
    const size_t inputFrames = size_t(double(frames) * kTapRate / kOutputRate) + 1;
    std::vector<float> input(inputFrames * kChannels, 0.5f);
    std::vector<float> output(frames * kChannels);
    for (auto _ : state) {
        size_t taken = 0;
        size_t made = 0;
        soxr_process(soxr, input.data(), inputFrames, &taken, output.data(), frames, &made);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    soxr_delete(soxr);
    finish(state);
}

void cycle(benchmark::State& state, double outputRate)
{
    const auto frames = uint32_t(state.range(0));
    auto buffer = TNAudioMixBuffer::create(frames, kChannels, kTapRate);
    auto tap = HDXBuffer::create(kChannels, frames, buffer->rate(), true);
    std::fill_n(tap->samples(), tap->sampleCount(), 0.5f);
    auto runner = HDXBuffer::create(kChannels, frames, outputRate, true);
    const auto oneBuffer = int32_t(tap->sampleCount() * sizeof(float));
    for (auto _ : state) {
        if (buffer->storedBytes() < 2 * oneBuffer)
            buffer->write(*tap);
        buffer->mix(*runner);
        benchmark::DoNotOptimize(runner->samples());
        benchmark::ClobberMemory();
    }
    finish(state);
}

void BM_MixEqualRates(benchmark::State& state)
{
    cycle(state, kTapRate);
}

void BM_MixConverting(benchmark::State& state)
{
    cycle(state, kOutputRate);
}

tonara::bench::Reference referenceOf(const std::string& run)
{
    const size_t arguments = run.find('/');
    if (arguments == std::string::npos)
        return {};
    if (run.starts_with("BM_MixEqualRates"))
        return {"BM_memcpy" + run.substr(arguments), "memcpy"};
    if (run.starts_with("BM_MixConverting"))
        return {"BM_soxr" + run.substr(arguments), "soxr"};
    return {};
}

} // namespace

BENCHMARK(BM_memcpy)->Arg(512)->Arg(4096);
BENCHMARK(BM_soxr)->Arg(512)->Arg(4096);
BENCHMARK(BM_MixEqualRates)->Arg(512)->Arg(4096);
BENCHMARK(BM_MixConverting)->Arg(512)->Arg(4096);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, referenceOf, tonara::bench::RatioClock::Cpu);
}
