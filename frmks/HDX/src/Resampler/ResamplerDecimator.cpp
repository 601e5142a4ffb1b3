// ResamplerDecimator: the FIR decimator 1/M (and, with M = 1, a plain low-pass).
#include "ResamplerDecimator.h"

#include "ResamplerDot.h"
#include "ResamplerFilterDesign.h"
#include "ResamplerKernels.h"

#include <algorithm>

namespace vles {

template<typename T>
std::unique_ptr<ResamplerDecimator<T>> ResamplerDecimator<T>::create(const vlesampler_stage_spec& spec)
{
    const int32_t factor = spec.type == 1 ? 1 : spec.M;
    if (spec.taps <= 0 || spec.taps > kMaxStageTaps || factor <= 0 || spec.phase != 0)
        return nullptr;
    std::vector<double> prototype;
    if (spec.prototype)
        prototype.assign(spec.prototype, spec.prototype + spec.taps);
    else
        prototype = create_lp_filter(spec.taps, spec.window, spec.phase, nullptr, spec.gain, spec.cutoff, 1.0, spec.beta);
    if (prototype.empty())
        return nullptr;
    std::vector<T> filter = make_polyphase_filter<T>(prototype, spec.taps, 1, -1, 0);
    return std::make_unique<ResamplerDecimator>(std::move(filter), factor);
}

template<typename T>
ResamplerDecimator<T>::ResamplerDecimator(std::vector<T> filter, int32_t factor)
    : m_filter(std::move(filter))
    , m_taps(static_cast<int32_t>(m_filter.size()))
    , m_factor(factor)
    , m_delay(std::min((m_taps + 1) / 2, m_taps - 1))
{
}

template<typename T>
void ResamplerDecimator<T>::reset(bool preroll) noexcept
{
    this->clearHistory();
    // Aligned: the first output waits for `delay` inputs, so that the filter's
    // centre sits on the first input. Preroll: the first input completes one.
    std::fill(this->m_toNext.begin(), this->m_toNext.end(), preroll ? int64_t(1) : int64_t(std::max(m_delay, 1)));
}

template<typename T>
int64_t ResamplerDecimator<T>::outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept
{
    if (estimate)
        return (count + m_factor - 1) / m_factor;
    const int64_t toNext = this->m_toNext[channel];
    return count < toNext ? 0 : 1 + (count - toNext) / m_factor;
}

template<typename T>
int64_t ResamplerDecimator<T>::inputSamples(uint32_t channel, int64_t outputs) const noexcept
{
    return outputs <= 0 ? 0 : (outputs - 1) * m_factor + this->m_toNext[channel];
}

template<typename T>
int32_t ResamplerDecimator<T>::process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept
{
    if (count <= 0)
        return 0;
    const T* window = this->load(channel, input, stride, count);
    // The window of the output whose newest sample is input `newest` starts at
    // line[newest]: the history fills the taps - 1 slots before the block.
    int64_t newest = this->m_toNext[channel] - 1;
    const int32_t produced =
        runDecimator(m_filter.data(), static_cast<size_t>(m_taps), m_factor, window, count, newest, output);
    this->m_toNext[channel] = newest - count + 1;
    this->save(channel, count);
    return produced;
}

template<typename T>
int32_t ResamplerDecimator<T>::skip(uint32_t channel, int32_t count) noexcept
{
    const auto produced = static_cast<int32_t>(outputSamples(channel, count, false));
    this->m_toNext[channel] += static_cast<int64_t>(produced) * m_factor - count;
    return produced;
}

template class ResamplerDecimator<float>;
template class ResamplerDecimator<double>;

} // namespace vles
