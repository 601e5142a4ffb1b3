// ResamplerDot: the dot products and strided copies the resampler stages run on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vles {

// Adds one vector's width of the filter from tap `at`, times each window's
// samples there, into that window's sum. Real-time safe.
template<size_t Outputs, typename Vector, typename T>
[[gnu::always_inline]] inline void accumulate(Vector* sums, const T* filter, const T* window, ptrdiff_t step,
    size_t at) noexcept
{
    Vector coefficients;
    std::memcpy(&coefficients, filter + at, sizeof(Vector));
#pragma GCC unroll 4
    for (size_t n = 0; n < Outputs; ++n) {
        Vector samples;
        std::memcpy(&samples, window + static_cast<ptrdiff_t>(n) * step + static_cast<ptrdiff_t>(at), sizeof(Vector));
        sums[n] += coefficients * samples;
    }
}

// The dot products of one filter with several windows at once: `Outputs`
// windows `step` samples apart, each result written `outputStep` apart. One
// load of the filter serves every window, so the loads per multiply fall from
// two towards one. Each result's arithmetic is the same whatever `Outputs` is
// (two sums in lanes of 32 bytes, a half-width pass, the last taps as one
// masked half vector, a fixed tree of lane adds), so how outputs are grouped
// never changes a bit of them. Real-time safe.
template<size_t Outputs, typename T>
[[gnu::always_inline]] inline void dotMany(const T* filter, const T* window, ptrdiff_t step, size_t taps, T* output,
    ptrdiff_t outputStep) noexcept
{
    constexpr size_t kLanes = 32 / sizeof(T);
    typedef T Vector __attribute__((vector_size(32)));
    typedef T Half __attribute__((vector_size(16)));
    // Two sums per window, over alternate lanes' worth of taps: a multiply-add
    // waits for the one before it on the same sum, and four windows alone
    // would leave half the processor's adders idle.
    Vector sums[Outputs] = {}, oddSums[Outputs] = {};
    size_t i = 0;
#pragma GCC unroll 2
    for (; i + 2 * kLanes <= taps; i += 2 * kLanes) {
        Vector coefficients, oddCoefficients;
        std::memcpy(&coefficients, filter + i, sizeof(Vector));
        std::memcpy(&oddCoefficients, filter + i + kLanes, sizeof(Vector));
#pragma GCC unroll 4
        for (size_t n = 0; n < Outputs; ++n) {
            const T* samples = window + static_cast<ptrdiff_t>(n) * step + static_cast<ptrdiff_t>(i);
            Vector even, odd;
            std::memcpy(&even, samples, sizeof(Vector));
            std::memcpy(&odd, samples + kLanes, sizeof(Vector));
            sums[n] += coefficients * even;
            oddSums[n] += oddCoefficients * odd;
        }
    }
    if (i + kLanes <= taps) {
        accumulate<Outputs>(sums, filter, window, step, i);
        i += kLanes;
    }
#pragma GCC unroll 4
    for (size_t n = 0; n < Outputs; ++n)
        sums[n] += oddSums[n];
    Half halves[Outputs];
#pragma GCC unroll 4
    for (size_t n = 0; n < Outputs; ++n) {
        Half low, high;
        std::memcpy(&low, &sums[n], sizeof(Half));
        std::memcpy(&high, reinterpret_cast<const char*>(&sums[n]) + sizeof(Half), sizeof(Half));
        halves[n] = low + high;
    }
    if (i + kLanes / 2 <= taps) {
        accumulate<Outputs>(halves, filter, window, step, i);
        i += kLanes / 2;
    }
    // The last taps (fewer than a half vector) as one more half vector: the
    // half that ends on the last tap, its window's lanes already counted
    // cleared to zero (the window's, not the filter's: a cleared sample makes
    // a zero product whatever the filter holds).
    const size_t rest = taps - i;
    if (rest > 0 && taps >= kLanes / 2) {
        typedef std::conditional_t<sizeof(T) == 4, int32_t, int64_t> Bits;
        typedef Bits BitsHalf __attribute__((vector_size(16)));
        // Row r keeps the last r lanes.
        static constexpr auto kKeepLast = [] {
            std::array<std::array<Bits, kLanes / 2>, kLanes / 2> rows {};
            for (size_t r = 0; r < kLanes / 2; ++r)
                for (size_t lane = 0; lane < kLanes / 2; ++lane)
                    rows[r][lane] = lane < kLanes / 2 - r ? Bits(0) : ~Bits(0);
            return rows;
        }();
        BitsHalf keep;
        std::memcpy(&keep, kKeepLast[rest].data(), sizeof(keep));
        const size_t from = taps - kLanes / 2;
        Half coefficients;
        std::memcpy(&coefficients, filter + from, sizeof(Half));
#pragma GCC unroll 4
        for (size_t n = 0; n < Outputs; ++n) {
            BitsHalf samples;
            std::memcpy(&samples, window + static_cast<ptrdiff_t>(n) * step + static_cast<ptrdiff_t>(from), sizeof(Half));
            halves[n] += coefficients * reinterpret_cast<Half>(samples & keep);
        }
        i = taps;
    }
    // The lanes add as a tree, so that little of each result waits on the one before.
#pragma GCC unroll 4
    for (size_t n = 0; n < Outputs; ++n) {
        static_assert(kLanes / 2 == 4 || kLanes / 2 == 2);
        T sum;
        if constexpr (kLanes / 2 == 4)
            sum = (halves[n][0] + halves[n][1]) + (halves[n][2] + halves[n][3]);
        else
            sum = halves[n][0] + halves[n][1];
        const T* samples = window + static_cast<ptrdiff_t>(n) * step;
        for (size_t tail = i; tail < taps; ++tail)
            sum += filter[tail] * samples[tail];
        output[static_cast<ptrdiff_t>(n) * outputStep] = sum;
    }
}

