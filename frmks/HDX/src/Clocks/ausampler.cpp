// ausampler: the small cubic-interpolating sample-rate converter's C interface, for real-time threads.
#include "ausampler.h"

#include "HDXFlushToZero.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Resamples float audio block by block with four-point cubic interpolation, adding a low-pass
// filter when the output rate is clearly higher. The C functions wrap the caller's buffers in
// per-channel accessors, plan how many frames go in or out, then call ausampler::run, which writes
// the outputs and saves history and phase for the next block. Positions count over the four
// history samples followed by the new input, so index 4 is the first new frame. The frame-count
// functions plan from the current phase, so call them before the read or write they describe.
struct ChannelState {
    float history[4]; // the last four input samples consumed, oldest first
    float x2, x1, y1, y2; // low-pass input and output, one and two samples back
};

// A strided run of samples, `stride` bytes apart.
struct Run {
    const float* samples;
    int64_t stride;
    float at(int64_t index) const noexcept
    {
        return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(samples) + index * stride);
    }
};

struct OutputRun {
    float* samples;
    int64_t stride;
    float& at(int64_t index) const noexcept
    {
        return *reinterpret_cast<float*>(reinterpret_cast<char*>(samples) + index * stride);
    }
};

// Input frames the outputs at positions P(0) … P(m − 1) draw on.
uint32_t consumption(double phase, double step, uint32_t outputs) noexcept
{
    if (outputs == 0)
        return 0;
    // Position of the last output, by the same formula as in run; the two must stay alike or the
    // frame count will not match the samples read. Interpolation reaches index floor + 3, which
    // takes floor new frames.
    const double last = 1.0 + (1.0 - phase) * step + double(outputs - 1) * step;
    const auto whole = static_cast<int64_t>(std::floor(last));
    if (whole <= 0)
        return 1;
    // From 1 to 3 one extra frame is taken. At step 2 from phase 1, two outputs end at position 3
    // and take 4 frames, while three end at 5 and take 5.
    return static_cast<uint32_t>(whole <= 3 ? whole + 1 : whole);
}

struct ReadPlan {
    uint32_t inputs;
    double phase;
};

ReadPlan planRead(double phase, uint32_t outputs, double inputRate, double outputRate) noexcept
{
    if (outputs == 0)
        return {0, phase};
    if (inputRate == outputRate)
        return {outputs, phase};
    // The correction search settles on exactly the frames the last output draws
    // on, with the phase those frames leave behind.
    const double step = inputRate / outputRate;
    const uint32_t inputs = consumption(phase, step, outputs);
    // Solves for the phase that puts the next output where this block left off. Three outputs at
    // step 2 from phase 1 take 5 frames and leave 5 / 2 + 1 - 3 = 0.5. The next block then starts
    // at position 2, which is the old position 7 less the 5 consumed frames.
    return {inputs, double(inputs) / step + phase - double(outputs)};
}

struct WritePlan {
    uint32_t outputs;
    double phase;
};

WritePlan planWrite(double phase, uint32_t inputs, double inputRate, double outputRate) noexcept
{
    if (inputs == 0)
        return {0, phase};
    if (inputRate == outputRate)
        return {inputs, phase};
    const double step = inputRate / outputRate;
    const double reach = phase + double(inputs) / step;
    auto outputs = static_cast<int64_t>(std::floor(reach));
    // The floor is a first guess, lowered until the outputs need no more frames than were
    // supplied. Four frames at step 2 from phase 1 suggest 3 outputs, which would need 5, so 2 are
    // made.
    while (outputs > 0 && consumption(phase, step, static_cast<uint32_t>(outputs)) > inputs)
        --outputs;
    if (outputs < 0)
        outputs = 0;
    // The count can be 0, and the phase then carries the input forward: one frame at step 2 from
    // phase 1 leaves 1.5.
    return {static_cast<uint32_t>(outputs), reach - double(outputs)};
}

} // namespace

struct ausampler {
    uint32_t channels = 0;
    // Shared by all channels. At 1 the first output sits at position 1 and equals history[2], so
    // at equal rates the output trails the input by two frames.
    double phase = 1.0;
    // The frequency the coefficients were designed for, as a fraction of the output rate; 0 means
    // none yet.
    float cutoff = 0.0f;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::vector<ChannelState> states;

