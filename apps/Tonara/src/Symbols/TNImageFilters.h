// The colour filters icons pass through, and the tint in the user's accent colour built from them.
#pragma once

// Two filters, each our own formula over unpremultiplied colour (results
// clamped to 0…1, alpha kept, premultiplied again):
// - colour controls, one parameter a pass: "inputBrightness" b gives
//   c + b; "inputContrast" k gives (c − 0.5) · k + 0.5; "inputSaturation" s
//   gives Y + (c − Y) · s, with Y = 0.2126 r + 0.7152 g + 0.0722 b;
// - monochrome at full intensity: every colour becomes the given colour
//   times the pixel's Y (as above), so black stays black and white becomes
//   the colour.
// A filter runs over the image's pixels at one pixel a point through the
// process's one filter context; the result is an image of the same size.
//
//     auto tinted = accentTintedImage(icon, isDark);
//     auto flat = applyingMonochrome(icon, Color::sRGB(0.2, 0.4, 1));

#include <optional>
#include <string>

#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/CoreImage/FilterContext.h"

// A configured filter: its name and the colour matrix it applies.
struct TNImageFilter {
    std::string name;
    platform::filters::ColorMatrix matrix;

    // "CIColorControls" with the one parameter `key` set; none for a key the filter does not have.
    static std::optional<TNImageFilter> colorControls(const std::string& key, float value);
    // "CIColorMonochrome" with `color` at intensity 1.
    static TNImageFilter monochrome(platform::graphics::Color color);
};

// The process's one filter context, made on first use.
platform::filters::FilterContext& sharedFilterContext();

// The filtered image; the image itself when its pixels cannot be had.
platform::graphics::Image applyingFilter(const platform::graphics::Image& image, const TNImageFilter& filter);
// One colour-controls pass; the image itself for an unknown key.
platform::graphics::Image applyingColorControls(const platform::graphics::Image& image, const std::string& key, float value);
platform::graphics::Image adjustingContrast(const platform::graphics::Image& image, float value);
platform::graphics::Image adjustingBrightness(const platform::graphics::Image& image, float value);
platform::graphics::Image applyingMonochrome(const platform::graphics::Image& image, platform::graphics::Color color);

// The image redrawn at its size, contrast 1.2 then brightness 0.1 (two
// passes), then monochrome in the user's accent colour for the light or the
// dark appearance (TNPreferences' selected colours), read once a call.
platform::graphics::Image accentTintedImage(const platform::graphics::Image& image, bool dark);
