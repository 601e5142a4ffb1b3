// WLBiquad: the second-order section every filter and equaliser band of the graph is made of.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

// b0, b1, b2, a1, a2 of a section whose a0 is 1.
using WLBiquadCoefficients = std::array<double, 5>;

enum class WLBiquadShape : int {
    Peak = 0,
    HighPass = 1,
    LowPass = 2,
    LowShelf = 6,
    HighShelf = 7,
};

// The analogue-prototype designs of the usual cookbook, bilinear with
// pre-warping, so a low or high pass of Q 1/√2 is 3 dB down at its frequency
// and a peak reaches its gain exactly there. Frequencies are kept inside
// (0, Nyquist) and Q above 0 so that no input makes an unstable section; a
// shape the graph does not know passes the signal unchanged.
inline WLBiquadCoefficients WLBiquadDesign(int shape, double frequency, double gainDB, double q, double sampleRate) noexcept
{
    if (!(sampleRate > 0))
        return {1, 0, 0, 0, 0};
    const double nyquist = sampleRate / 2;
    if (!(frequency >= 1))
        frequency = 1;
    if (frequency > nyquist * 0.995)
        frequency = nyquist * 0.995;
    if (!(q > 0.01))
        q = 0.01;
    if (!std::isfinite(gainDB))
        gainDB = 0;
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * q);
    const double a = std::pow(10.0, gainDB / 40);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (static_cast<WLBiquadShape>(shape)) {
    case WLBiquadShape::Peak:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    case WLBiquadShape::LowPass:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case WLBiquadShape::HighPass:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case WLBiquadShape::LowShelf: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * cw + s), b1 = 2 * a * ((a - 1) - (a + 1) * cw), b2 = a * ((a + 1) - (a - 1) * cw - s);
        a0 = (a + 1) + (a - 1) * cw + s, a1 = -2 * ((a - 1) + (a + 1) * cw), a2 = (a + 1) + (a - 1) * cw - s;
        break;
    }
    case WLBiquadShape::HighShelf: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) + (a - 1) * cw + s), b1 = -2 * a * ((a - 1) + (a + 1) * cw), b2 = a * ((a + 1) + (a - 1) * cw - s);
        a0 = (a + 1) - (a - 1) * cw + s, a1 = 2 * ((a - 1) - (a + 1) * cw), a2 = (a + 1) - (a - 1) * cw - s;
        break;
    }
    default:
        return {1, 0, 0, 0, 0};
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// One channel's state, transposed direct form II, in double precision so
// that low frequencies at high rates keep their accuracy.
struct WLBiquadState {
    double z1 = 0;
    double z2 = 0;

    float step(const WLBiquadCoefficients& c, float input) noexcept
    {
        const double x = input;
        const double y = c[0] * x + z1;
        z1 = c[1] * x - c[3] * y + z2;
        z2 = c[2] * x - c[4] * y;
        return static_cast<float>(y);
    }
};
