// HDXSampleOperations: plain loops over contiguous runs, written so the compiler vectorises them.
#include "HDXSampleOperations.h"

#include "HDXVectorDispatch.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// g++ vectorises only trivially countable loops at -O2; these loops are the
// audio path's inner loops, so this file asks for the full cost model. No
// multiply is fused into its add: a processor with FMA then computes the same
// bits as one without, so results never depend on the machine.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

// -64 dB, the floor of the volume curve, as the single-precision value it is kept in.
constexpr float kGainFloor = 0.0006309573072940111f;
constexpr float kUnityScalar = 0.999f;

// Samples scanned between early exits of the silence test: long enough to
// vectorise, short enough that a loud run stops the scan soon.
constexpr size_t kSilenceBlock = 256;

// Runs that share no sample can be promised to the compiler as unaliased
// (restrict), which spares the vectorised loops their overlap checks and
// scalar fallbacks. Compared as addresses: the runs may lie in different blocks.
bool disjoint(const float* a, const float* b, size_t count) noexcept
{
    const auto first = reinterpret_cast<uintptr_t>(a);
    const auto second = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = count * sizeof(float);
    return first + bytes <= second || second + bytes <= first;
}

// The contiguous loops come in one build per vector width (HDX_VECTOR_CLONES).
// Strided runs stay in the baseline build: the widest units would vectorise
// them into scatters, slower on some processors than one sample at a time.

[[gnu::always_inline]] inline void scaleDisjoint(
    const float* __restrict src, float* __restrict dst, size_t count, float gain) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i] * gain;
}

[[gnu::always_inline]] inline void mixDisjoint(const float* __restrict src, float* __restrict dst, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dst[i] += src[i];
}

[[gnu::always_inline]] inline void mixScaledDisjoint(
    const float* __restrict src, float* __restrict dst, size_t count, float gain) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dst[i] += src[i] * gain;
}

// Overlapping runs go sample by sample from the front, as they always have.
HDX_VECTOR_CLONES void scaleContiguous(const float* src, float* dst, size_t count, float gain) noexcept
{
    if (disjoint(src, dst, count)) {
        scaleDisjoint(src, dst, count, gain);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i] * gain;
}

HDX_VECTOR_CLONES void mixContiguous(const float* src, float* dst, size_t count) noexcept
{
    if (disjoint(src, dst, count)) {
        mixDisjoint(src, dst, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i] += src[i];
}

HDX_VECTOR_CLONES void mixScaledContiguous(const float* src, float* dst, size_t count, float gain) noexcept
{
    if (disjoint(src, dst, count)) {
        mixScaledDisjoint(src, dst, count, gain);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i] += src[i] * gain;
}

HDX_VECTOR_CLONES void multiplyContiguous(float* samples, size_t count, float gain) noexcept
{
    for (size_t i = 0; i < count; ++i)
        samples[i] *= gain;
}

// Any sample louder than the threshold; an or-reduction, since a max over
// magnitudes does not vectorise without relaxed float semantics.
HDX_VECTOR_CLONES bool anyLouderContiguous(const float* samples, size_t count, float threshold) noexcept
{
    size_t start = 0;
    while (start < count) {
        size_t end = count - start > kSilenceBlock ? start + kSilenceBlock : count;
        int louder = 0;
        for (size_t i = start; i < end; ++i)
            louder |= std::fabs(samples[i]) > threshold;
        if (louder)
            return true;
        start = end;
    }
    return false;
}

float curveGain(float scalar) noexcept
{
    float power = scalar * scalar;
    if (!(power <= 1.0f)) // also catches a not-a-number square
        power = 1.0f;
    float linear = static_cast<float>(static_cast<double>(power) * 0.999369042692706 + static_cast<double>(kGainFloor));
    float level = static_cast<float>(20.0 * std::log10(static_cast<double>(linear)));
    if (level > 0.0f)
        level = 0.0f;
    if (level < -64.0f)
        level = -64.0f;
    float gain = static_cast<float>(std::pow(10.0, static_cast<double>(level / 20.0f)));
    if (gain > 0.999f)
        return 1.0f;
    if (gain < 0.001f)
        return 0.0f;
    return gain;
}

// The curve costs a logarithm and a power, more than scaling a whole buffer,
// and a stream keeps its volume for many buffers: recent results are kept in a
// small direct-mapped table. Each slot is one word, the scalar's bits beside
// its gain's, so a reader on any thread sees a whole pair or another one,
// without locks. All zeros is a true pair: a scalar of 0 gives a gain of 0.
constexpr size_t kGainSlots = 64;
constinit std::atomic<uint64_t> g_recentGains[kGainSlots] {};

} // namespace

