// Generated tones and level measurements for tests of the processing nodes.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "WLBiquad.h"
#include "WLNode.h"

namespace wireloom_testing {

inline constexpr double kRate = 48000;

// The node's gain in dB for a steady tone, measured after the filters settled.
inline double measuredGainDB(WLNode& node, double frequency, double amplitude = 0.25, double seconds = 0.6)
{
    node.prepare(kRate);
    const size_t frames = static_cast<size_t>(kRate * seconds);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = right[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate));
    std::vector<float> input = left;
    for (size_t start = 0; start < frames; start += 512) {
        float* channels[2] = {left.data() + start, right.data() + start};
        node.process(channels, 2, static_cast<uint32_t>(std::min<size_t>(512, frames - start)));
    }
    // The last third, whole periods or near enough.
    double in = 0, out = 0;
    for (size_t i = frames * 2 / 3; i < frames; ++i)
        in += double(input[i]) * input[i], out += double(right[i]) * right[i];
    return 10 * std::log10(out / in);
}

// |H| in dB of a section at a frequency, from its coefficients alone.
inline double responseDB(const WLBiquadCoefficients& c, double frequency, double rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double numerator = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + 2 * (c[0] * c[1] + c[1] * c[2]) * std::cos(w) + 2 * c[0] * c[2] * std::cos(2 * w);
    const double denominator = 1 + c[3] * c[3] + c[4] * c[4] + 2 * (c[3] + c[3] * c[4]) * std::cos(w) + 2 * c[4] * std::cos(2 * w);
    return 10 * std::log10(numerator / denominator);
}

} // namespace wireloom_testing
