// platform::graphics::Color: a colour in a colour space (sRGB, Display P3, device RGB, grey, or a pattern), with the maths the shell and the markup share.
#pragma once

// A value, any thread. `red`, `green` and `blue` are the components in the
// colour's own space (a grey colour carries its white level in all three); a
// pattern has none that mean anything and converts to no other space, so
// every answer that needs components is optional. sRGB, Display P3 and
// device RGB (here the same numbers as sRGB) share the sRGB transfer curve;
// conversion goes through linear light with the standard D65 matrices and
// keeps components outside 0 to 1 (extended range) rather than clipping them.
// Drawing converts to sRGB; a pattern draws as its stored components.
//
//     auto p3 = Color::sRGB(1, 0.5, 0).converted(ColorSpace::DisplayP3);
//     auto hsb = Color::deviceRGB(0.2, 0.4, 0.6).hsb();
//     auto lighter = accent.highlight(0.15);

#include <optional>

namespace platform::graphics {

enum class ColorSpace { SRGB, DisplayP3, DeviceRGB, Grey, Pattern };

// Hue, saturation and brightness, each 0 to 1 (hue 0 and 1 both red), with alpha.
struct HSBComponents {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;
    friend bool operator==(const HSBComponents&, const HSBComponents&) = default;
};

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    ColorSpace space = ColorSpace::SRGB;

    static constexpr Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static constexpr Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color sRGB(double r, double g, double b, double a = 1) { return {r, g, b, a, ColorSpace::SRGB}; }
    static constexpr Color displayP3(double r, double g, double b, double a = 1) { return {r, g, b, a, ColorSpace::DisplayP3}; }
    static constexpr Color deviceRGB(double r, double g, double b, double a = 1) { return {r, g, b, a, ColorSpace::DeviceRGB}; }
    static constexpr Color grey(double white, double a = 1) { return {white, white, white, a, ColorSpace::Grey}; }
    // A colour drawn from an image: it has no components to convert.
    static constexpr Color pattern() { return {0, 0, 0, 1, ColorSpace::Pattern}; }
    // Hue wraps (1.25 is 0.25); saturation and brightness are taken as they are.
    static Color fromHSB(double hue, double saturation, double brightness, double alpha = 1, ColorSpace space = ColorSpace::DeviceRGB);

    constexpr Color withAlpha(double newAlpha) const { return {red, green, blue, newAlpha, space}; }
    bool isRGB() const { return space == ColorSpace::SRGB || space == ColorSpace::DisplayP3 || space == ColorSpace::DeviceRGB; }

    // The same colour in `target`; none from or to a pattern (a pattern to a pattern is itself).
    std::optional<Color> converted(ColorSpace target) const;
    // Of an RGB colour only, in its own space; none for grey and pattern colours, as the platform refuses them.
    std::optional<HSBComponents> hsb() const;
    // A mix toward white by `level` (clamped to 0…1) in the colour's own space, alpha kept; none for a pattern.
    std::optional<Color> highlight(double level) const;
    // Relative luminance (the Y of CIE XYZ) of the linear components; none for a pattern.
    std::optional<double> luminance() const;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform::graphics
