// ResamplerDot: the dot products and strided copies the resampler stages run on.
#pragma once

#include <cstddef>
#include <cstring>

namespace vles {

// Eight lanes in four accumulators: the compiler maps the vector type onto
// whatever SIMD width the target has, and the separate sums keep the adds from
// waiting on each other. Real-time safe.
template<typename T>
[[gnu::always_inline]] inline T dot(const T* a, const T* b, size_t n) noexcept
{
    constexpr size_t kLanes = 32 / sizeof(T);
    typedef T Vector __attribute__((vector_size(32)));
    Vector s0 = {}, s1 = {};
    size_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        Vector a0, a1, b0, b1;
        std::memcpy(&a0, a + i, sizeof(Vector));
        std::memcpy(&b0, b + i, sizeof(Vector));
        std::memcpy(&a1, a + i + kLanes, sizeof(Vector));
        std::memcpy(&b1, b + i + kLanes, sizeof(Vector));
        s0 += a0 * b0;
        s1 += a1 * b1;
    }
    s0 += s1;
    T sum = 0;
    for (size_t lane = 0; lane < kLanes; ++lane)
        sum += s0[lane];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// Copies `count` samples `stride` apart into a contiguous run. Real-time safe.
template<typename T>
inline void gather(T* destination, const T* source, ptrdiff_t stride, size_t count) noexcept
{
    if (stride == 1) {
        std::memcpy(destination, source, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; ++i)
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
