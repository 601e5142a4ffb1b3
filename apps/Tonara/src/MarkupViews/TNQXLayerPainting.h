// TNQXLayerPainting: painting markup views through their layers: the plain back painter reduced to a layer style,
// the view drawn into a bitmap otherwise, the redraw policy kept to what the result depends on, and the layer
// update installed into plain markup view classes.
#pragma once

// Main queue only; the process-wide state here (the classes examined, the
// markers' keys) is not locked. A view's painters are its helper's cached
// painters; a view without helper, or without cached painters, has none.
//
//     if (auto style = reducedLayerStyle(view, /*skipClassTest*/ true))
//         applyReducedLayerStyle(*style, view, *view.layer());
//     updateLayerFromPainters(view);   // style, bitmap or empty contents

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXColor.h"

namespace platform::appkit {
class View;
}
namespace platform::quartz {
class Layer;
}
namespace platform::runtime {
class RuntimeClass;
}

// What a plain background becomes on the layer.
struct ReducedLayerStyle {
    std::optional<QXColor> fillColor;
    // As the painter asks; applying it clamps it to half the shorter side.
    CGFloat cornerRadius = 0;
    std::optional<QXColor> borderColor;
    // 0 when there is no border.
    CGFloat borderWidth = 0;
    bool operator==(const ReducedLayerStyle&) const = default;
};

// The layer's redraw policies, in the platform's numbers.
inline constexpr int64_t kLayerRedrawOnSetNeedsDisplay = 1;
inline constexpr int64_t kLayerRedrawDuringViewResize = 2;

// The layer style a view's only painter, a plain back painter, reduces to;
// none when the view must draw. Unless `skipClassTest` (callers that know
// their own drawing) or the view is a container, it must be a QXDrawView
// whose class draws as the runtime's plain views do.
std::optional<ReducedLayerStyle> reducedLayerStyle(platform::appkit::View& view, bool skipClassTest);
// Sets the style on the layer, its colours resolved in the view's appearance,
// its radius clamped to half the view's shorter side (0 without colours), and
// marks the layer as styled.
void applyReducedLayerStyle(const ReducedLayerStyle& style, platform::appkit::View& view, platform::quartz::Layer& layer);
// Takes a style applied by applyReducedLayerStyle() off the layer; a layer not so marked is left alone.
void clearReducedLayerStyle(platform::quartz::Layer& layer);
// Keeps the view's redraw policy at during-resize only while its drawing
// depends on its size: lowered to on-set-needs-display (and marked) when
// not, restored when it is again. A policy the view set itself is never touched.
void setResizeRedraw(bool needed, platform::appkit::View& view);
// The layer update: nothing drawn for a view that draws nothing, the reduced
// style for a plain background, else a bitmap of the view's drawRect() at
// the window's backing scale (the layer's own without a window). A bitmap
// that cannot be made leaves no contents. Nothing without a layer.
void updateLayerFromPainters(platform::appkit::View& view);

// A QXDrawView whose class draws as the plain views do and that has no painters.
bool viewDrawsNothing(platform::appkit::View& view);
// A QXButtonView whose class draws as the runtime's button and whose painters
// are bare QXPainters that draw nothing (no intro, children, colours or
// shadows); a view without painters counts.
bool buttonDrawsNothing(platform::appkit::View& view);

// Once per process: the layer update installed into the plain markup view
// classes, in their order, then into the list view. The names of the classes
// it was added to, in order; empty after the first call.
std::vector<std::string> installPlainViewLayerUpdates();
// Adds "wantsUpdateLayer" (YES) and "updateLayer" (the layer update) to each
// class, found by name, that answers with NSView's own of both; a class not
// declared is passed over, a class already examined is not looked at again.
// The names of the classes it was added to.
std::vector<std::string> installLayerUpdateMethods(const std::vector<std::string>& classNames);
