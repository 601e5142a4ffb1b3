// ResamplerPolyphase: the rational polyphase resampler L/M, also the integer interpolator L/1.
#include "ResamplerPolyphase.h"

#include "ResamplerDot.h"
#include "ResamplerFilterDesign.h"
#include "ResamplerKernels.h"

#include <algorithm>
#include <type_traits>

namespace vles {

// Resamples by the fixed ratio L/M, holding for each channel a phase φ and a count of inputs still
// to come. create() settles on one prototype filter, cuts it into L rows of taps and passes them
// to the constructor, which lays them out for the kernels. The base class's prepare() has to run
// before the first block, because the reset() it calls sizes m_phase and m_windows. process() and
// processChannels() lead to run(), while skip() moves the same counters without filtering, so the
// counting in outputSamples() must agree with the kernel's stepping.
template<typename T>
std::unique_ptr<ResamplerPolyphase<T>> ResamplerPolyphase<T>::create(const vlesampler_stage_spec& spec)
{
    const int32_t up = spec.L;
    const int32_t down = spec.type == 3 ? 1 : spec.M;
    if (up <= 0 || down <= 0 || spec.taps <= 0 || spec.phase != 0)
        return nullptr;
    if (up == down)
        return std::make_unique<ResamplerPolyphase>(std::vector<T>(), up, down, 1, 0);

    // Rounds up so that the phases all get equally many taps: 50 taps at L = 3 give P = 17, and
    // the place left over in the zero-filled prototype adds nothing to the output.
    const int64_t tapsPerPhase = (int64_t(spec.taps) + up - 1) / up;
    const int64_t length = (tapsPerPhase * up - 1) | 1;
    // Checked before the prototype is allocated; the limit also keeps P and P × L within the
    // int32_t casts further down.
    if (tapsPerPhase * up > kMaxStageTaps)
        return nullptr;
    std::vector<double> prototype(static_cast<size_t>(length), 0.0);
    int32_t delay = spec.taps / 2;
    const std::vector<float>* table = nullptr;
    if constexpr (std::is_same_v<T, float>)
        table = spec.prototype ? nullptr : precomputed_filter(spec.taps, spec.cutoff);
    if (spec.prototype) {
        std::copy_n(spec.prototype, spec.taps, prototype.begin());
    } else if (table) {
        // A table is scaled by the gain here, whereas the design below takes the gain as an
        // argument.
        for (size_t i = 0; i < table->size(); ++i)
            prototype[i] = static_cast<double>((*table)[i]) * spec.gain;
    } else {
        const std::vector<double> designed =
            create_lp_filter(spec.taps, spec.window, spec.phase, &delay, spec.gain, spec.cutoff, 1.0, spec.beta);
        if (designed.empty())
            return nullptr;
        std::copy(designed.begin(), designed.end(), prototype.begin());
    }
    std::vector<T> bank = make_polyphase_filter<T>(prototype, static_cast<int32_t>(tapsPerPhase), up, -1, 0);
    return std::make_unique<ResamplerPolyphase>(std::move(bank), up, down, static_cast<int32_t>(tapsPerPhase), delay);
}

template<typename T>
ResamplerPolyphase<T>::ResamplerPolyphase(std::vector<T> bank, int32_t up, int32_t down, int32_t tapsPerPhase,
    int32_t prototypeDelay)
    : m_up(up)
    , m_down(down)
    , m_tapsPerPhase(tapsPerPhase)
    , m_initialPhase(up > 0 ? prototypeDelay % up : 0)
    , m_prototypeLength(static_cast<int32_t>((int64_t(tapsPerPhase) * up - 1) | 1))
{
    // Rows start on 64-byte boundaries, so the kernels' filter loads never
    // straddle two cache lines; the padding between rows is never read.
    constexpr size_t kAlignment = 64 / sizeof(T);
    const auto taps = static_cast<size_t>(tapsPerPhase);
    // Rounds the row up to whole 64-byte units: 20 float taps take a stride of 32, 20 double taps
    // a stride of 24.
    m_rowStride = (taps + kAlignment - 1) / kAlignment * kAlignment;
    if (!bank.empty()) {
        // The extra kAlignment samples leave room to move the first row up to a boundary. Float
        // data starting 16 bytes past one has a misalignment of 4, so the rows begin at index 12.
        // That offset fits this allocation only; reallocating m_bank means computing it again.
        m_bank.assign(m_rowStride * static_cast<size_t>(up) + kAlignment, T(0));
        const auto misalignment = reinterpret_cast<uintptr_t>(m_bank.data()) % 64 / sizeof(T);
        m_bankStart = misalignment ? kAlignment - misalignment : 0;
        for (size_t row = 0; row < static_cast<size_t>(up); ++row)
            std::copy_n(bank.begin() + static_cast<ptrdiff_t>(row * taps), taps,
                m_bank.begin() + static_cast<ptrdiff_t>(m_bankStart + row * m_rowStride));
    }
    // The cap takes effect only when P × L is 1 or 2, where it makes the delay 0; from 3 upwards
    // (P + 1) / 2 is the smaller or equal value.
    const int64_t evenSpan = (int64_t(tapsPerPhase) * up - 1) & ~int64_t(1);
    m_delay = static_cast<int32_t>(std::min<int64_t>((tapsPerPhase + 1) / 2, evenSpan));
}

template<typename T>
void ResamplerPolyphase<T>::reset(bool preroll) noexcept
{
    this->clearHistory();
    m_phase.assign(this->channelCount(), m_initialPhase);
    m_windows.assign(this->channelCount(), nullptr);
    // At least 1, since a count of 0 would place the next output's newest input before the block.
    std::fill(this->m_toNext.begin(), this->m_toNext.end(), preroll ? int64_t(1) : int64_t(std::max(m_delay, 1)));
}

template<typename T>
int32_t ResamplerPolyphase<T>::padding() const noexcept
{
    // With P = 20 and L = 3 the prototype length is 59, so 59 / 3 = 19 less the delay of 10 gives
    // 9.
    return isIdentity() ? 0 : m_prototypeLength / m_up - m_delay;
}

template<typename T>
int64_t ResamplerPolyphase<T>::outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept
{
    if (isIdentity())
        return std::max<int64_t>(count, 0);
    if (estimate)
        return (count * m_up + m_down - 1) / m_down;
    const int64_t toNext = this->m_toNext[channel];
    if (count < toNext)
        return 0;
    // Output k's newest input is toNext - 1 + (φ + kM) div L; count those inside the block.
    const int64_t span = (count - toNext + 1) * m_up - m_phase[channel];
    // Rounds up because output k = 0 counts too. With L = 3, M = 2, φ = 1, toNext = 1 and 4
    // inputs, span is 11 and 6 outputs are due.
    return (span + m_down - 1) / m_down;
}

template<typename T>
int64_t ResamplerPolyphase<T>::inputSamples(uint32_t channel, int64_t outputs) const noexcept
{
    if (isIdentity())
        return std::max<int64_t>(outputs, 0);
    if (outputs <= 0)
        return 0;
    // The first output needs toNext inputs and the others advance by M / L each. In the same
    // example, 6 outputs need 1 + (10 + 1) / 3 = 4 inputs.
    return this->m_toNext[channel] + (int64_t(m_down) * (outputs - 1) + m_phase[channel]) / m_up;
}

template<typename T>
int32_t ResamplerPolyphase<T>::process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept
{
    return run(channel, 1, &input, stride, count, &output);
}

template<typename T>
int32_t ResamplerPolyphase<T>::processChannels(
    const T* const* inputs, ptrdiff_t stride, int32_t count, T* const* outputs) noexcept
{
    const uint32_t channels = this->channelCount();
    // run() writes the first channel's cursor back to all the channels it handled, so one channel
    // out of step would lose its own position. In that case the base class processes them one by
    // one.
    for (uint32_t channel = 1; channel < channels; ++channel)
        if (!inStep(channel))
            return ResamplerStage<T>::processChannels(inputs, stride, count, outputs);
    return run(0, channels, inputs, stride, count, outputs);
}

template<typename T>
int32_t ResamplerPolyphase<T>::run(uint32_t first, uint32_t channels, const T* const* inputs,
    ptrdiff_t stride, int32_t count, T* const* outputs) noexcept
{
    if (count <= 0)
        return 0;
    if (isIdentity()) {
        for (uint32_t channel = 0; channel < channels; ++channel)
            gather(outputs[channel], inputs[channel], stride, static_cast<size_t>(count));
        return count;
    }
    for (uint32_t channel = 0; channel < channels; ++channel)
        m_windows[channel] = this->load(first + channel, inputs[channel], stride, count);
    // newest may lie at or beyond count when the last block was overshot; then nothing is produced
    // and only the count to the next output drops.
    PolyphaseCursor cursor {this->m_toNext[first] - 1, m_phase[first]};
    const int32_t produced = runPolyphase(m_bank.data() + m_bankStart, static_cast<size_t>(m_tapsPerPhase),
        m_rowStride, m_up, m_down, m_windows.data(), outputs, channels, count, cursor);
    // Saving comes after the kernel because it shifts the very lines that m_windows points into.
    for (uint32_t channel = first; channel < first + channels; ++channel) {
        m_phase[channel] = cursor.phase;
        this->m_toNext[channel] = cursor.newest - count + 1;
        this->save(channel, count);
    }
    return produced;
}

template<typename T>
int32_t ResamplerPolyphase<T>::skip(uint32_t channel, int32_t count) noexcept
{
    if (isIdentity())
        return count;
    const int64_t produced = outputSamples(channel, count, false);
    // The output count must be taken before the counters change. If it is 0, stepped is just φ,
    // which is below L, so the phase stays and toNext falls by count.
    const int64_t stepped = m_phase[channel] + produced * m_down;
    m_phase[channel] = static_cast<int32_t>(stepped % m_up);
    this->m_toNext[channel] += stepped / m_up - count;
    return static_cast<int32_t>(produced);
}

template class ResamplerPolyphase<float>;
template class ResamplerPolyphase<double>;

} // namespace vles
