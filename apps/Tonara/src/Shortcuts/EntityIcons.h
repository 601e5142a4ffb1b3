// EntityIcons: the images Shortcuts shows beside entities, encoded: grey tinted icons and the presets' 128-pixel squares.
#pragma once

// Main thread (images may draw from the application's state).

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Image.h"

// The image drawn at MWLargeIconSize (at two pixels a point), every opaque pixel grey; none when it draws nothing.
std::optional<std::vector<uint8_t>> greyTintedIconData(const platform::graphics::Image& image);

// A `side` × `side` PNG: the image scaled by the smaller of side / width and
// side / height, centred, its drawn pixels alone painted grey. None for an
// image of no width or height, or when a step fails.
std::optional<std::vector<uint8_t>> greyPNGData(const platform::graphics::Image& image, int side);
