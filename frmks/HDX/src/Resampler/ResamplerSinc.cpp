// ResamplerSinc: the variable-ratio windowed-sinc resampler, used for drift correction and arbitrary ratios.
#include "ResamplerSinc.h"

#include "ResamplerDot.h"
#include "ResamplerFilterDesign.h"
#include "ResamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vles {

// Resamples by a ratio that can be changed while the stream runs, reading the input at fractional
// positions through a table of kernel sub-phases. create() picks or designs the table, which is
// immutable and may be shared by several stages, while each channel holds its own ratio, step and
// position. process() loads a block behind the history, then either copies delayed samples or
// calls runSinc(), and carries the overshoot into m_toNext. outputSamples(), inputSamples() and
// skip() walk the same steps without filtering, so a change to the stepping has to reach all of
// them.
template<typename T>
std::shared_ptr<const typename ResamplerSinc<T>::Table> ResamplerSinc<T>::designTable(int32_t taps, int32_t window,
    double cutoff, double beta, double gain)
{
    if (taps <= 0 || taps > 4096)
        return nullptr;
    // At the limit of 4096 taps this is 4,195,329, well within int32_t.
    const int32_t length = taps * kSubPhases + kSubPhases + 1;
    const std::vector<double> prototype =
        create_lp_filter(length, window, 0, nullptr, gain, cutoff, double(kSubPhases), beta);
    if (prototype.empty())
        return nullptr;
    auto table = std::make_shared<Table>();
    table->taps = taps;
    const auto n = static_cast<size_t>(taps);
    table->values.assign(n * kSubPhases + 1, T(0));
    table->differences.assign(n * kSubPhases + 1, T(0));
    // Sub-phase s, tap i weighs window sample i (oldest first) of an output at
    // read position h = s / 1024: the kernel at (i - n/2) - h from the centre.
    const int32_t centre = length / 2;
    for (int32_t s = 0; s < kSubPhases; ++s) {
        for (int32_t i = 0; i < taps; ++i) {
            // With 15 taps the centre is 8192: tap 7 reads 8192 at sub-phase 0 and 7680 at
            // sub-phase 512, half an input sample earlier.
            const int32_t index = centre + (i - taps / 2) * kSubPhases - s;
            const size_t slot = static_cast<size_t>(s) * n + static_cast<size_t>(i);
            table->values[slot] = static_cast<T>(prototype[static_cast<size_t>(index)]);
            // The next sub-phase lies one prototype sample lower. After the last one, that sample
            // is sub-phase 0 of the tap before, so no wrap-around is needed. Subtracting in double
            // before the cast keeps small differences accurate in float tables.
            table->differences[slot] =
                static_cast<T>(prototype[static_cast<size_t>(index - 1)] - prototype[static_cast<size_t>(index)]);
        }
    }
    return table;
}

template<typename T>
std::unique_ptr<ResamplerSinc<T>> ResamplerSinc<T>::create(const vlesampler_stage_spec& spec)
{
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (spec.taps <= 0 || spec.phase != 0 || !(spec.rate_factor > 0.0))
        return nullptr;
    std::shared_ptr<const Table> table;
    if constexpr (std::is_same_v<T, float>) {
        // The tap count alone selects this table; the spec's window, cutoff, beta and gain are not
        // consulted.
        if (spec.taps == 15) {
            // The drift stage's table: cutoff 1, Kaiser β = 5, made once per process.
            static const std::shared_ptr<const Table> builtIn = designTable(15, WindowKaiser, 1.0, 5.0, 1.0);
            table = builtIn;
        }
    }
    if (!table)
        table = designTable(spec.taps, spec.window, spec.cutoff, spec.beta, spec.gain);
    if (!table)
        return nullptr;
    return std::make_unique<ResamplerSinc>(std::move(table), spec.rate_factor);
}

// The parameter is moved from first, so the later initialisers read m_table and m_taps instead.
// They rely on the order in which the class declares its members.
template<typename T>
ResamplerSinc<T>::ResamplerSinc(std::shared_ptr<const Table> table, double ratio)
    : m_table(std::move(table))
    , m_taps(m_table->taps)
    , m_delay(std::min((m_taps + 1) / 2, std::max(m_taps - 1, 1)))
    , m_initialRatio(ratio)
    , m_coefficients(static_cast<size_t>(m_taps), T(0))
{
}

template<typename T>
void ResamplerSinc<T>::reset(bool preroll) noexcept
{
    this->clearHistory();
    // The ratio survives a reset: it is the owner's steering, not stream state.
    if (m_channels.size() != this->channelCount())
        m_channels.assign(this->channelCount(), Channel{m_initialRatio, 1.0 / m_initialRatio, 0.0});
    // Back at position 0, a channel whose ratio is 1 takes the plain copy path again.
    for (Channel& channel : m_channels)
        channel.position = 0.0;
    std::fill(this->m_toNext.begin(), this->m_toNext.end(), preroll ? int64_t(1) : int64_t(m_delay));
}

