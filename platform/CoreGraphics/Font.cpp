// platform::graphics::Font: the named weights placed on the numeric scale.
#include "platform/CoreGraphics/Font.h"

#include <cmath>

#include "platform/CoreGraphics/FontWeights.h"

namespace platform::graphics {

FontWeight fontWeightNearest(double value)
{
    // kNamedFontWeights runs lightest first, as the enumeration does.
    size_t nearest = 3;
    if (!std::isfinite(value))
        return FontWeight::Regular;
    for (size_t i = 0; i < kNamedFontWeights.size(); ++i) {
        if (std::abs(kNamedFontWeights[i].value - value) < std::abs(kNamedFontWeights[nearest].value - value))
            nearest = i;
    }
    return static_cast<FontWeight>(nearest);
}

} // namespace platform::graphics
