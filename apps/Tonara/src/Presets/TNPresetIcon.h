// The icon of a preset: its symbol, or the curve of a 10-band equaliser preset drawn into 22 × 18 points.
#pragma once

// The curve: the preset's ten points (0…1, one per band) in a box 20 wide
// and 10 high centred in the image, a line of width 1 from band to band
// through cubic curves whose control points sit at the middle x, the first
// at the earlier point's height, the second at the later one's; on a screen
// of fewer than 1.5 pixels a point the box moves up half a point, so the
// line lies on whole pixels. Stroked in black: the image is a template,
// coloured by whoever shows it. Main thread.
//
//     std::optional<Image> icon = presetIconImage(*preset, std::nullopt, screen.backingScale());

#include <optional>
#include <vector>

#include "TNPreset.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Image.h"

inline constexpr CGSize kPresetIconSize{22, 18};

// Draws the curve of `points` into a context whose user space is the 22 × 18
// image; `verticalDeviceScale` is how many device pixels a point is high.
void drawPresetCurve(platform::graphics::DrawingContext& context, const std::vector<double>& points,
    double verticalDeviceScale);

// The symbol the preset names, when the system has it; else for a 10-band
// equaliser preset its curve (always 22 × 18 points, at `backingScale`
// pixels a point); else none. The symbol is not redrawn at `size` yet.
std::optional<platform::graphics::Image> presetIconImage(const TNPreset& preset, std::optional<CGSize> size,
    double backingScale = 1);
