// TNModelSource+RowLayout: a source row's height in its list, its background styles and its device line.
#pragma once

// Main thread: the height decodes the source's deferred effects first.

#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Image.h"

class TNModelSource;

// 40 collapsed; expanded, 72 with the sample-rate line or else 40, then 52 per effect of a source that
// hosts effects and 32 per footer (effects, simple, options) that shows.
double qxListItemHeight(TNModelSource& source);
// "expanded", "selected" (a selected effect or keyboard focus), "parentSelected" (the row selected in its list).
std::vector<std::string> rowBackgroundStyles(TNModelSource& source);
// The display device's template icon at 20 × 16 points; none without a display device or icon.
std::optional<platform::graphics::Image> deviceIconImage(const TNModelSource& source);
// The display device's shown name; empty without one.
std::string deviceName(const TNModelSource& source);
