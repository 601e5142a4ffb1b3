// VLAUAccentColor: the application's accent colour in the keyed form the unit host takes.
#pragma once

// An object of class "NSColor" whose "red", "green", "blue" and "alpha" are
// numbers from 0 to 1, the same form remote views give colours. A colour
// with a component outside that range, not finite or missing does not
// decode. Any thread.

#include "VLAUKeyedCoder.h"

#include "platform/CoreGraphics/Color.h"

#include <optional>

inline constexpr const char* VLAUAccentColorClassName = "NSColor";

VLAUKeyedArchive VLAUAccentColorArchive(const platform::graphics::Color& color);
std::optional<platform::graphics::Color> VLAUAccentColorFromArchive(const VLAUKeyedArchive& archive);