// The position is kept, so the read point does not jump. A channel brought back to ratio 1 between
// two samples therefore stays on the kernel path until a reset. The ratio must be above zero, and
// a call before prepare() changes nothing because there are no channels yet.
template<typename T>
void ResamplerSinc<T>::setDriftRatio(double ratio) noexcept
{
    for (Channel& channel : m_channels) {
        channel.ratio = ratio;
        channel.step = 1.0 / ratio;
    }
}

template<typename T>
int64_t ResamplerSinc<T>::maxOutputs(int64_t count) const noexcept
{
    // Holds only while the steered ratio stays within the larger of the initial ratio and 1.5. At
    // an initial ratio of 1, 480 inputs give 722.
    return static_cast<int64_t>(std::ceil(double(count) * std::max(m_initialRatio, 1.5))) + 2;
}

template<typename T>
int64_t ResamplerSinc<T>::outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept
{
    const Channel& state = m_channels[channel];
    if (estimate)
        return static_cast<int64_t>(std::ceil(state.ratio * double(count)));
    const int64_t toNext = this->m_toNext[channel];
    if (count < toNext)
        return 0;
    if (isDelay(state))
        return count - toNext + 1;
    int64_t newest = toNext - 1;
    double position = state.position;
    int64_t produced = 0;
    // Steps a local copy, so asking does not disturb the stream. With step 1.25, toNext 1 and
    // position 0, 5 inputs yield 4 outputs, whose newest inputs are 0, 1, 2 and 3; the following
    // one would need input 5.
    while (newest < count) {
        ++produced;
        position += state.step;
        const double whole = std::floor(position);
        position -= whole;
        newest += static_cast<int64_t>(whole);
    }
    return produced;
}

template<typename T>
int64_t ResamplerSinc<T>::inputSamples(uint32_t channel, int64_t outputs) const noexcept
{
    if (outputs <= 0)
        return 0;
    const Channel& state = m_channels[channel];
    int64_t needed = this->m_toNext[channel];
    if (isDelay(state))
        return needed + outputs - 1;
    double position = state.position;
    // Starts at 1 because toNext already covers the first output. From the same state, 5 outputs
    // need 1 + 1 + 1 + 1 + 2 = 6 inputs.
    for (int64_t k = 1; k < outputs; ++k) {
        position += state.step;
        const double whole = std::floor(position);
        position -= whole;
        needed += static_cast<int64_t>(whole);
    }
    return needed;
}

template<typename T>
int32_t ResamplerSinc<T>::process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept
{
    if (count <= 0)
        return 0;
    Channel& state = m_channels[channel];
    const T* window = this->load(channel, input, stride, count);
    int64_t newest = this->m_toNext[channel] - 1;
    int32_t produced = 0;
    if (isDelay(state)) {
        // With 15 taps this is 7. After an aligned reset toNext is 8, so the first output reads
        // window[7 + 7], which is the block's first sample behind 14 of history.
        const int32_t centre = m_taps - 1 - m_taps / 2;
        for (; newest < count; ++newest)
            output[produced++] = window[newest + centre];
    } else {
        // Advances newest and the channel's position in place. The work buffer is shared by all
        // channels, so they cannot be processed in parallel.
        produced = runSinc(m_table->values.data(), m_table->differences.data(), static_cast<size_t>(m_taps), state.step,
            window, count, newest, state.position, m_coefficients.data(), output);
    }
    this->m_toNext[channel] = newest - count + 1;
    this->save(channel, count);
    return produced;
}

template<typename T>
int32_t ResamplerSinc<T>::skip(uint32_t channel, int32_t count) noexcept
{
    Channel& state = m_channels[channel];
    int64_t newest = this->m_toNext[channel] - 1;
    int32_t produced = 0;
    if (isDelay(state)) {
        // If the next output lies beyond the block, nothing is due and only the count below
        // shrinks.
        if (newest < count) {
            produced = static_cast<int32_t>(count - newest);
            newest = count;
        }
    } else {
        // Uses the same additions as outputSamples(), so rounding cannot make the two disagree on
        // the count.
        while (newest < count) {
            ++produced;
            state.position += state.step;
            const double whole = std::floor(state.position);
            state.position -= whole;
            newest += static_cast<int64_t>(whole);
        }
    }
    this->m_toNext[channel] = newest - count + 1;
    return produced;
}

template class ResamplerSinc<float>;
template class ResamplerSinc<double>;

} // namespace vles
