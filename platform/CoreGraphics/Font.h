// platform::graphics::Font: the system font at a size and weight, as text is laid out with it.
#pragma once

#include <string>

namespace platform::graphics {

// The system font's nine weights, lightest first.
enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// The named weight nearest to a value on the scale of FontWeights.h (regular at 0).
FontWeight fontWeightNearest(double value);

struct Font {
    double size = 13;   // Points.
    FontWeight weight = FontWeight::Regular;
    // Digits all as wide as one another ("SystemMonoDigits"), for numbers that count.
    bool monospacedDigits = false;

    static Font system(double size, FontWeight weight = FontWeight::Regular) { return {size, weight}; }
    static Font boldSystem(double size) { return {size, FontWeight::Bold}; }
    // The font menus set their titles in; a size of 0 or less is the standard one.
    static Font menu(double size = 0) { return {size > 0 ? size : kStandardMenuSize, FontWeight::Regular}; }
    static constexpr double kStandardMenuSize = 14;
    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform::graphics
