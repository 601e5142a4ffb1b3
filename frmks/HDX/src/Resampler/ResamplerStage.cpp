// ResamplerStage: one filter stage of the resampler cascade, with a state per channel.
#include "ResamplerStage.h"

#include "ResamplerDot.h"

#include <algorithm>
#include <cstring>

namespace vles {

// Keeps the delay lines that the filter stages share: each channel's history followed by room for
// one block. A derived process() calls load(), filters the window it returns, then calls save().
// prepare() needs history() to be final, and sets m_toNext before reset() because channelCount()
// is that vector's size.
template<typename T>
void ResamplerStage<T>::prepare(uint32_t channels, int32_t maxInput)
{
    m_lineLength = static_cast<size_t>(history()) + static_cast<size_t>(std::max(maxInput, 1));
    m_lines.assign(m_lineLength * channels, T(0));
    m_toNext.assign(channels, 1);
    reset(false);
}

template<typename T>
int32_t ResamplerStage<T>::processChannels(
    const T* const* inputs, ptrdiff_t stride, int32_t count, T* const* outputs) noexcept
{
    int32_t produced = 0;
    for (uint32_t channel = 0; channel < channelCount(); ++channel)
        produced = process(channel, inputs[channel], stride, count, outputs[channel]);
    return produced;
}

template<typename T>
T* ResamplerStage<T>::load(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count) noexcept
{
    T* start = line(channel);
    // count must not exceed the maxInput given to prepare(); nothing here checks it.
    gather(start + history(), input, stride, static_cast<size_t>(count));
    return start;
}

template<typename T>
void ResamplerStage<T>::save(uint32_t channel, int32_t count) noexcept
{
    const auto kept = static_cast<size_t>(history());
    // The ranges overlap when the block is shorter than the history, hence memmove.
    if (kept > 0 && count > 0)
        std::memmove(line(channel), line(channel) + count, kept * sizeof(T));
}

template<typename T>
void ResamplerStage<T>::clearHistory() noexcept
{
    const auto kept = static_cast<size_t>(history());
    // The block area needs no clearing, as load() overwrites it before use.
    for (uint32_t channel = 0; channel < channelCount(); ++channel)
        std::fill_n(line(channel), kept, T(0));
}

template<typename T>
int32_t ResamplerStage<T>::advanceSilence(uint32_t channel, int32_t count) noexcept
{
    if (count <= 0)
        return 0;
    // The history shifts as if the silence had been processed, so a tail that
    // is still in the delay line is not lost.
    const int32_t kept = history();
    T* start = line(channel);
    if (count >= kept) {
        std::fill_n(start, kept, T(0));
    } else {
        // With 14 samples kept and 4 silent ones, samples 4 to 13 move to the front and the last 4
        // become zero.
        std::memmove(start, start + count, static_cast<size_t>(kept - count) * sizeof(T));
        std::fill_n(start + (kept - count), count, T(0));
    }
    return skip(channel, count);
}

// The member definitions live in this source file, so other sample types would not link.
template class ResamplerStage<float>;
template class ResamplerStage<double>;

} // namespace vles
