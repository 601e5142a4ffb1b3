// TNPopoverShapeMasking: what a popover's content view offers to be masked to the popover's outline.
#pragma once

// The material container takes the outline here: its material and underlay
// show only inside the path. The popover hands it over after each change of
// outline or size, on the main thread; the layer is the background shape
// layer the path was drawn into.

#include <memory>

#include "platform/CoreGraphics/Path.h"

namespace platform::quartz {
class Layer;
}

class TNPopoverShapeMasking {
public:
    virtual ~TNPopoverShapeMasking() = default;
    virtual void tnApplyPopoverShapeMask(const platform::graphics::Path& path, const std::shared_ptr<platform::quartz::Layer>& layer) = 0;
};
