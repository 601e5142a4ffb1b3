// ResamplerBenchmark: stereo 44.1k↔48k through vlesampler, the audio converter, libsoxr and speexdsp,
// with the stopband rejection each reaches.
//
// libsoxr at 20 bits is the reference: it rejects at least as much as our
// quality 1, and vs_soxr20 is its time over each engine's on the same pair of
// rates (above 1 is faster than libsoxr). The goal: quality 1 at 1 or more.
#include "HDXAudioConverter.h"
#include "HDXStableClock.h"
#include "bench/BenchmarkRatios.h"
#include "vlesampler.h"

#include <benchmark/benchmark.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Frames per channel in each block handed to an engine. The stereo buffers therefore hold twice as
// many floats.
constexpr size_t kBlock = 512;
// Peak of the probe tones. level() divides by it, so a tone passed at full strength reads 0 dB.
constexpr double kAmplitude = 0.5;

// One engine behind a common face: interleaved stereo blocks in, whatever comes out.
class Engine {
public:
    virtual ~Engine() = default;
    // Consumes `frames` interleaved stereo frames; returns the frames written to `output`.
    virtual size_t process(const float* input, size_t frames, float* output, size_t capacity) = 0;
};

// The cascade called directly, with no buffers or time stamps around it.
class VleEngine final : public Engine {
public:
    VleEngine(double in, double out, uint32_t flags) : m_sampler(vlesampler_create(flags, 2, nullptr, 0, in, out, 0))
    {
        vlesampler_preroll(m_sampler);
    }
    ~VleEngine() override { vlesampler_destroy(m_sampler); }
    size_t process(const float* input, size_t frames, float* output, size_t) override
    {
        // Interleaved stereo is passed as two channel pointers one float apart with a stride of 2,
        // so nothing is copied apart and rejoined. The capacity is not passed on; the caller's
        // buffer must have room for the whole result.
        const float* in[] = {input, input + 1};
        float* out[] = {output, output + 1};
        auto count = static_cast<int32_t>(frames);
        return size_t(vlesampler_resample(m_sampler, in, 2, out, 2, &count, 0));
    }

private:
    vlesampler* m_sampler;
};

// The audio converter around the same cascade: buffers, time stamps and tail bookkeeping included.
class ConverterEngine final : public Engine {
public:
    ConverterEngine(double in, double out, bool drift)
        : m_converter(HDXAudioConverter::create(2, kBlock, HDXStableClock::create(in), HDXStableClock::create(out), drift))
        , m_input(HDXAudioBuffer::create(2, kBlock, in, true, false))
    {
    }
    size_t process(const float* input, size_t frames, float* output, size_t) override
    {
        // m_input is created for exactly kBlock frames, so a shorter block yields nothing. In
        // rejection() this drops the end of the tone: 17640 frames at 44.1k are 34 full blocks and
        // 232 frames over.
        if (frames != kBlock)
            return 0;
        m_input->copyFromInterleavedFloats(input);
        // Stays 0 when the converter hands back no buffer for this block, which the callers take
        // as an empty output.
        size_t made = 0;
        m_converter->convertInputBuffer(m_input, m_time, [&](const std::shared_ptr<HDXAudioBuffer>& buffer, int64_t) {
            buffer->copyToInterleavedFloats(output);
            made = buffer->frameCount();
        });
        // Time stamps count input frames and must run on without gaps: 0, 512, 1024.
        m_time += int64_t(kBlock);
        return made;
    }

private:
    std::shared_ptr<HDXAudioConverter> m_converter;
    std::shared_ptr<HDXAudioBuffer> m_input;
    int64_t m_time = 0;
};

class SoxrEngine final : public Engine {
public:
    SoxrEngine(double in, double out, double precision, double passbandEnd)
    {
        // The recipe only fills in the structure; precision and passband end are then replaced by
        // the setting's own.
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        quality.precision = precision;
        quality.passband_end = passbandEnd;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // One thread, so that the CPU time compared is that of the whole conversion.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        m_soxr = soxr_create(in, out, 2, &error, &io, &quality, &runtime);
    }
    ~SoxrEngine() override { soxr_delete(m_soxr); }
    size_t process(const float* input, size_t frames, float* output, size_t capacity) override
    {
        size_t consumed = 0, produced = 0;
        soxr_process(m_soxr, input, frames, &consumed, output, capacity, &produced);
        return produced;
    }

private:
    soxr_t m_soxr = nullptr;
};

