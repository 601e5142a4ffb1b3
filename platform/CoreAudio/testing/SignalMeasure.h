// SignalMeasure: the level of one frequency in recorded samples (a Goertzel bin), for tests that listen to the audio system.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace platform::coreaudio::testing {

// The peak amplitude of the `frequency` component of channel `channel` of
// interleaved `samples`. Exact for a whole number of periods in the window.
inline double amplitudeAt(const std::vector<float>& samples, size_t channels, size_t channel, double frequency, double sampleRate)
{
    const size_t frames = channels ? samples.size() / channels : 0;
    if (frames == 0)
        return 0;
    const double omega = 2 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2 * std::cos(omega);
    double previous = 0, beforePrevious = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const double current = samples[frame * channels + channel] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double real = previous - beforePrevious * std::cos(omega);
    const double imaginary = beforePrevious * std::sin(omega);
    return 2 * std::sqrt(real * real + imaginary * imaginary) / double(frames);
}

inline double decibels(double amplitude)
{
    return 20 * std::log10(amplitude);
}

// The root mean square of channel `channel`.
inline double rms(const std::vector<float>& samples, size_t channels, size_t channel)
{
    const size_t frames = channels ? samples.size() / channels : 0;
    double sum = 0;
    for (size_t frame = 0; frame < frames; ++frame)
        sum += double(samples[frame * channels + channel]) * samples[frame * channels + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0;
}

// The level in dB of `frequency` in mono `samples`, as the `quantile` of its windows' levels (10 ms by default;
// none below `floor`; by default the upper fifth), so that cycles a loaded machine drops between processes, which
// only ever lower a window, do not count; `floor` when there is not one whole window. A window that holds whole
// cycles of every tone played keeps each tone's level apart from the others' and from its own phase; a long one
// is more likely to hold a lost cycle.
inline double upperWindowLevel(const std::vector<float>& samples, double frequency, double sampleRate, double floor = -100,
    double quantile = 0.8, double windowSeconds = 0.01)
{
    const size_t window = size_t(sampleRate * windowSeconds);
    if (window == 0 || samples.size() < window)
        return floor;
    std::vector<double> levels;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        const std::vector<float> part(samples.begin() + long(start), samples.begin() + long(start + window));
        const double amplitude = amplitudeAt(part, 1, 0, frequency, sampleRate);
        levels.push_back(amplitude > 0 ? std::max(decibels(amplitude), floor) : floor);
    }
    const size_t upper = std::min(levels.size() - 1, size_t(double(levels.size()) * quantile));
    std::nth_element(levels.begin(), levels.begin() + long(upper), levels.end());
    return levels[upper];
}

} // namespace platform::coreaudio::testing