float HDXConvertScalarToGain(float scalar) noexcept
{
    const auto key = std::bit_cast<uint32_t>(scalar);
    std::atomic<uint64_t>& slot = g_recentGains[(key * 0x9E3779B1u) >> 26];
    const uint64_t pair = slot.load(std::memory_order_relaxed);
    if (uint32_t(pair >> 32) == key)
        return std::bit_cast<float>(uint32_t(pair));
    const float gain = curveGain(scalar);
    slot.store(uint64_t(key) << 32 | std::bit_cast<uint32_t>(gain), std::memory_order_relaxed);
    return gain;
}

void HDXCopySamples(const float* src, uint32_t srcStride, float* dst, uint32_t dstStride, uint32_t count, float scalar) noexcept
{
    if (count == 0)
        return;
    if (scalar > kUnityScalar) {
        if (srcStride == 1 && dstStride == 1) {
            std::memmove(dst, src, size_t(count) * sizeof(float));
            return;
        }
        for (size_t i = 0; i < count; ++i)
            dst[i * dstStride] = src[i * srcStride];
        return;
    }
    float gain = HDXConvertScalarToGain(scalar);
    if (srcStride == 1 && dstStride == 1) {
        scaleContiguous(src, dst, count, gain);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i * dstStride] = src[i * srcStride] * gain;
}

void HDXMixSamples(const float* src, uint32_t srcStride, float* dst, uint32_t dstStride, uint32_t count, float scalar) noexcept
{
    if (count == 0)
        return;
    bool unity = scalar > kUnityScalar;
    float gain = unity ? 1.0f : HDXConvertScalarToGain(scalar);
    if (srcStride == 1 && dstStride == 1) {
        if (unity)
            mixContiguous(src, dst, count);
        else
            mixScaledContiguous(src, dst, count, gain);
        return;
    }
    if (unity) {
        for (size_t i = 0; i < count; ++i)
            dst[i * dstStride] += src[i * srcStride];
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i * dstStride] += src[i * srcStride] * gain;
}

