// platform::graphics::Color: conversions through linear light, HSB, highlight and luminance.
#include "platform/CoreGraphics/Color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::graphics {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Linear sRGB to linear Display P3 and back (both D65), from the primaries' XYZ matrices.
constexpr Matrix kSRGBToP3 {{{0.8224621, 0.1775380, 0.0000000}, {0.0331941, 0.9668058, 0.0000000}, {0.0170827, 0.0723974, 0.9105199}}};
// Each row sums to 1 within rounding, so white stays white in both directions. The negative
// entries push saturated P3 colours out of the 0 to 1 range: pure P3 red becomes linear sRGB of
// about (1.225, -0.042, -0.020).
constexpr Matrix kP3ToSRGB {{{1.2249401, -0.2249404, 0.0000000}, {-0.0420569, 1.0420571, 0.0000000}, {-0.0196376, -0.0786361, 1.0982735}}};
// The luminance rows of the primaries' XYZ matrices.
constexpr Vector kSRGBLuminance {0.2126390, 0.7151687, 0.0721923};
constexpr Vector kP3Luminance {0.2289746, 0.6917385, 0.0792869};

// The sRGB transfer curve, mirrored below zero so extended components keep their sign.
double toLinear(double encoded)
{
    // The curve runs on the magnitude because std::pow of a negative base with a fractional
    // exponent is NaN; copysign then puts the sign back.
    const double magnitude = std::abs(encoded);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

double toEncoded(double linear)
{
    const double magnitude = std::abs(linear);
    const double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

Vector linearOf(const Color& color)
{
    return {toLinear(color.red), toLinear(color.green), toLinear(color.blue)};
}

Vector times(const Matrix& matrix, const Vector& vector)
{
    Vector result {};
    for (size_t row = 0; row < 3; ++row)
        result[row] = matrix[row][0] * vector[0] + matrix[row][1] * vector[1] + matrix[row][2] * vector[2];
    return result;
}

double dot(const Vector& a, const Vector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Color encoded(const Vector& linear, double alpha, ColorSpace space)
{
    return {toEncoded(linear[0]), toEncoded(linear[1]), toEncoded(linear[2]), alpha, space};
}

} // namespace

Color Color::fromHSB(double hue, double saturation, double brightness, double alpha, ColorSpace space)
{
    // fmod keeps the sign of its argument, so a hue of -0.25 comes out as -0.25 and needs the
    // added turn to become 0.75.
    double wrapped = std::fmod(hue, 1.0);
    if (wrapped < 0)
        wrapped += 1;
    // An infinite or NaN hue leaves NaN here, and converting that to int below would be undefined;
    // it is taken as red instead.
    if (!std::isfinite(wrapped))
        wrapped = 0;
    const double sector = wrapped * 6;
    // A tiny negative hue can round up to exactly 1 when the turn is added, giving sector 6. The
    // cap keeps the index inside the table, and the fraction of 1 that follows still yields red.
    const int index = std::min(5, int(sector));
    const double fraction = sector - index;
    const double v = brightness;
    // p is the floor of all three components, q falls from v to p across a sector and t rises from
    // p to v. Hue 0.25 at full saturation and brightness is sector 1.5, so q is 0.5 and the colour
    // is (0.5, 1, 0).
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * fraction);
    const double t = v * (1 - saturation * (1 - fraction));
    const std::array<Vector, 6> sectors {{{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}}};
    const Vector& rgb = sectors[size_t(index)];
    // A grey space has no hue: an HSB colour is made in RGB then.
    const ColorSpace made = space == ColorSpace::Grey || space == ColorSpace::Pattern ? ColorSpace::DeviceRGB : space;
    return {rgb[0], rgb[1], rgb[2], alpha, made};
}

std::optional<Color> Color::converted(ColorSpace target) const
{
    // Comes before the pattern test so that a pattern asked for as a pattern returns itself, and
    // equal spaces skip the rounding of a round trip.
    if (space == target)
        return *this;
    if (space == ColorSpace::Pattern || target == ColorSpace::Pattern)
        return std::nullopt;
    // Linear sRGB is the meeting point; device RGB and grey share its primaries here.
    const Vector linearSRGB = space == ColorSpace::DisplayP3 ? times(kP3ToSRGB, linearOf(*this)) : linearOf(*this);
    switch (target) {
    case ColorSpace::SRGB:
    case ColorSpace::DeviceRGB:
        return encoded(linearSRGB, alpha, target);
    case ColorSpace::DisplayP3:
        return encoded(times(kSRGBToP3, linearSRGB), alpha, target);
    case ColorSpace::Grey: {
        // The weights apply to linear light, and the sum is encoded again: pure sRGB red has
        // luminance 0.213 and becomes a white level of about 0.50.
        const double white = toEncoded(dot(kSRGBLuminance, linearSRGB));
        return Color::grey(white, alpha);
    }
    case ColorSpace::Pattern:
        break;
    }
    return std::nullopt;
}

std::optional<HSBComponents> Color::hsb() const
{
    if (!isRGB())
        return std::nullopt;
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    const double range = maximum - minimum;
    // Black would divide zero by zero, so its saturation is set to 0.
    HSBComponents result {0, maximum == 0 ? 0 : range / maximum, maximum, alpha};
    if (range > 0) {
        double hue;
        // The largest component picks the third of the colour wheel. For (0.2, 0.4, 0.6) blue
        // leads, giving 4 - 0.5 = 3.5 sixths, a hue of about 0.583.
        if (maximum == red)
            hue = (green - blue) / range;
        else if (maximum == green)
            hue = 2 + (blue - red) / range;
        else
            hue = 4 + (red - green) / range;
        hue /= 6;
        // Negative only when red leads and blue exceeds green.
        result.hue = hue < 0 ? hue + 1 : hue;
    }
    return result;
}

std::optional<Color> Color::highlight(double level) const
{
    if (space == ColorSpace::Pattern)
        return std::nullopt;
    // Any non-finite level, positive infinity included, means no mix.
    const double mix = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    auto toward = [mix](double component) { return component + (1 - component) * mix; };
    return Color {toward(red), toward(green), toward(blue), alpha, space};
}

std::optional<double> Color::luminance() const
{
    if (space == ColorSpace::Pattern)
        return std::nullopt;
    return dot(space == ColorSpace::DisplayP3 ? kP3Luminance : kSRGBLuminance, linearOf(*this));
}

} // namespace platform::graphics
