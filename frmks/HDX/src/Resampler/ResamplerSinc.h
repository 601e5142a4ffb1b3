// ResamplerSinc: the variable-ratio windowed-sinc resampler, used for drift correction and arbitrary ratios.
#pragma once

#include "ResamplerStage.h"

#include <memory>

namespace vles {

// Each output is the windowed-sinc interpolation of the input at a fractional
// read position h, with the kernel read from a table of 1024 sub-phases and
// interpolated linearly between the two nearest. The ratio (output / input)
// may change between blocks; at ratio 1 with h = 0 the stage is a pure delay of
// n / 2 samples, computed as a copy.
template<typename T>
class ResamplerSinc final : public ResamplerStage<T> {
public:
    static constexpr int32_t kSubPhases = 1024;

    // Kernel tables: `n` taps per sub-phase, sub-phase-major, with the difference
    // to the next sub-phase beside each value.
    struct Table {
        int32_t taps = 0;
        std::vector<T> values;
        std::vector<T> differences;
    };

    // The built-in 15-tap table for float stages, else a designed one; null when the design fails.
    static std::unique_ptr<ResamplerSinc> create(const vlesampler_stage_spec& spec);
    // Designs a table from a prototype of n × 1024 + 1025 samples at spacing 1/1024.
    static std::shared_ptr<const Table> designTable(int32_t taps, int32_t window, double cutoff, double beta, double gain);

    void reset(bool preroll) noexcept override;
    int32_t padding() const noexcept override { return m_taps - m_delay; }
    int64_t outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept override;
    int64_t inputSamples(uint32_t channel, int64_t outputs) const noexcept override;
    int32_t process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept override;
    int64_t maxOutputs(int64_t count) const noexcept override;
    void setDriftRatio(double ratio) noexcept override;

    double ratio(uint32_t channel) const noexcept { return m_channels[channel].ratio; }

    ResamplerSinc(std::shared_ptr<const Table> table, double ratio);

protected:
    int32_t history() const noexcept override { return m_taps - 1; }
    int32_t skip(uint32_t channel, int32_t count) noexcept override;

private:
    struct Channel {
        double ratio = 1.0;
        double step = 1.0; // 1 / ratio: input samples per output
        double position = 0.0; // h, in [0, 1)
    };

    bool isDelay(const Channel& channel) const noexcept { return channel.ratio == 1.0 && channel.position == 0.0; }

    std::shared_ptr<const Table> m_table;
    int32_t m_taps;
    int32_t m_delay;
    double m_initialRatio;
    std::vector<Channel> m_channels;
    std::vector<T> m_coefficients; // work buffer: the interpolated kernel of one output
};

} // namespace vles