class SpeexEngine final : public Engine {
public:
    SpeexEngine(double in, double out, int quality)
    {
        int error = 0;
        m_state = speex_resampler_init(2, spx_uint32_t(in), spx_uint32_t(out), quality, &error);
        // Leaves out the zeros the filter's delay would otherwise put at the start of the output.
        speex_resampler_skip_zeros(m_state);
    }
    ~SpeexEngine() override { speex_resampler_destroy(m_state); }
    size_t process(const float* input, size_t frames, float* output, size_t capacity) override
    {
        // Both counts are per channel and go in and out: `out` enters as the room available and
        // comes back as the frames written.
        auto in = spx_uint32_t(frames);
        auto out = spx_uint32_t(capacity);
        speex_resampler_process_interleaved_float(m_state, input, &in, output, &out);
        return out;
    }

private:
    SpeexResamplerState* m_state = nullptr;
};

enum class Kind { Vle, Converter, Soxr, Speex };

struct Setting {
    Kind kind;
    // For Vle it holds the creation flags, for Converter any nonzero value turns drift on.
    double parameter; // soxr: precision in bits; speex: quality
};

std::unique_ptr<Engine> make(const Setting& setting, double in, double out)
{
    switch (setting.kind) {
    case Kind::Vle:
        return std::make_unique<VleEngine>(in, out, uint32_t(setting.parameter));
    case Kind::Converter:
        return std::make_unique<ConverterEngine>(in, out, setting.parameter != 0);
    case Kind::Soxr:
        // The passband our quality 0 keeps: 85 % of the lower Nyquist frequency.
        return std::make_unique<SoxrEngine>(in, out, setting.parameter, 0.85);
    case Kind::Speex:
        return std::make_unique<SpeexEngine>(in, out, int(setting.parameter));
    }
    return nullptr;
}

// Strength of one frequency in dB relative to kAmplitude, by a single Fourier bin over the left
// channel. The span must hold whole cycles of both the frequency and the wanted tone, or the tone
// itself leaks into the bin. A residue of amplitude 0.0005 is 0.001 of 0.5 and reads -60 dB; the
// 1e-20 floor keeps silence away from log10(0).
double level(const std::vector<float>& stereo, size_t start, size_t frames, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < frames; ++i)
        sum += double(stereo[2 * (start + i)]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 20.0 * std::log10(std::max(2.0 * std::abs(sum) / double(frames) / kAmplitude, 1e-20));
}

// The worst stopband leak in dB, over tones whose images (upsampling) or
// aliases (downsampling) land on the 10 Hz grid of a 0.1 s output span.
double rejection(const Setting& setting, double in, double out)
{
    std::vector<std::pair<double, double>> probes; // tone, unwanted output frequency
    if (out > in) {
        // The image of a 1000 Hz tone sits at 44100 - 1000 = 43100 Hz, which folds at the 48000 Hz
        // output to 4900 Hz.
        for (double tone : {1000.0, 5000.0, 10000.0, 15000.0, 18000.0})
            probes.emplace_back(tone, out - (in - tone));
    } else {
        // These tones lie above the output's 22050 Hz Nyquist frequency, so all that remains of
        // them is alias: 22500 Hz lands on 21600 Hz.
        for (double tone : {22500.0, 23000.0, 23500.0})
            probes.emplace_back(tone, out - tone);
    }
    double worst = -300.0;
    for (auto [tone, unwanted] : probes) {
        // A fresh engine for each tone, so that no filter history from the previous one reaches
        // the measurement.
        auto engine = make(setting, in, out);
        const auto frames = size_t(in * 0.4);
        std::vector<float> input(2 * frames);
        for (size_t i = 0; i < frames; ++i)
            input[2 * i] = input[2 * i + 1] =
                float(kAmplitude * std::sin(2.0 * std::numbers::pi * tone * double(i) / in));
        std::vector<float> output;
        // Room for 2048 frames, where 512 input frames make about 557 at the larger ratio. The
        // engines that ignore the capacity rely on this margin.
        std::vector<float> scratch(2 * 4 * kBlock);
        for (size_t at = 0; at < frames; at += kBlock) {
            const size_t made = engine->process(input.data() + 2 * at, std::min(kBlock, frames - at), scratch.data(), 4 * kBlock);
            output.insert(output.end(), scratch.begin(), scratch.begin() + 2 * made);
        }
        // Only the third tenth of a second is measured, past the filter's start and before the end
        // of the input. At 48000 Hz that is frames 9600 to 14399, so an engine that made fewer
        // than 14400 has no figure and gives NAN.
        const auto span = size_t(out * 0.1);
        if (output.size() / 2 < 3 * span)
            return NAN;
        // The leak nearest 0 dB is the worst, hence the maximum: of -90 and -60, -60 stays.
        worst = std::max(worst, level(output, 2 * span, span, unwanted, out));
    }
    return worst;
}

