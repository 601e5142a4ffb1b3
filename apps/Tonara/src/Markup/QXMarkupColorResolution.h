// QXMarkupColorResolution: a platform colour read as it looks under a named appearance, as a Display P3 hex and opacity.
#pragma once

// The palette is made of values read here: a colour provider runs with the
// appearance current for drawing on the calling thread, so a dynamic colour
// takes that look's value, and the result is packed as markup writes hexes.
// Any thread; the appearance is the calling thread's own only while the
// provider and the conversion run.
//
//     auto read = resolveColourUnderAppearance([] { return ColorCatalog::colorNamed("label"); }, kAppearanceNameDarkAqua);
//     if (!read.missing) ... read.hex, read.alpha ...

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/AppKit/DynamicColor.h"
#include "platform/CoreGraphics/Color.h"

struct QXP3Components {
    uint32_t hex = 0;     // 0xRRGGBB in Display P3.
    double alpha = 1;     // Fraction, in steps of 1/255.
    double darken = 0;
    bool operator==(const QXP3Components&) const = default;
};

struct QXResolvedColour {
    uint32_t hex = 0;
    double alpha = 0;     // Fraction.
    // The appearance is unknown, the provider gave nothing, or the colour has no Display P3 form; hex and alpha are then 0.
    bool missing = true;
    bool operator==(const QXResolvedColour&) const = default;
};

using QXColourProvider = std::function<std::optional<platform::appkit::DynamicColor>()>;

// The colour in Display P3, each component × 255 rounded half away from
// zero and held to 0…255 before packing, so that an extended or out-of-gamut
// component cannot spill into its neighbour's byte. None for a colour that
// cannot be converted (a pattern).
std::optional<QXP3Components> p3Components(const platform::graphics::Color& color);
// The provider's colour under the appearance named `appearanceName`.
QXResolvedColour resolveColourUnderAppearance(const QXColourProvider& provider, const std::string& appearanceName);
