// HDXBuffer: conversions between the interleaved block and caller arrays, runs and other buffers.
#include "HDXBuffer.h"

#include "HDXSampleOperations.h"
#include "platform/Foundation/Format.h"

#include <cmath>
#include <cstring>

namespace {

// Holds float samples in one interleaved block and converts them to and from caller arrays, 16-bit
// values, strided runs and other buffers. Channel c of frame f sits at f * channelCount + c, so
// work on one channel starts at c and steps by the channel count. Copies replace the target's
// samples and mixes add to them. Transfers between buffers compare shapes first, and those with a
// channel map pass through one shared filter that checks the mapping's ends. A threshold of zero
// lets only exact zeros count as silence.
constexpr float kStrictThreshold = 0.0f;
constexpr float kLooseThreshold = 1e-6f;

// Float to 16-bit: negative samples scale by 32768, the rest by 32767, each
// rounded half away from zero and limited to the 16-bit range. Not-a-number,
// which has no 16-bit value, writes silence.
int16_t int16FromSample(float x) noexcept
{
    if (std::isnan(x))
        return 0;
    // Not-a-number has to be gone by here: it fails every comparison, and converting it to an
    // integer is undefined.
    if (x < 0.0f) {
        float v = x * 32768.0f;
        // The limit is tested before the cast, because converting a float outside the target's
        // range is undefined. A sample of -1.0 gives -32768, then -32768.5, which truncates to
        // -32768.
        return v < -32768.0f ? int16_t(-32768) : static_cast<int16_t>(v - 0.5f);
    }
    float v = x * 32767.0f;
    // The cast truncates, so adding 0.5 rounds: a sample of 0.5 gives 16383.5, then 16384.
    return v > 32767.0f ? int16_t(32767) : static_cast<int16_t>(v + 0.5f);
}

// A float sample added into a 16-bit value, limited to the 16-bit range.
int16_t int16MixedWithSample(int16_t value, float x) noexcept
{
    if (std::isnan(x))
        return value;
    // The sample is not limited to 16 bits on its own, since an overshoot may cancel against the
    // value. With value -20000 and x 1.5, t is 49151 and the sum 29151; limiting the sample first
    // would give 12767.
    float t = x < 0.0f ? x * 32768.0f - 0.5f : x * 32767.0f + 0.5f;
    // Any t beyond ±65536 saturates the sum; limit it before it meets an integer.
    t = std::fmax(-65536.0f, std::fmin(65536.0f, t));
    int32_t sum = int32_t(value) + static_cast<int32_t>(t);
    // The sum is formed in 32 bits, where it cannot overflow: 30000 plus a sample of 0.5 makes
    // 46384, which is stored as 32767.
    return static_cast<int16_t>(sum < -32768 ? -32768 : (sum > 32767 ? 32767 : sum));
}

// 16-bit to float: both ends of the 16-bit range map onto ±1.0 exactly.
float sampleFromInt16(int16_t value) noexcept
{
    constexpr float kPositive = 1.0f / 32767.0f;
    constexpr float kNegative = 1.0f / 32768.0f;
    // Each sign has its own factor because the negative side reaches one step further: -16384
    // becomes exactly -0.5, while 32767 needs the other factor to reach 1.0.
    return value >= 0 ? float(value) * kPositive : float(value) * kNegative;
}

// Not-a-number fails both comparisons and passes through unchanged.
float limitedToUnit(float x) noexcept
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

// Runs longer than a 32-bit count go through the run operations in pieces.
template<typename Operation>
void inPieces(size_t count, Operation operation) noexcept
{
    // The largest piece, 2^30, fits the 32-bit count. A run of 2.5 × 2^30 samples becomes two full
    // pieces and one of 2^29; an empty run never calls the operation.
    constexpr size_t kPiece = size_t(1) << 30;
    for (size_t start = 0; start < count; start += kPiece)
        operation(start, static_cast<uint32_t>(count - start < kPiece ? count - start : kPiece));
}

// Calls `apply(source, destination, mapping)` with the 1-based channel numbers
// of each mapping whose ends are numbers and whose destination is one of the
// `destinationChannels`; the source is left for `apply` to check.
template<typename Apply>
void forEachMapping(std::span<const HDXChannelMappingPtr> channelMap, uint32_t destinationChannels, Apply&& apply) noexcept
{
    // Mappings apply in list order, so for a repeated destination the last copy wins, while mixes
    // add up.
    for (const HDXChannelMappingPtr& mapping : channelMap) {
        if (!mapping || !mapping->source().isNumber() || !mapping->destination().isNumber())
            continue;
        uint64_t destination = mapping->destination().number();
        // Tested at 64 bits, and 0 is turned away, so that callers can subtract 1 to get a channel
        // offset.
        if (destination < 1 || destination > destinationChannels)
            continue;
        apply(mapping->source().number(), destination, *mapping);
    }
}

} // namespace