void run(benchmark::State& state, Setting setting, double in, double out)
{
    // Measured before the timing loop and on engines of its own, so it adds nothing to the time.
    state.counters["stopband_dB"] = rejection(setting, in, out);
    auto engine = make(setting, in, out);
    std::vector<float> input(2 * kBlock);
    for (size_t i = 0; i < kBlock; ++i)
        input[2 * i] = input[2 * i + 1] = float(0.3 * std::sin(double(i) * 0.05));
    std::vector<float> output(2 * 4 * kBlock);
    // The engine keeps its state between iterations, so this times steady streaming, not start-up.
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->process(input.data(), kBlock, output.data(), 4 * kBlock));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    // Seconds of input audio converted per second of run time: 1000 blocks at 44100 Hz are 11.6 s
    // of audio, and done in 0.01 s they give about 1161.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * double(kBlock) / in, benchmark::Counter::kIsRate);
}

void registerAll()
{
    struct Pair { const char* name; double in; double out; };
    const Pair pairs[] = {{"44100to48000", 44100, 48000}, {"48000to44100", 48000, 44100}};
    struct Named { const char* name; Setting setting; };
    // The reference first: a ratio needs the reference timed before it.
    const Named settings[] = {
        {"soxr/20bit", {Kind::Soxr, 20}},
        // soxr accepts 15 bits at the least; speex's qualities 1 and 3 bracket 60 dB.
        {"soxr/15bit", {Kind::Soxr, 15}},
        {"vlesampler/q0", {Kind::Vle, 0}},
        {"vlesampler/q0+drift", {Kind::Vle, 0x100}},
        {"vlesampler/q1", {Kind::Vle, 1}},
        {"HDXAudioConverter", {Kind::Converter, 0}},
        {"HDXAudioConverter/drift", {Kind::Converter, 1}},
        {"speex/q1", {Kind::Speex, 1}},
        {"speex/q3", {Kind::Speex, 3}},
    };
    // Pairs outside, settings inside, so each pair's libsoxr reference comes before the engines
    // measured against it. The lambda copies its values because the benchmarks run after these
    // local arrays are gone.
    for (const Pair& pair : pairs)
        for (const Named& named : settings)
            benchmark::RegisterBenchmark((std::string(named.name) + "/" + pair.name).c_str(),
                [setting = named.setting, in = pair.in, out = pair.out](benchmark::State& state) {
                    run(state, setting, in, out);
                });
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string reference = "soxr/20bit/";
        if (run.starts_with(reference))
            return {};
        // The text after the last slash is the rate pair, however many slashes the engine's name
        // has: "speex/q1/48000to44100" is compared with "soxr/20bit/48000to44100". The pair must
        // therefore stay the last part of a registered name.
        return {reference + run.substr(run.rfind('/') + 1), "soxr20"};
    }, tonara::bench::RatioClock::Cpu);
}
