// TNQXStatusItemImagePainter: the status colour lent to the template image painter for one drawing.
#include "TNQXStatusItemImagePainter.h"

#include "TNQXStatusColor.h"

using platform::graphics::Color;
using platform::graphics::ColorSpace;

void TNQXStatusItemImagePainter::drawContentWithValue(const std::optional<Value>& value)
{
    const std::optional<QXColor> heldTint = tintColor;
    const double heldAlpha = alpha;
    const Color ink = statusColor("statusItem");
    // An ink that has no sRGB form lends its components as they are.
    const Color opaque = ink.converted(ColorSpace::SRGB).value_or(ink);
    tintColor = QXColor {opaque.red, opaque.green, opaque.blue, 1};
    // Replaces the painter's own alpha instead of multiplying it: an ink at 0.85 draws at 0.85
    // even where `alpha` was 0.5.
    alpha = ink.alpha;
    TNQXTemplateImagePainter::drawContentWithValue(value);
    tintColor = heldTint;
    alpha = heldAlpha;
}
