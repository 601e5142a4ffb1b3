// ResamplerKernels: the inner loops of the filter stages, built for the processor they run on.
#include "ResamplerKernels.h"

#include "ResamplerDot.h"

#include <cmath>

#if defined(__SANITIZE_THREAD__)
#define VLES_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VLES_THREAD_SANITIZED 1
#endif
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLES_THREAD_SANITIZED)
// AVX2 with FMA doubles the lanes of the dot products and fuses their adds.
// Not under ThreadSanitizer: the clones' resolver runs while the dynamic
// loader relocates the program, before the race checker's runtime is set
// up, and its instrumented entry crashes the program before main.
#define VLES_MULTIVERSION __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VLES_MULTIVERSION
#endif

namespace vles {

namespace {

constexpr int32_t kSubPhases = 1024;

template<typename T>
[[gnu::always_inline]] inline int32_t polyphase(const T* bank, size_t taps, int32_t up, int32_t down, const T* window,
    int64_t count, PolyphaseCursor& cursor, T* output) noexcept
{
    const int32_t whole = down / up;
    const int32_t part = down % up;
    int32_t phase = cursor.phase;
    int64_t newest = cursor.newest;
    int32_t produced = 0;
    while (newest < count) {
        output[produced++] = dot(bank + static_cast<size_t>(phase) * taps, window + newest, taps);
        phase += part;
        newest += whole;
        if (phase >= up) {
            phase -= up;
            ++newest;
        }
    }
    cursor.phase = phase;
    cursor.newest = newest;
    return produced;
}

template<typename T>
[[gnu::always_inline]] inline int32_t decimator(const T* filter, size_t taps, int32_t factor, const T* window,
    int64_t count, int64_t& newest, T* output) noexcept
{
    int32_t produced = 0;
    for (; newest < count; newest += factor)
        output[produced++] = dot(filter, window + newest, taps);
    return produced;
}

// `Taps` fixes the length at compile time (the drift stage's 15), so the loops unroll.
template<typename T, size_t Taps = 0>
[[gnu::always_inline]] inline int32_t sinc(const T* values, const T* differences, size_t length, double step,
    const T* window, int64_t count, int64_t& newest, double& position, T* kernel, T* output) noexcept
{
    const size_t taps = Taps ? Taps : length;
    int32_t produced = 0;
    double h = position;
    while (newest < count) {
        const double u = h * kSubPhases;
        const auto subPhase = static_cast<size_t>(u);
        const auto fraction = static_cast<T>(u - double(subPhase));
        const T* value = values + subPhase * taps;
        const T* difference = differences + subPhase * taps;
        for (size_t i = 0; i < taps; ++i)
            kernel[i] = value[i] + fraction * difference[i];
        output[produced++] = dot(kernel, window + newest, taps);
        h += step;
        const double whole = std::floor(h);
        h -= whole;
        newest += static_cast<int64_t>(whole);
    }
    position = h;
    return produced;
}

} // namespace

VLES_MULTIVERSION int32_t runPolyphase(const float* bank, size_t taps, int32_t up, int32_t down, const float* window,
    int64_t count, PolyphaseCursor& cursor, float* output) noexcept
{
    return polyphase(bank, taps, up, down, window, count, cursor, output);
}

VLES_MULTIVERSION int32_t runPolyphase(const double* bank, size_t taps, int32_t up, int32_t down, const double* window,
    int64_t count, PolyphaseCursor& cursor, double* output) noexcept
{
    return polyphase(bank, taps, up, down, window, count, cursor, output);
}

VLES_MULTIVERSION int32_t runDecimator(const float* filter, size_t taps, int32_t factor, const float* window,
    int64_t count, int64_t& newest, float* output) noexcept
{
    return decimator(filter, taps, factor, window, count, newest, output);
}

VLES_MULTIVERSION int32_t runDecimator(const double* filter, size_t taps, int32_t factor, const double* window,
    int64_t count, int64_t& newest, double* output) noexcept
{
    return decimator(filter, taps, factor, window, count, newest, output);
}

VLES_MULTIVERSION int32_t runSinc(const float* values, const float* differences, size_t taps, double step,
    const float* window, int64_t count, int64_t& newest, double& position, float* kernel, float* output) noexcept
{
    if (taps == 15)
        return sinc<float, 15>(values, differences, taps, step, window, count, newest, position, kernel, output);
    return sinc(values, differences, taps, step, window, count, newest, position, kernel, output);
}

VLES_MULTIVERSION int32_t runSinc(const double* values, const double* differences, size_t taps, double step,
    const double* window, int64_t count, int64_t& newest, double& position, double* kernel, double* output) noexcept
{
    return sinc(values, differences, taps, step, window, count, newest, position, kernel, output);
}

} // namespace vles
