// ResamplerCascade: the chain of filter stages behind a vlesampler handle.
#include "ResamplerCascade.h"

#include "ResamplerDecimator.h"
#include "ResamplerDot.h"
#include "ResamplerPolyphase.h"
#include "ResamplerSinc.h"

#include <algorithm>
#include <type_traits>

namespace vles {

namespace {

// Intermediate blocks are kept to this many frames per channel, so a cascade that
// expands 256 times still processes in small chunks.
constexpr int64_t kBufferFramesTarget = 8192;
// Most input frames one pass takes; the constructor halves it from here for cascades that expand.
constexpr int32_t kMaxChunk = 1024;

// Types 0 and 1 share the decimator, which forces its factor to 1 for type 1. An unknown type
// gives null, which makes the whole cascade fail.
template<typename T>
std::unique_ptr<ResamplerStage<T>> makeStage(const vlesampler_stage_spec& spec)
{
    switch (spec.type) {
    case 0:
    case 1:
        return ResamplerDecimator<T>::create(spec);
    case 2:
    case 3:
        return ResamplerPolyphase<T>::create(spec);
    case 4:
        return ResamplerSinc<T>::create(spec);
    default:
        return nullptr;
    }
}

} // namespace

// An empty list of specs is accepted and gives a cascade that copies input to output. When one
// stage fails, those already built are released with the vector.
template<typename T>
std::unique_ptr<ResamplerCascade<T>> ResamplerCascade<T>::create(const std::vector<vlesampler_stage_spec>& specs,
    uint32_t channels, bool drift)
{
    if (channels < 1 || channels > VLESAMPLER_MAX_CHANNELS || specs.size() > VLESAMPLER_MAX_STAGES)
        return nullptr;
    std::vector<std::unique_ptr<ResamplerStage<T>>> stages;
    for (const vlesampler_stage_spec& spec : specs) {
        auto stage = makeStage<T>(spec);
        if (!stage)
            return nullptr;
        stages.push_back(std::move(stage));
    }
    return std::make_unique<ResamplerCascade>(std::move(stages), channels, drift);
}

// Settles the chunk size first, because every buffer and every stage's prepare() depends on it.
template<typename T>
ResamplerCascade<T>::ResamplerCascade(std::vector<std::unique_ptr<ResamplerStage<T>>> stages, uint32_t channelCount,
    bool hasDrift)
    : m_stages(std::move(stages))
{
    sampleSize = sizeof(T);
    channels = channelCount;
    drift = hasDrift;
    // The largest chunk whose expansion through every stage fits the target.
    auto widest = [&](int32_t chunk) {
        int64_t frames = chunk;
        int64_t most = 0;
        // Tracks the peak after each stage and not just the final count, since a chain that
        // expands and then decimates is widest in the middle.
        for (const auto& stage : m_stages) {
            frames = stage->maxOutputs(frames);
            most = std::max(most, frames);
        }
        return most;
    };
    m_chunk = kMaxChunk;
    // With a chain giving exactly 256 frames for one, 1024 in gives 262144, and halving stops at
    // 32, which gives 8192. It ends at 1 even if that still exceeds the target; the buffers below
    // follow the real width, so the result fits regardless.
    while (m_chunk > 1 && widest(m_chunk) > kBufferFramesTarget)
        m_chunk /= 2;
    // widest() leaves out the input chunk itself, which is the larger figure when the stages only
    // reduce.
    m_bufferFrames = static_cast<size_t>(std::max<int64_t>(widest(m_chunk), m_chunk));
    int64_t frames = m_chunk;
    // Each stage is prepared for the most frames the one before it can hand over.
    for (auto& stage : m_stages) {
        stage->prepare(channels, static_cast<int32_t>(frames));
        frames = stage->maxOutputs(frames);
    }
    if (!m_stages.empty()) {
        for (auto& side : m_buffers)
            side.assign(m_bufferFrames * channels, T(0));
        // A whole buffer per channel, because the output of one chunk is the most that can be left
        // over.
        m_pendingFrames = m_bufferFrames;
        m_sources.assign(channels, nullptr);
        m_targets.assign(channels, nullptr);
        m_pending.assign(m_pendingFrames * channels, T(0));
        if constexpr (std::is_same_v<T, double>)
            m_converted.assign(static_cast<size_t>(m_chunk) * channels, T(0));
    }
}

template<typename T>
void ResamplerCascade<T>::reset(bool preroll) noexcept
{
    for (auto& stage : m_stages)
        stage->reset(preroll);
    // Frames left from before the reset must not come out ahead of the new audio.
    m_pendingStart = 0;
    m_pendingCount = 0;
}

// Walks from the last stage to the first: the padding so far is turned into the input the earlier
// stage needs to produce it, then that stage's own is added. Channel 0 stands for all channels,
// which advance in step.
template<typename T>
int32_t ResamplerCascade<T>::padding() const noexcept
{
    if (m_stages.empty())
        return 0;
    int64_t value = m_stages.back()->padding();
    for (size_t k = m_stages.size() - 1; k-- > 0;)
        value = m_stages[k]->inputSamples(0, value) + m_stages[k]->padding();
    return static_cast<int32_t>(value);
}

// Exact for the stages' current positions, not an estimate, and includes frames already produced
// but not yet delivered.
template<typename T>
int32_t ResamplerCascade<T>::outputSamples(int32_t inputFrames) const noexcept
{
    int64_t frames = std::max(inputFrames, 0);
    for (const auto& stage : m_stages)
        frames = stage->outputSamples(0, frames, false);
    return static_cast<int32_t>(frames + m_pendingCount);
}

// Pending frames are served first, so only the remainder needs input, worked out from the last
// stage back. For example, a lone decimator by 2 whose next output is one input away needs (3 - 1)
// * 2 + 1 = 5 inputs for 3 outputs.
template<typename T>
int32_t ResamplerCascade<T>::inputSamples(int32_t outputFrames) const noexcept
{
    if (outputFrames <= m_pendingCount)
        return 0;
    int64_t frames = outputFrames - m_pendingCount;
    for (size_t k = m_stages.size(); k-- > 0;)
        frames = m_stages[k]->inputSamples(0, frames);
    return static_cast<int32_t>(frames);
}

// Moves the stages' positions as if silence had been fed, without filtering, and returns the
// output frames that silence stands for, or -1 when it cannot be skipped.
template<typename T>
int32_t ResamplerCascade<T>::advanceSilence(int32_t inputFrames) noexcept
{
    if (inputFrames < 1)
        return 0;
    if (m_stages.empty())
        return inputFrames;
    // Pending frames are real output still owed to the caller, so they have to go out through
    // resample() first.
    if (m_pendingCount > 0)
        return -1;
    int32_t frames = inputFrames;
    for (auto& stage : m_stages) {
        const int32_t produced = stage->advanceSilence(0, frames);
        // Every channel has to yield the same count, because the next stage takes a single frame
        // count for all of them.
        for (uint32_t channel = 1; channel < channels; ++channel)
            if (stage->advanceSilence(channel, frames) != produced)
                return -1;
        frames = produced;
    }
    return frames;
}

// The ratio goes to the first stage only; without drift or stages the call does nothing.
template<typename T>
void ResamplerCascade<T>::setDriftRatio(double ratio) noexcept
{
    if (drift && !m_stages.empty())
        m_stages.front()->setDriftRatio(ratio);
}

template<typename T>
template<typename U>
int ResamplerCascade<T>::runChunk(const U* const* input, int32_t stride, int32_t offset, int32_t frames,
    int32_t* produced) noexcept
{
    // The two buffers swap roles after each stage: one is written while the other, holding the
    // previous stage's output, is read.
    int side = 0;
    int32_t count = frames;
    for (size_t k = 0; k < m_stages.size(); ++k) {
        ptrdiff_t sourceStride = 1;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            if (k > 0) {
                m_sources[channel] = buffer(1 - side, channel);
            } else if constexpr (std::is_same_v<T, U>) {
                // When the sample types match, the first stage reads the caller's memory in place,
                // with the caller's stride; later stages read packed buffers with stride 1.
                m_sources[channel] = input[channel] + static_cast<ptrdiff_t>(offset) * stride;
                sourceStride = stride;
            } else {
                // Converting also packs the samples, so the stride stays 1. The scratch holds
                // m_chunk frames per channel, which is why `frames` must not exceed it.
                T* converted = m_converted.data() + static_cast<size_t>(channel) * static_cast<size_t>(m_chunk);
                const U* from = input[channel] + static_cast<ptrdiff_t>(offset) * stride;
                for (int32_t i = 0; i < count; ++i)
                    converted[i] = static_cast<T>(from[static_cast<ptrdiff_t>(i) * stride]);
                m_sources[channel] = converted;
            }
            m_targets[channel] = buffer(side, channel);
        }
        count = m_stages[k]->processChannels(m_sources.data(), sourceStride, count, m_targets.data());
        side = 1 - side;
    }
    *produced = count;
    // `side` was flipped after the last write, so the result is in the other buffer: three stages
    // write 0, 1, 0, leave `side` at 1 and return 0.
    return 1 - side;
}