void HDXMultiplySamples(float* samples, uint32_t stride, uint32_t count, float gain) noexcept
{
    if (stride == 1) {
        multiplyContiguous(samples, count, gain);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        samples[i * stride] *= gain;
}

void HDXZeroSamples(float* samples, uint32_t stride, uint32_t count) noexcept
{
    if (count == 0)
        return;
    if (stride == 1) {
        std::memset(samples, 0, size_t(count) * sizeof(float));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        samples[i * stride] = 0.0f;
}

bool HDXCheckSilenceBelowThreshold(const float* samples, uint32_t stride, uint32_t count, float threshold) noexcept
{
    if (count == 0)
        return true;
    if (std::fabs(samples[0]) > threshold || std::fabs(samples[size_t(count / 2) * stride]) > threshold
        || std::fabs(samples[size_t(count - 1) * stride]) > threshold)
        return false;
    if (stride == 1)
        return !anyLouderContiguous(samples, count, threshold);
    for (size_t i = 0; i < count; ++i) {
        if (std::fabs(samples[i * stride]) > threshold)
            return false;
    }
    return true;
}

void HDXIOVecAnnotate(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, bool interleaved) noexcept
{
    if (!iovecs || channelCount == 0)
        return;
    uint32_t marks = interleaved ? kHDXIOVecInterleaved : 0;
    if (frameCount < 65536)
        marks |= frameCount | kHDXIOVecSimple;
    if (channelCount > 1 && (marks & kHDXIOVecSimple)) {
        // Compared as addresses: a record may point anywhere, not into the first one's block.
        uintptr_t base = reinterpret_cast<uintptr_t>(iovecs[0].samples);
        uintptr_t step = (interleaved ? 1 : uintptr_t(frameCount)) * sizeof(float);
        uint32_t stride = interleaved ? channelCount : 1;
        for (uint32_t channel = 0; channel < channelCount; ++channel) {
            if (reinterpret_cast<uintptr_t>(iovecs[channel].samples) != base + channel * step || iovecs[channel].stride != stride) {
                marks &= ~kHDXIOVecSimple;
                break;
            }
        }
    }
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        uint32_t own = channel == 0 ? marks | kHDXIOVecHead : marks;
        iovecs[channel].flags = (iovecs[channel].flags & kHDXIOVecOwnerMask) | own;
    }
}

bool HDXIOVecIsSimple(const HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount) noexcept
{
    if (!iovecs || channelCount == 0)
        return false;
    uint32_t flags = iovecs[0].flags;
    if ((flags & (kHDXIOVecHead | kHDXIOVecSimple)) != (kHDXIOVecHead | kHDXIOVecSimple))
        return false;
    if ((flags & kHDXIOVecFrameCountMask) != frameCount)
        return false;
    uint32_t stride = (flags & kHDXIOVecInterleaved) ? channelCount : 1;
    return iovecs[0].stride == stride;
}

bool HDXIOVecsAreCompatiblySimple(const HDXIOVec* a, const HDXIOVec* b, uint32_t channelCount, uint32_t frameCount) noexcept
{
    if (!HDXIOVecIsSimple(a, channelCount, frameCount) || !HDXIOVecIsSimple(b, channelCount, frameCount))
        return false;
    if ((a[0].flags & kHDXIOVecLayoutMask) != (b[0].flags & kHDXIOVecLayoutMask))
        return false;
    uint32_t stride = (a[0].flags & kHDXIOVecInterleaved) ? channelCount : 1;
    return a[0].stride == stride && b[0].stride == stride;
}

void HDXIOVecCopySamples(const HDXIOVec* src, HDXIOVec* dst, uint32_t channelCount, uint32_t frameCount, float scalar) noexcept
{
    if (!src || !dst)
        return;
    if (scalar > kUnityScalar && HDXIOVecsAreCompatiblySimple(src, dst, channelCount, frameCount)) {
        std::memmove(dst[0].samples, src[0].samples, size_t(channelCount) * frameCount * sizeof(float));
        return;
    }
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        HDXCopySamples(src[channel].samples, src[channel].stride, dst[channel].samples, dst[channel].stride, frameCount, scalar);
}

void HDXIOVecMixSamples(const HDXIOVec* src, HDXIOVec* dst, uint32_t channelCount, uint32_t frameCount, float scalar) noexcept
{
    if (!src || !dst)
        return;
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        HDXMixSamples(src[channel].samples, src[channel].stride, dst[channel].samples, dst[channel].stride, frameCount, scalar);
}

void HDXIOVecMultiplySamples(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, float gain) noexcept
{
    if (!iovecs)
        return;
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        HDXMultiplySamples(iovecs[channel].samples, iovecs[channel].stride, frameCount, gain);
}

void HDXIOVecZeroSamples(HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount) noexcept
{
    if (!iovecs)
        return;
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        HDXZeroSamples(iovecs[channel].samples, iovecs[channel].stride, frameCount);
}

bool HDXIOVecCheckSilenceBelowThreshold(const HDXIOVec* iovecs, uint32_t channelCount, uint32_t frameCount, float threshold) noexcept
{
    if (!iovecs)
        return true;
    if (HDXIOVecIsSimple(iovecs, channelCount, frameCount)) {
        // The frame-count bits keep a simple set below 65,536 frames, so the
        // whole block fits the 32-bit count of a run for up to 65,536 channels.
        uint64_t total = uint64_t(channelCount) * frameCount;
        if (total <= UINT32_MAX)
            return HDXCheckSilenceBelowThreshold(iovecs[0].samples, 1, static_cast<uint32_t>(total), threshold);
    }
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        if (!HDXCheckSilenceBelowThreshold(iovecs[channel].samples, iovecs[channel].stride, frameCount, threshold))
            return false;
    }
    return true;
}