    // Designs a second-order low-pass with its coefficients divided by a0. The gain at zero
    // frequency is 1, so a steady signal keeps its level.
    void designLowPass(float frequency) noexcept
    {
        const double omega = 2.0 * std::numbers::pi * double(frequency);
        const double alpha = std::sin(omega) / 1.6; // Q of 0.8
        const double a0 = 1.0 + alpha;
        const double cosine = std::cos(omega);
        b0 = static_cast<float>((1.0 - cosine) / 2.0 / a0);
        b1 = static_cast<float>((1.0 - cosine) / a0);
        // run relies on this equality: it adds value and x2 first and multiplies the sum by b0.
        b2 = b0;
        a1 = static_cast<float>(-2.0 * cosine / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
        cutoff = frequency;
    }

    // Produces `outputs` frames from `inputs` consumed frames per channel, then
    // stores `nextPhase`. Real-time safe.
    template<typename InputAt, typename OutputAt>
    void run(InputAt input, OutputAt output, uint32_t outputs, uint32_t inputs, double step, double nextPhase) noexcept
    {
        HDXFlushToZero flushToZero;
        // Upsampling by more than about 5 % leaves images the cubic does not remove.
        const bool lowPass = step < double(0.95f);
        if (lowPass) {
            // Half the input rate over the output rate: 44100 to 48000 gives 0.459375. The design
            // is repeated only when this changes.
            const auto frequency = static_cast<float>(step / 2.0);
            if (frequency != cutoff)
                designLowPass(frequency);
        }
        for (uint32_t c = 0; c < channels; ++c) {
            ChannelState& state = states[c];
            const Run in = input(c);
            const OutputRun out = output(c);
            // A read of a frame or two at a high upsampling ratio consumes ahead of its
            // outputs, so the next read's first position can fall before the history:
            // those taps take the oldest frame kept rather than memory before it.
            auto sample = [&](int64_t index) {
                return index < 4 ? state.history[std::max<int64_t>(index, 0)] : in.at(index - 4);
            };
            for (uint32_t i = 0; i < outputs; ++i) {
                // Computed from i each time instead of by repeated addition, so rounding does not
                // build up over a long block.
                const double position = 1.0 + (1.0 - phase) * step + double(i) * step;
                const auto k = static_cast<int64_t>(std::floor(position));
                const auto t = static_cast<float>(position - double(k));
                const float p0 = sample(k), p1 = sample(k + 1), p2 = sample(k + 2), p3 = sample(k + 3);
                // The cubic through p0 to p3 at t = -1, 0, 1 and 2. At t = 0.5 the weights are
                // -1/16, 9/16, 9/16 and -1/16.
                const float c1 = (-2.0f * p0 - 3.0f * p1 + 6.0f * p2 - p3) / 6.0f;
                const float c2 = (p0 - 2.0f * p1 + p2) / 2.0f;
                const float c3 = (-p0 + 3.0f * p1 - 3.0f * p2 + p3) / 6.0f;
                float value = p1 + t * c1 + t * t * c2 + t * t * t * c3;
                if (lowPass) {
                    const float y = b0 * (value + state.x2) + b1 * state.x1 - a1 * state.y1 - a2 * state.y2;
                    state.x2 = state.x1;
                    state.x1 = value;
                    state.y2 = state.y1;
                    state.y1 = y;
                    value = y;
                }
                out.at(i) = value;
            }
            // The input is read again here, after the outputs are written, so the two buffers must
            // not overlap. This step also runs when a write makes no outputs.
            if (inputs >= 4) {
                for (int j = 0; j < 4; ++j)
                    state.history[j] = in.at(int64_t(inputs) - 4 + j);
            } else if (inputs > 0) {
                float joined[8];
                std::memcpy(joined, state.history, sizeof(state.history));
                for (uint32_t j = 0; j < inputs; ++j)
                    joined[4 + j] = in.at(j);
                // With 2 new frames, the history becomes its own last two samples followed by
                // those two.
                std::memcpy(state.history, joined + inputs, sizeof(state.history));
            }
        }
        // Set only after the channel loop, since each channel must start from the same phase.
        phase = nextPhase;
    }
};

namespace {

// The sampler is dereferenced only when the accessor is called, so a null sampler gets as far as
// the check in read or write.
auto interleavedInput(const ausampler* s, const float* input)
{
    return [=](uint32_t c) { return Run{input + c, int64_t(s->channels) * 4}; };
}
auto interleavedOutput(const ausampler* s, float* output)
{
    return [=](uint32_t c) { return OutputRun{output + c, int64_t(s->channels) * 4}; };
}
auto planarInput(const float* const* input)
{
    return [=](uint32_t c) { return Run{input[c], 4}; };
}
auto planarOutput(float* const* output)
{
    return [=](uint32_t c) { return OutputRun{output[c], 4}; };
}
auto vectorInput(const ausampler_iovec* input)
{
    return [=](uint32_t c) { return Run{input[c].samples, input[c].stride}; };
}
auto vectorOutput(const ausampler_iovec* output)
{
    return [=](uint32_t c) { return OutputRun{output[c].samples, output[c].stride}; };
}

template<typename In, typename Out>
uint32_t read(ausampler* sampler, In input, Out output, uint32_t outputs, double inputRate, double outputRate) noexcept
{
    if (!sampler || outputs == 0)
        return 0;
    const ReadPlan plan = planRead(sampler->phase, outputs, inputRate, outputRate);
    sampler->run(input, output, outputs, plan.inputs, inputRate / outputRate, plan.phase);
    return outputs;
}

// Returns the input count, not the number of frames produced. That number comes from
// ausampler_write_frames_out, asked before this call moves the phase.
template<typename In, typename Out>
uint32_t write(ausampler* sampler, In input, Out output, uint32_t inputs, double inputRate, double outputRate) noexcept
{
    if (!sampler || inputs == 0)
        return 0;
    const WritePlan plan = planWrite(sampler->phase, inputs, inputRate, outputRate);
    sampler->run(input, output, plan.outputs, inputs, inputRate / outputRate, plan.phase);
    return inputs;
}

} // namespace

extern "C" {

ausampler* ausampler_create(uint32_t channels)
{
    auto* sampler = new ausampler;
    sampler->channels = channels;
    sampler->states.assign(channels, ChannelState{});
    return sampler;
}

void ausampler_reset(ausampler* sampler)
{
    if (!sampler)
        return;
    std::fill(sampler->states.begin(), sampler->states.end(), ChannelState{});
    sampler->phase = 1.0;
    // Makes the next run that filters design its coefficients again.
    sampler->cutoff = 0.0f;
}

void ausampler_destroy(ausampler* sampler)
{
    delete sampler;
}

uint32_t ausampler_read_frames_in(const ausampler* sampler, uint32_t output_frames, double input_rate, double output_rate)
{
    return sampler ? planRead(sampler->phase, output_frames, input_rate, output_rate).inputs : 0;
}

uint32_t ausampler_read_interleaved(ausampler* sampler, const float* input, float* output, uint32_t output_frames,
    double input_rate, double output_rate)
{
    return read(sampler, interleavedInput(sampler, input), interleavedOutput(sampler, output), output_frames,
        input_rate, output_rate);
}

uint32_t ausampler_read_noninterleaved(ausampler* sampler, const float* const* input, float* const* output,
    uint32_t output_frames, double input_rate, double output_rate)
{
    return read(sampler, planarInput(input), planarOutput(output), output_frames, input_rate, output_rate);
}

uint32_t ausampler_read_iovec(ausampler* sampler, const ausampler_iovec* input, const ausampler_iovec* output,
    uint32_t output_frames, double input_rate, double output_rate)
{
    return read(sampler, vectorInput(input), vectorOutput(output), output_frames, input_rate, output_rate);
}

uint32_t ausampler_write_frames_out(const ausampler* sampler, uint32_t input_frames, double input_rate, double output_rate)
{
    return sampler ? planWrite(sampler->phase, input_frames, input_rate, output_rate).outputs : 0;
}

uint32_t ausampler_write_interleaved(ausampler* sampler, const float* input, float* output, uint32_t input_frames,
    double input_rate, double output_rate)
{
    return write(sampler, interleavedInput(sampler, input), interleavedOutput(sampler, output), input_frames,
        input_rate, output_rate);
}

uint32_t ausampler_write_noninterleaved(ausampler* sampler, const float* const* input, float* const* output,
    uint32_t input_frames, double input_rate, double output_rate)
{
    return write(sampler, planarInput(input), planarOutput(output), input_frames, input_rate, output_rate);
}

uint32_t ausampler_write_iovec(ausampler* sampler, const ausampler_iovec* input, const ausampler_iovec* output,
    uint32_t input_frames, double input_rate, double output_rate)
{
    return write(sampler, vectorInput(input), vectorOutput(output), input_frames, input_rate, output_rate);
}

} // extern "C"
