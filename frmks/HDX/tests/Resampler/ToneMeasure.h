// ToneMeasure: generated tones and single-bin DFT levels for the resampler's signal tests.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

namespace tone {

// `frames` samples of a sine of `frequency` Hz at `rate`, amplitude `amplitude`.
inline std::vector<float> sine(double frequency, double rate, size_t frames, double amplitude = 0.5)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// The amplitude of the component at `frequency` in `samples` (taken at `rate`).
// Callers pick spans whose length makes every measured frequency a whole number
// of cycles, so a rectangular window leaks nothing between them.
inline double amplitude(std::span<const float> samples, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    const double step = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, -step * double(i));
    return 2.0 * std::abs(sum) / double(samples.size());
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-20));
}

} // namespace tone