std::shared_ptr<HDXBuffer> HDXBuffer::create(uint32_t channelCount, uint32_t frameCount, double sampleRate, bool zeroFill)
{
    return std::make_shared<HDXBuffer>(PassKey(), channelCount, frameCount, sampleRate, zeroFill);
}

std::shared_ptr<HDXBuffer> HDXBuffer::createWithBuffer(const HDXBuffer& buffer)
{
    // Zero filling is skipped because the copy below overwrites every sample.
    auto copy = create(buffer.m_channelCount, buffer.m_frameCount, buffer.m_sampleRate, false);
    std::memcpy(copy->m_samples.get(), buffer.m_samples.get(), buffer.sampleCount() * sizeof(float));
    return copy;
}

HDXBuffer::HDXBuffer(PassKey, uint32_t channelCount, uint32_t frameCount, double sampleRate, bool zeroFill)
    : m_channelCount(channelCount), m_frameCount(frameCount), m_sampleRate(sampleRate)
{
    // Never empty, so that channel pointers of a buffer without frames are still valid pointers.
    size_t count = sampleCount() ? sampleCount() : 1;
    // Without zero filling the samples are indeterminate, so they must be written before anything
    // reads them.
    m_samples = zeroFill ? std::make_unique<float[]>(count) : std::make_unique_for_overwrite<float[]>(count);
}

std::string HDXBuffer::description() const
{
    // The rate is shown in kHz: 44100 is passed as 44.1.
    return platform::foundation::format("<%@: %p, %uch, %u@%gkHz>", "HDXBuffer", static_cast<const void*>(this), m_channelCount,
        m_frameCount, m_sampleRate / 1000.0);
}

// A rate of 0 on either side matches any rate, while channels and frames must agree exactly. The
// relation is therefore not transitive: 44100 matches 0 and 0 matches 48000, but 44100 does not
// match 48000.
bool HDXBuffer::isEqualCFR(const HDXBuffer& buffer) const noexcept
{
    return m_channelCount == buffer.m_channelCount && m_frameCount == buffer.m_frameCount
        && (m_sampleRate == buffer.m_sampleRate || m_sampleRate == 0.0 || buffer.m_sampleRate == 0.0);
}

void HDXBuffer::mute() noexcept
{
    std::memset(m_samples.get(), 0, sampleCount() * sizeof(float));
}

void HDXBuffer::applyGain(float gain) noexcept
{
    // Gains this close to 1, such as 0.9995, leave the samples untouched and save the pass.
    if (gain > 0.999f && gain < 1.001f)
        return;
    // Negative gains also end here, so they mute and do not invert the signal.
    if (gain < 0.001f) {
        mute();
        return;
    }
    float* samples = m_samples.get();
    inPieces(sampleCount(), [&](size_t start, uint32_t count) { HDXMultiplySamples(samples + start, 1, count, gain); });
}

// Looks at the first, middle and last frame of every channel before scanning the block, so audible
// audio is usually rejected after a few reads.
bool HDXBuffer::isSilenceStrict(bool strict) const noexcept
{
    float threshold = strict ? kStrictThreshold : kLooseThreshold;
    // Must precede the probes: with no frames, m_frameCount - 1 would wrap and the reads would
    // leave the block.
    if (m_frameCount == 0)
        return true;
    const float* samples = m_samples.get();
    // For 2 channels of 512 frames, middle is 512 and last is 1022. With a single frame both are
    // 0, and the probes read the same frame.
    size_t middle = size_t(m_frameCount / 2) * m_channelCount;
    size_t last = size_t(m_frameCount - 1) * m_channelCount;
    for (uint32_t channel = 0; channel < m_channelCount; ++channel) {
        if (std::fabs(samples[channel]) > threshold || std::fabs(samples[middle + channel]) > threshold
            || std::fabs(samples[last + channel]) > threshold)
            return false;
    }
    // Passing the probes proves nothing about the frames between them, so the whole block is
    // scanned. Once a piece fails, the && below skips the scan of later ones.
    bool silent = true;
    inPieces(sampleCount(), [&](size_t start, uint32_t count) {
        silent = silent && HDXCheckSilenceBelowThreshold(samples + start, 1, count, threshold);
    });
    return silent;
}

