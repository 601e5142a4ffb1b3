// ResamplerDecimator: the FIR decimator 1/M (and, with M = 1, a plain low-pass).
#pragma once

#include "ResamplerStage.h"

#include <memory>

namespace vles {

template<typename T>
class ResamplerDecimator final : public ResamplerStage<T> {
public:
    // Designs the prototype unless the stage spec carries one; null when the
    // design fails or the stage spec is unusable.
    static std::unique_ptr<ResamplerDecimator> create(const vlesampler_stage_spec& spec);

    void reset(bool preroll) noexcept override;
    int32_t padding() const noexcept override { return m_taps - m_delay; }
    int64_t outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept override;
    int64_t inputSamples(uint32_t channel, int64_t outputs) const noexcept override;
    int32_t process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept override;
    int64_t maxOutputs(int64_t count) const noexcept override { return count / m_factor + 1; }

    int32_t taps() const noexcept { return m_taps; }
    int32_t factor() const noexcept { return m_factor; }
    // The filter, reversed, in the processing format.
    const std::vector<T>& filter() const noexcept { return m_filter; }

    ResamplerDecimator(std::vector<T> filter, int32_t factor);

protected:
    int32_t history() const noexcept override { return m_taps - 1; }
    int32_t skip(uint32_t channel, int32_t count) noexcept override;

private:
    std::vector<T> m_filter;
    int32_t m_taps;
    int32_t m_factor;
    int32_t m_delay;
};

} // namespace vles
