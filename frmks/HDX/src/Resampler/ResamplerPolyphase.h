// ResamplerPolyphase: the rational polyphase resampler L/M, also the integer interpolator L/1.
#pragma once

#include "ResamplerStage.h"

#include <memory>

namespace vles {

// The prototype runs at L times the input rate; only the taps that meet
// non-zero samples are computed, as L sub-filters of P taps (phase j holds
// prototype taps j, j + L, … reversed). With L = M the stage is an identity copy.
template<typename T>
class ResamplerPolyphase final : public ResamplerStage<T> {
public:
    // The prototype comes from the stage spec, else from a precomputed table
    // (float stages only), else from the design; null when that fails.
    static std::unique_ptr<ResamplerPolyphase> create(const vlesampler_stage_spec& spec);

    void reset(bool preroll) noexcept override;
    int32_t padding() const noexcept override;
    int64_t outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept override;
    int64_t inputSamples(uint32_t channel, int64_t outputs) const noexcept override;
    int32_t process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept override;
    // Channels in step (as a cascade drives them) share each phase's taps.
    int32_t processChannels(
        const T* const* inputs, ptrdiff_t stride, int32_t count, T* const* outputs) noexcept override;
    int64_t maxOutputs(int64_t count) const noexcept override { return count * m_up / m_down + 2; }

    int32_t up() const noexcept { return m_up; }
    int32_t down() const noexcept { return m_down; }
    int32_t tapsPerPhase() const noexcept { return m_tapsPerPhase; }
    bool isIdentity() const noexcept { return m_up == m_down; }

    ResamplerPolyphase(std::vector<T> bank, int32_t up, int32_t down, int32_t tapsPerPhase, int32_t prototypeDelay);

protected:
    int32_t history() const noexcept override { return isIdentity() ? 0 : m_tapsPerPhase - 1; }
    int32_t skip(uint32_t channel, int32_t count) noexcept override;

private:
    // Runs channels [first, first + channels) from one cursor, the first's.
    int32_t run(uint32_t first, uint32_t channels, const T* const* inputs, ptrdiff_t stride, int32_t count,
        T* const* outputs) noexcept;
    bool inStep(uint32_t channel) const noexcept
    {
        return this->m_toNext[channel] == this->m_toNext[0] && m_phase[channel] == m_phase[0];
    }

    std::vector<T> m_bank;
    size_t m_bankStart = 0; // the first row, 64-byte aligned
    size_t m_rowStride = 0; // samples from one row to the next
    int32_t m_up;
    int32_t m_down;
    int32_t m_tapsPerPhase;
    int32_t m_initialPhase;
    int32_t m_delay;
    int32_t m_prototypeLength;
    std::vector<int32_t> m_phase;
    std::vector<const T*> m_windows; // per channel, for processChannels
};

} // namespace vles
