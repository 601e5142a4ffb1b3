// platform::graphics::Font: the system font at a size and weight, as text is laid out with it.
#pragma once

#include <string>

namespace platform::graphics {

enum class FontWeight { Regular, Medium, Semibold, Bold };

struct Font {
    double size = 13;   // Points.
    FontWeight weight = FontWeight::Regular;

    static Font system(double size, FontWeight weight = FontWeight::Regular) { return {size, weight}; }
    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform::graphics
