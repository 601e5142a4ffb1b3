// ResamplerKernels: the inner loops of the filter stages, built for the processor they run on.
#include "ResamplerKernels.h"

#include "HDXVectorDispatch.h"
#include "ResamplerDot.h"

#include <algorithm>
#include <cmath>

namespace vles {

namespace {

// Runs the inner loops of the three filter stages: polyphase by a ratio, whole-number decimation
// and a sinc kernel interpolated for each output. The loops are templates on the vector width, and
// one macro wraps them into a set of functions for each processor target; the run functions at the
// end forward to the set that suits the processor. A call writes the outputs whose newest input
// lies below count and leaves the read position where the next output falls. That position can lie
// past count, and it is not moved back by count here.
constexpr int32_t kSubPhases = 1024;

// Output k's read position, in 1/L input steps, is start + kM: its newest
// input is the position div L and its phase the position mod L. Outputs k and
// k + L use the same phase with newest inputs M apart, so the block is worked
// phase by phase: each sub-filter is fetched once and meets all its windows,
// in every channel, while it is in registers and cache. Only the order of
// work changes; every output is the same dot product it always was.
template<size_t Bytes, typename T>
[[gnu::always_inline]] inline int32_t polyphase(const T* bank, size_t taps, size_t rowStride, int32_t up,
    int32_t down, const T* const* windows, T* const* outputs, uint32_t channels, int64_t count,
    PolyphaseCursor& cursor) noexcept
{
    if (cursor.newest >= count)
        return 0;
    const int64_t start = cursor.newest * up + cursor.phase;
    // Counts the positions start, start + M, … below count · L, rounding up. With L = 2, M = 3,
    // count 4 and a cursor at zero, (8 + 2) / 3 gives 3 outputs, at positions 0, 3 and 6, so their
    // newest inputs are 0, 1 and 3.
    const int64_t produced = (count * up - start + down - 1) / down;
    // A block with fewer than L outputs never comes back to a phase, so only as many phases as
    // outputs are visited; rounds is then 0 and each phase gets one output.
    const int64_t period = std::min<int64_t>(up, produced);
    // Outputs k, k + L, … below `produced`: one more for the first produced mod L.
    const int64_t rounds = produced / up;
    const int64_t longer = produced % up;
    const int32_t whole = down / up;
    const int32_t part = down % up;
    int64_t newest = cursor.newest;
    int32_t phase = cursor.phase;
    for (int64_t k = 0; k < period; ++k) {
        // In the example above, rounds and longer are both 1: phase 0 makes outputs 0 and 2, phase
        // 1 makes output 1 alone.
        const auto outputsOfPhase = static_cast<size_t>(rounds + (k < longer ? 1 : 0));
        const T* filter = bank + static_cast<size_t>(phase) * rowStride;
        uint32_t channel = 0;
        // Channels go in pairs so that two share each load of the filter; an odd last one runs
        // alone below.
        for (; channel + 2 <= channels; channel += 2) {
            const T* pair[] = {windows[channel] + newest, windows[channel + 1] + newest};
            T* const pairOutputs[] = {outputs[channel] + k, outputs[channel + 1] + k};
            dotSeries<Bytes, 2>(filter, taps, pair, down, pairOutputs, up, outputsOfPhase);
        }
        if (channel < channels)
            dotSeries<Bytes>(
                filter, windows[channel] + newest, down, taps, outputs[channel] + k, up, outputsOfPhase);
        // Moves one output on without a division: whole and part are the quotient and remainder of
        // M / L, and as phase and part are both below L, one subtraction is enough to wrap.
        phase += part;
        newest += whole;
        if (phase >= up) {
            phase -= up;
            ++newest;
        }
    }
    // The loop's own newest and phase stop after one period, not after the last output, so the
    // cursor is worked out again from start. The example leaves 0 + 3 · 3 = 9, which is input 4,
    // phase 1.
    const int64_t next = start + produced * down;
    cursor.newest = next / up;
    cursor.phase = static_cast<int32_t>(next % up);
    return static_cast<int32_t>(produced);
}

template<size_t Bytes, typename T>
[[gnu::always_inline]] inline int32_t decimator(const T* filter, size_t taps, int32_t factor, const T* window,
    int64_t count, int64_t& newest, T* output) noexcept
{
    if (newest >= count)
        return 0;
    // With count 10, newest 1 and factor 4 this gives 3 outputs, at inputs 1, 5 and 9. newest then
    // becomes 13, which keeps the spacing across the block's end.
    const int64_t produced = (count - newest + factor - 1) / factor;
    dotSeries<Bytes>(
        filter, window + newest, ptrdiff_t(factor), taps, output, 1, static_cast<size_t>(produced));
    newest += produced * factor;
    return static_cast<int32_t>(produced);
}

// `Taps` fixes the length at compile time (the drift stage's 15), so the loops unroll.
template<size_t Bytes, typename T, size_t Taps = 0>
[[gnu::always_inline]] inline int32_t sinc(const T* values, const T* differences, size_t length, double step,
    const T* window, int64_t count, int64_t& newest, double& position, T* kernel, T* output) noexcept
{
    const size_t taps = Taps ? Taps : length;
    int32_t produced = 0;
    double h = position;
    // step must be above zero, or newest would never reach count. The number of outputs isn't
    // limited here: ten inputs at step 0.5 from position 0 make 20, and output needs room for them
    // all.
    while (newest < count) {
        // position must lie in [0, 1), which keeps the row index within 0 to 1023. At h = 0.3, u
        // is 307.2, so row 307 is used with 0.2 of its differences added.
        const double u = h * kSubPhases;
        const auto subPhase = static_cast<size_t>(u);
        const auto fraction = static_cast<T>(u - double(subPhase));
        const T* value = values + subPhase * taps;
        const T* difference = differences + subPhase * taps;
        for (size_t i = 0; i < taps; ++i)
            kernel[i] = value[i] + fraction * difference[i];
        output[produced++] = dot<Bytes>(kernel, window + newest, taps);
        h += step;
        // The whole part moves the window and the fraction stays in h: 0.9 + 1.25 = 2.15 moves on
        // 2 inputs and leaves 0.15. h thus stays small however long the stream, and keeps its
        // precision.
        const double whole = std::floor(h);
        h -= whole;
        newest += static_cast<int64_t>(whole);
    }
    position = h;
    return produced;
}

} // namespace

// One build of every kernel: vectors of `bytes`, code for the processors `target` names.
#define VLES_KERNEL_BUILD(target, bytes)                                                                     \
    target int32_t polyphase(const float* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,     \
        const float* const* windows, float* const* outputs, uint32_t channels, int64_t count,                \
        PolyphaseCursor& cursor) noexcept                                                                    \
    {                                                                                                        \
        return vles::polyphase<bytes>(                                                                       \
            bank, taps, rowStride, up, down, windows, outputs, channels, count, cursor);                     \
    }                                                                                                        \
    target int32_t polyphase(const double* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,    \
        const double* const* windows, double* const* outputs, uint32_t channels, int64_t count,              \
        PolyphaseCursor& cursor) noexcept                                                                    \
    {                                                                                                        \
        return vles::polyphase<bytes>(                                                                       \
            bank, taps, rowStride, up, down, windows, outputs, channels, count, cursor);                     \
    }                                                                                                        \
    target int32_t decimator(const float* filter, size_t taps, int32_t factor, const float* window,          \
        int64_t count, int64_t& newest, float* output) noexcept                                              \
    {                                                                                                        \
        return vles::decimator<bytes>(filter, taps, factor, window, count, newest, output);                  \
    }                                                                                                        \
    target int32_t decimator(const double* filter, size_t taps, int32_t factor, const double* window,        \
        int64_t count, int64_t& newest, double* output) noexcept                                             \
    {                                                                                                        \
        return vles::decimator<bytes>(filter, taps, factor, window, count, newest, output);                  \
    }                                                                                                        \
    target int32_t sinc(const float* values, const float* differences, size_t taps, double step,             \
        const float* window, int64_t count, int64_t& newest, double& position, float* kernel,                \
        float* output) noexcept                                                                              \
    {                                                                                                        \
        if (taps == 15)                                                                                      \
            return vles::sinc<bytes, float, 15>(                                                             \
                values, differences, taps, step, window, count, newest, position, kernel, output);           \
        return vles::sinc<bytes>(                                                                            \
            values, differences, taps, step, window, count, newest, position, kernel, output);               \
    }                                                                                                        \
    target int32_t sinc(const double* values, const double* differences, size_t taps, double step,           \
        const double* window, int64_t count, int64_t& newest, double& position, double* kernel,              \
        double* output) noexcept                                                                             \
    {                                                                                                        \
        return vles::sinc<bytes>(                                                                            \
            values, differences, taps, step, window, count, newest, position, kernel, output);               \
    }

// The builds are overloads told apart by their targets; the plain functions
// below see them all, so calls through them go where the processor allows.
// (Not in the unnamed namespace: a compiler that sees only the plain
// functions call them would take the other builds for unused.)
namespace build {
#if HDX_VECTOR_BUILDS
// The same loops are instantiated for each width. They are forced inline so that their vector code
// is compiled for the target of the function around them.
VLES_KERNEL_BUILD(HDX_BUILD_AVX512, 64)
VLES_KERNEL_BUILD(HDX_BUILD_AVX2, 32)
VLES_KERNEL_BUILD(HDX_BUILD_BASELINE, 16)
#else
VLES_KERNEL_BUILD(, 16)
#endif
} // namespace build

// Windows start as late as input count - 1 and read taps samples forward, so each channel's buffer
// must hold count + taps - 1 samples. One cursor moves for all channels, which therefore stay in
// step.
int32_t runPolyphase(const float* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,
    const float* const* windows, float* const* outputs, uint32_t channels, int64_t count,
    PolyphaseCursor& cursor) noexcept
{
    return build::polyphase(bank, taps, rowStride, up, down, windows, outputs, channels, count, cursor);
}

int32_t runPolyphase(const double* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,
    const double* const* windows, double* const* outputs, uint32_t channels, int64_t count,
    PolyphaseCursor& cursor) noexcept
{
    return build::polyphase(bank, taps, rowStride, up, down, windows, outputs, channels, count, cursor);
}

// Handles one channel per call and moves newest on, so several channels need a newest each: with a
// shared one, the second call over the same block would return 0.
int32_t runDecimator(const float* filter, size_t taps, int32_t factor, const float* window, int64_t count,
    int64_t& newest, float* output) noexcept
{
    return build::decimator(filter, taps, factor, window, count, newest, output);
}

int32_t runDecimator(const double* filter, size_t taps, int32_t factor, const double* window, int64_t count,
    int64_t& newest, double* output) noexcept
{
    return build::decimator(filter, taps, factor, window, count, newest, output);
}

// Float with 15 taps takes the loop whose length is fixed at compile time; other lengths run the
// general one. kernel is scratch for at least taps values, overwritten for each output.
int32_t runSinc(const float* values, const float* differences, size_t taps, double step, const float* window,
    int64_t count, int64_t& newest, double& position, float* kernel, float* output) noexcept
{
    return build::sinc(values, differences, taps, step, window, count, newest, position, kernel, output);
}

// Double takes the general loop for every length, 15 included. newest and position together make
// up the read position, so both must be carried into the next call.
int32_t runSinc(const double* values, const double* differences, size_t taps, double step,
    const double* window, int64_t count, int64_t& newest, double& position, double* kernel,
    double* output) noexcept
{
    return build::sinc(values, differences, taps, step, window, count, newest, position, kernel, output);
}

} // namespace vles
