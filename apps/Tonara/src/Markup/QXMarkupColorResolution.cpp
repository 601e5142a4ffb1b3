// QXMarkupColorResolution: conversion, rounding and packing of one colour under one look.
#include "QXMarkupColorResolution.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Appearance.h"

namespace {

// Rounded half away from zero (std::round), then held to a byte; a NaN counts as 0.
uint32_t byteOf(double component)
{
    const double rounded = std::round(component * 255);
    if (!(rounded > 0))
        return 0;
    return static_cast<uint32_t>(std::min(rounded, 255.0));
}

} // namespace

std::optional<QXP3Components> p3Components(const platform::graphics::Color& color)
{
    auto p3 = color.converted(platform::graphics::ColorSpace::DisplayP3);
    if (!p3)
        return std::nullopt;
    const uint32_t hex = byteOf(p3->red) << 16 | byteOf(p3->green) << 8 | byteOf(p3->blue);
    return QXP3Components {hex, std::round(p3->alpha * 255) / 255, 0};
}

QXResolvedColour resolveColourUnderAppearance(const QXColourProvider& provider, const std::string& appearanceName)
{
    auto appearance = platform::appkit::Appearance::named(appearanceName);
    if (!appearance)
        return {};
    std::optional<QXP3Components> components;
    appearance->performAsCurrentDrawingAppearance([&] {
        // Resolved here, inside: a dynamic colour takes the value of the look that is current.
        if (auto color = provider())
            components = p3Components(color->resolved());
    });
    if (!components)
        return {};
    return {components->hex, components->alpha, false};
}