void HDXBuffer::copyToInterleavedFloats(float* floats) const noexcept
{
    // memmove allows the caller's array to overlap this block; it must have room for sampleCount()
    // floats.
    std::memmove(floats, m_samples.get(), sampleCount() * sizeof(float));
}

void HDXBuffer::mixToInterleavedFloats(float* floats) const noexcept
{
    const float* samples = m_samples.get();
    // Both sides are interleaved alike, so the block is mixed as one run of stride 1 and may be
    // cut at any sample.
    inPieces(sampleCount(), [&](size_t start, uint32_t count) { HDXMixSamples(samples + start, 1, floats + start, 1, count, 1.0f); });
}

void HDXBuffer::copyFromInterleavedFloats(const float* floats) noexcept
{
    std::memmove(m_samples.get(), floats, sampleCount() * sizeof(float));
}

void HDXBuffer::mixFromInterleavedFloats(const float* floats) noexcept
{
    float* samples = m_samples.get();
    inPieces(sampleCount(), [&](size_t start, uint32_t count) { HDXMixSamples(floats + start, 1, samples + start, 1, count, 1.0f); });
}

void HDXBuffer::copyToDeinterleavedFloats(float* const* channels) const noexcept
{
    // With 2 channels, channel 1 is gathered from samples 1, 3, 5 and so on into consecutive
    // places.
    for (uint32_t c = 0; c < m_channelCount; ++c)
        HDXCopySamples(m_samples.get() + c, m_channelCount, channels[c], 1, m_frameCount, 1.0f);
}

void HDXBuffer::mixToDeinterleavedFloats(float* const* channels) const noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c)
        HDXMixSamples(m_samples.get() + c, m_channelCount, channels[c], 1, m_frameCount, 1.0f);
}

void HDXBuffer::copyFromDeinterleavedFloats(const float* const* channels) noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c)
        HDXCopySamples(channels[c], 1, m_samples.get() + c, m_channelCount, m_frameCount, 1.0f);
}

void HDXBuffer::mixFromDeinterleavedFloats(const float* const* channels) noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c)
        HDXMixSamples(channels[c], 1, m_samples.get() + c, m_channelCount, m_frameCount, 1.0f);
}

void HDXBuffer::copyToInterleavedInt16s(int16_t* values) const noexcept
{
    const float* samples = m_samples.get();
    for (size_t i = 0, n = sampleCount(); i < n; ++i)
        values[i] = int16FromSample(samples[i]);
}

void HDXBuffer::mixToInterleavedInt16s(int16_t* values) const noexcept
{
    const float* samples = m_samples.get();
    // The caller's values are read as well as written, so they must be initialised beforehand.
    for (size_t i = 0, n = sampleCount(); i < n; ++i)
        values[i] = int16MixedWithSample(values[i], samples[i]);
}

void HDXBuffer::copyFromInterleavedInt16s(const int16_t* values) noexcept
{
    float* samples = m_samples.get();
    for (size_t i = 0, n = sampleCount(); i < n; ++i)
        samples[i] = sampleFromInt16(values[i]);
}

void HDXBuffer::mixFromInterleavedInt16s(const int16_t* values) noexcept
{
    float* samples = m_samples.get();
    // The sum is limited to ±1.0: 0.75 plus the value 16384, about 0.5, is stored as 1.0.
    for (size_t i = 0, n = sampleCount(); i < n; ++i)
        samples[i] = limitedToUnit(samples[i] + sampleFromInt16(values[i]));
}

void HDXBuffer::copyToDeinterleavedInt16s(int16_t* const* channels) const noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        // f is a size_t so that the index product is not computed in 32 bits, where a large buffer
        // could wrap it.
        for (size_t f = 0; f < m_frameCount; ++f)
            channels[c][f] = int16FromSample(m_samples[f * m_channelCount + c]);
    }
}

void HDXBuffer::mixToDeinterleavedInt16s(int16_t* const* channels) const noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        for (size_t f = 0; f < m_frameCount; ++f)
            channels[c][f] = int16MixedWithSample(channels[c][f], m_samples[f * m_channelCount + c]);
    }
}

void HDXBuffer::copyFromDeinterleavedInt16s(const int16_t* const* channels) noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        for (size_t f = 0; f < m_frameCount; ++f)
            m_samples[f * m_channelCount + c] = sampleFromInt16(channels[c][f]);
    }
}

