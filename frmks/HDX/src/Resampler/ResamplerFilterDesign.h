// ResamplerFilterDesign: Kaiser sizing, windowed-sinc prototypes, windows and polyphase splits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Frequencies here are fractions of the Nyquist frequency of the rate at which a
// filter runs (1.0 = Nyquist). Everything in this file runs when a resampler is
// built, never on an audio thread: it allocates.
namespace vles {

enum WindowKind : int32_t {
    WindowHamming = 0,
    WindowBlackman = 1,
    WindowKaiser = 2,
};

// The Kaiser estimate of the length of a low-pass with passband edge `fp`, stopband
// edge `fs` and the two ripples. Returns an even length (callers make it odd by
// setting the lowest bit), or -1 when the edges coincide or the length is absurd.
// β and the cutoff (fp + fs) / 2 go to the out-parameters when given.
int32_t kaiser_estimate(double fp, double fs, double dp, double ds, double* beta, double* cutoff);

// A linear-phase windowed-sinc low-pass of `n` taps and cutoff `c`, sampled at
// spacing 1/`spacing` (1 gives unit DC gain, 1024 the kernel oversampled 1024
// times with unit peak), windowed and scaled by `gain`. Only phase kind 0 exists;
// any other yields an empty vector. `delay` receives n / 2.
std::vector<double> create_lp_filter(int32_t n, int32_t window, int32_t phase, int32_t* delay, double gain,
    double c, double spacing, double beta);

void apply_kaiser_window_with_gain(std::span<double> filter, double beta, double gain);
void apply_blackman_window_with_gain(std::span<double> filter, double gain);
void apply_hamming_window_with_gain(std::span<double> filter, double gain);

// Splits `prototype` into `phases` sub-filters of `phaseLength` taps each:
// phase j takes prototype taps j, j + phases, j + 2·phases, …, written from the
// last slot backwards when `step` is -1. `leadingZeros` prefixes the prototype
// with that many zeros, so the first outputs of the bank are zero.
template<typename T>
std::vector<T> make_polyphase_filter(std::span<const double> prototype, int32_t phaseLength, int32_t phases,
    int32_t step, int32_t leadingZeros);

// The modified Bessel function I0 by its power series, to 1e-11 of the sum.
double besselI0(double x);

// One of the long quality-0 prototypes, rounded to float with unit gain, when
// `taps` and `cutoff` (within a relative 1e-7) name one; else null. Each table
// is made once per process, on first use, and lives until exit.
const std::vector<float>* precomputed_filter(int32_t taps, double cutoff);

} // namespace vles