// `count` dot products of one filter with windows `step` apart, results
// `outputStep` apart, four at a time. Real-time safe.
template<typename T>
[[gnu::always_inline]] inline void dotSeries(const T* filter, const T* window, ptrdiff_t step, size_t taps, T* output,
    ptrdiff_t outputStep, size_t count) noexcept
{
    size_t done = 0;
    for (; done + 4 <= count; done += 4)
        dotMany<4>(filter, window + static_cast<ptrdiff_t>(done) * step, step, taps,
            output + static_cast<ptrdiff_t>(done) * outputStep, outputStep);
    const T* rest = window + static_cast<ptrdiff_t>(done) * step;
    T* restOutput = output + static_cast<ptrdiff_t>(done) * outputStep;
    switch (count - done) {
    case 3:
        dotMany<3>(filter, rest, step, taps, restOutput, outputStep);
        break;
    case 2:
        dotMany<2>(filter, rest, step, taps, restOutput, outputStep);
        break;
    case 1:
        dotMany<1>(filter, rest, step, taps, restOutput, outputStep);
        break;
    default:
        break;
    }
}

// One dot product. Real-time safe.
template<typename T>
[[gnu::always_inline]] inline T dot(const T* a, const T* b, size_t n) noexcept
{
    T result;
    dotMany<1>(a, b, 0, n, &result, 0);
    return result;
}

// Copies `count` samples `stride` apart into a contiguous run. Real-time safe.
template<typename T>
inline void gather(T* destination, const T* source, ptrdiff_t stride, size_t count) noexcept
{
    if (stride == 1) {
        std::memcpy(destination, source, count * sizeof(T));
        return;
    }
    size_t i = 0;
    if constexpr (std::is_same_v<T, float>) {
        // One channel of interleaved stereo, four samples from each eight;
        // the last eight loaded end on the run's last sample, never past it.
        if (stride == 2) {
            typedef float Pair __attribute__((vector_size(32)));
            typedef float Four __attribute__((vector_size(16)));
            for (; 2 * i + 8 <= 2 * count - 1; i += 4) {
                Pair both;
                std::memcpy(&both, source + 2 * i, sizeof(both));
                const Four one = __builtin_shufflevector(both, both, 0, 2, 4, 6);
                std::memcpy(destination + i, &one, sizeof(one));
            }
        }
    }
    for (; i < count; ++i)
        destination[i] = source[static_cast<ptrdiff_t>(i) * stride];
}

// Copies a contiguous run out to samples `stride` apart. Real-time safe.
template<typename T>
inline void scatter(T* destination, ptrdiff_t stride, const T* source, size_t count) noexcept
{
    if (stride == 1) {
        std::memcpy(destination, source, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        destination[static_cast<ptrdiff_t>(i) * stride] = source[i];
}

} // namespace vles
