// platform::graphics::icnsData: one square bitmap written as the data of an icon file of the ICNS type.
#pragma once

// The file holds one PNG-backed entry of the type its side names ("ic07" for
// 128 pixels, "ic08" for 256, "ic09" for 512, "ic10" for 1024), after the
// "icns" header and the file's length, big-endian as the format has it.
// Other sizes are an error: they have no PNG-backed type.

#include <cstdint>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Result.h"

namespace platform::graphics {

[[nodiscard]] Result<std::vector<uint8_t>> icnsData(const Bitmap& bitmap);

} // namespace platform::graphics