void HDXBuffer::mixFromDeinterleavedInt16s(const int16_t* const* channels) noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        for (size_t f = 0; f < m_frameCount; ++f) {
            // The reference lets the old sample be read and the limited sum stored at the same
            // place.
            float& sample = m_samples[f * m_channelCount + c];
            sample = limitedToUnit(sample + sampleFromInt16(channels[c][f]));
        }
    }
}

// When the shapes differ the target is muted, so it never keeps stale audio that could pass for a
// copy.
void HDXBuffer::copyToBuffer(HDXBuffer& buffer) const noexcept
{
    if (isEqualCFR(buffer))
        buffer.copyFromInterleavedFloats(m_samples.get());
    else
        buffer.mute();
}

void HDXBuffer::copyFromBuffer(const HDXBuffer& buffer) noexcept
{
    if (isEqualCFR(buffer))
        copyFromInterleavedFloats(buffer.m_samples.get());
    else
        mute();
}

// When the shapes differ the target stays as it was, unlike in a copy.
void HDXBuffer::mixToBuffer(HDXBuffer& buffer) const noexcept
{
    if (isEqualCFR(buffer))
        buffer.mixFromInterleavedFloats(m_samples.get());
}

void HDXBuffer::mixFromBuffer(const HDXBuffer& buffer) noexcept
{
    if (isEqualCFR(buffer))
        mixFromInterleavedFloats(buffer.m_samples.get());
}

void HDXBuffer::copyToBuffer(HDXBuffer& buffer, std::optional<std::span<const HDXChannelMappingPtr>> channelMap) const noexcept
{
    // No map and an empty map differ: without a map this is the plain copy, while an empty one
    // changes nothing.
    if (!channelMap) {
        copyToBuffer(buffer);
        return;
    }
    // Only frame counts have to agree. Channel counts may differ, sample rates are not compared,
    // and a mismatch leaves the target as it was instead of muting it.
    if (m_frameCount != buffer.m_frameCount)
        return;
    // A destination whose source is not one of ours is silenced.
    forEachMapping(*channelMap, buffer.m_channelCount, [&](uint64_t source, uint64_t destination, const auto&) {
        float* target = buffer.m_samples.get() + (destination - 1);
        // The source is tested before 1 is subtracted, as a source of 0 would wrap. The copy runs
        // at 1.0 and does not use the mapping's coefficient; destinations that no mapping names
        // keep their samples.
        if (source >= 1 && source <= m_channelCount)
            HDXCopySamples(m_samples.get() + (source - 1), m_channelCount, target, buffer.m_channelCount, m_frameCount, 1.0f);
        else
            HDXZeroSamples(target, buffer.m_channelCount, m_frameCount);
    });
}

void HDXBuffer::mixToBuffer(HDXBuffer& buffer, std::optional<std::span<const HDXChannelMappingPtr>> channelMap) const noexcept
{
    if (!channelMap) {
        mixToBuffer(buffer);
        return;
    }
    if (m_frameCount != buffer.m_frameCount)
        return;
    forEachMapping(*channelMap, buffer.m_channelCount, [&](uint64_t source, uint64_t destination, const auto& mapping) {
        // A source out of range adds nothing, so the destination is left alone here and not
        // zeroed.
        if (source < 1 || source > m_channelCount)
            return;
        // Mapping 1 to 1 and 2 to 1 folds two channels into the first, each weighted by its own
        // coefficient.
        HDXMixSamples(m_samples.get() + (source - 1), m_channelCount, buffer.m_samples.get() + (destination - 1),
            buffer.m_channelCount, m_frameCount, mapping.mixcoeff());
    });
}

// The caller passes one record per channel of this buffer; a record with null samples means that
// channel is not wanted.
void HDXBuffer::copyToSamples(const HDXIOVec* runs) const noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        if (runs[c].samples)
            HDXCopySamples(m_samples.get() + c, m_channelCount, runs[c].samples, runs[c].stride, m_frameCount, 1.0f);
    }
}

// A null run silences its channel, so no earlier samples survive the call.
void HDXBuffer::copyFromSamples(const HDXIOVec* runs) noexcept
{
    for (uint32_t c = 0; c < m_channelCount; ++c) {
        if (runs[c].samples)
            HDXCopySamples(runs[c].samples, runs[c].stride, m_samples.get() + c, m_channelCount, m_frameCount, 1.0f);
        else
            HDXZeroSamples(m_samples.get() + c, m_channelCount, m_frameCount);
    }
}