template<typename T>
template<typename U>
int32_t ResamplerCascade<T>::resample(const U* const* input, int32_t inputStride, U* const* output,
    int32_t outputStride, int32_t* inputFrames, int32_t outputLimit) noexcept
{
    const int32_t total = std::max(*inputFrames, 0);
    // A limit of 0, or a negative one, means no limit, and the caller's output must then hold
    // everything the input can produce.
    const int32_t limit = std::max(outputLimit, 0);
    if (m_stages.empty()) {
        const int32_t frames = limit ? std::min(total, limit) : total;
        for (uint32_t channel = 0; channel < channels; ++channel)
            for (int32_t i = 0; i < frames; ++i)
                output[channel][static_cast<ptrdiff_t>(i) * outputStride] =
                    input[channel][static_cast<ptrdiff_t>(i) * inputStride];
        *inputFrames = frames;
        return frames;
    }

    auto deliverOne = [&](const T* const source, int32_t frames, uint32_t channel, int32_t at) {
        U* to = output[channel] + static_cast<ptrdiff_t>(at) * outputStride;
        for (int32_t i = 0; i < frames; ++i)
            to[static_cast<ptrdiff_t>(i) * outputStride] = static_cast<U>(source[i]);
    };
    // Channel c's frames from `source(c)`. Interleaved stereo, the common
    // output, is written a pair of channels at a time.
    auto deliver = [&](auto source, int32_t frames, int32_t at) {
        uint32_t channel = 0;
        if constexpr (std::is_same_v<T, U>) {
            // The pair path needs both channels in one interleaved block, so it checks that the
            // second pointer sits right after the first, not just that the stride is 2.
            if (outputStride == 2 && channels == 2 && output[1] == output[0] + 1) {
                interleavePair(output[0] + 2 * static_cast<ptrdiff_t>(at), source(0), source(1),
                    static_cast<size_t>(frames));
                channel = 2;
            }
        }
        for (; channel < channels; ++channel)
            deliverOne(source(channel), frames, channel, at);
    };

    int32_t written = 0;
    // Leftovers of an earlier call go out before any new input is processed, to keep the frames in
    // order. If the limit cuts them short, the start moves on and the loop below is not entered.
    if (m_pendingCount > 0) {
        const int32_t frames = limit ? std::min(m_pendingCount, limit) : m_pendingCount;
        deliver(
            [&](uint32_t channel) { return m_pending.data() + channel * m_pendingFrames + m_pendingStart; },
            frames, 0);
        m_pendingStart += frames;
        m_pendingCount -= frames;
        written = frames;
    }

    int32_t consumed = 0;
    while (consumed < total && (limit == 0 || written < limit)) {
        int32_t chunk = std::min(total - consumed, m_chunk);
        // Near the limit, feed only what the remaining output needs, so little is left pending.
        if (limit)
            chunk = std::min(chunk, std::max(inputSamples(limit - written), 1));
        int32_t produced = 0;
        const int side = runChunk(input, inputStride, consumed, chunk, &produced);
        consumed += chunk;
        const int32_t delivered = limit ? std::min(produced, limit - written) : produced;
        deliver([&](uint32_t channel) { return buffer(side, channel); }, delivered, written);
        // One input frame can yield several outputs: if 4 come out and 3 fit, the fourth is kept
        // for the next call. The pending buffer is filled from its start, as it is empty whenever
        // this loop runs.
        if (produced > delivered)
            for (uint32_t channel = 0; channel < channels; ++channel)
                std::copy(buffer(side, channel) + delivered, buffer(side, channel) + produced,
                    m_pending.data() + channel * m_pendingFrames);
        m_pendingStart = 0;
        m_pendingCount = produced - delivered;
        written += delivered;
    }
    *inputFrames = consumed;
    return written;
}

// The template bodies live in this source file, so the combinations used elsewhere must be
// instantiated here; double samples through a float cascade are not among them.
template class ResamplerCascade<float>;
template class ResamplerCascade<double>;
template int32_t ResamplerCascade<float>::resample<float>(const float* const*, int32_t, float* const*, int32_t,
    int32_t*, int32_t) noexcept;
template int32_t ResamplerCascade<double>::resample<float>(const float* const*, int32_t, float* const*, int32_t,
    int32_t*, int32_t) noexcept;
template int32_t ResamplerCascade<double>::resample<double>(const double* const*, int32_t, double* const*, int32_t,
    int32_t*, int32_t) noexcept;

} // namespace vles
