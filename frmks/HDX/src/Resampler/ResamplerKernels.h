// ResamplerKernels: the inner loops of the filter stages, built for the processor they run on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vles {

// Each kernel computes every output whose newest input lies before `count` in
// `window` (a stage's history followed by its block), starting from the
// position in `newest` and leaving it one step past the last output. On x86-64
// each has builds for AVX2 with FMA and for AVX-512, in vectors as wide as
// each has, chosen when the program loads. Real-time safe.

struct PolyphaseCursor {
    int64_t newest; // index in the block of the next output's newest input
    int32_t phase;  // φ, 0 ≤ φ < L
};

// Bank of `up` phases of `taps` reversed taps, `rowStride` apart; each output
// steps `down` / `up` inputs. The channels' windows and outputs share one
// cursor, so each phase's taps serve every channel while they are at hand.
int32_t runPolyphase(const float* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,
    const float* const* windows, float* const* outputs, uint32_t channels, int64_t count,
    PolyphaseCursor& cursor) noexcept;
int32_t runPolyphase(const double* bank, size_t taps, size_t rowStride, int32_t up, int32_t down,
    const double* const* windows, double* const* outputs, uint32_t channels, int64_t count,
    PolyphaseCursor& cursor) noexcept;

// One reversed filter; each output steps `factor` inputs.
int32_t runDecimator(const float* filter, size_t taps, int32_t factor, const float* window, int64_t count,
    int64_t& newest, float* output) noexcept;
int32_t runDecimator(const double* filter, size_t taps, int32_t factor, const double* window, int64_t count,
    int64_t& newest, double* output) noexcept;

// The windowed-sinc interpolation at fractional positions: `position` (h) steps
// by `step` per output. Tables hold `taps` values per sub-phase (1024 of them)
// and the differences to the next; `kernel` is a work buffer of `taps` samples.
int32_t runSinc(const float* values, const float* differences, size_t taps, double step, const float* window,
    int64_t count, int64_t& newest, double& position, float* kernel, float* output) noexcept;
int32_t runSinc(const double* values, const double* differences, size_t taps, double step, const double* window,
    int64_t count, int64_t& newest, double& position, double* kernel, double* output) noexcept;

} // namespace vles
