// QXFocusGlowSourceCapture: the shape of a focus ring's source as an image, taken the first way that draws something.
#pragma once

// Main thread (it lays out and draws views). The ways, in order: the
// source's painters ("qxBackPainter", "qxForePainter", "qxClipPainter"),
// each alone; the paused layers of the layer bridges in it; its own
// drawRect(), only while it shows no subview; last its cached display, with
// clipping switched off above it and put back. A way counts only when it drew
// a pixel (the cached display always counts), so a source drawn only by a
// painter marked "qxFocusRingIgnored", which draws nothing while a ring
// captures, falls through to the later ways. Images are at the window's
// backing scale (the layer's without a window, else 2), at least 1, and
// bounded: a size that is not finite or would pass the filters' pixel
// bounds gives nothing.
//
//     if (auto image = QXFocusGlowSourceCapture::renderSourceImage(*source))
//         ... image->width() / source->bounds().size.width pixels a point ...

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
namespace platform::graphics {
class DrawingContext;
}
namespace platform::quartz {
class Layer;
}

class QXFocusGlowSourceCapture {
public:
    QXFocusGlowSourceCapture() = delete;

    using Image = std::shared_ptr<const platform::graphics::Bitmap>;

    // The cascade; none for empty bounds or when no way gave an image.
    // While it runs, QXMarkupFocusRingCapture::isCapturing() is true.
    static Image renderSourceImage(platform::appkit::View& source);

    // The painter under `slot` drawn alone over the bounds; none without one or without ink.
    static Image renderPainterSlot(const std::string& slot, platform::appkit::View& view);
    // The paused layers of the source's layer bridges; none without a bridge, a paused layer or ink.
    static Image renderBridgeLayers(platform::appkit::View& source);
    // The view's own drawRect() over the bounds; none without ink.
    static Image renderDrawRect(platform::appkit::View& view);
    // The view's display with its subviews, clipping switched off on it and
    // every clipping view above it meanwhile; none only when no bitmap could be made.
    static Image renderCachedDisplay(platform::appkit::View& view);

    // Draws the layers at and below `layer` whose time stands still (speed
    // 0), each as presented, into `context` placed by their bounds in
    // `root`'s coordinates; true when one was drawn.
    static bool renderPausedLayers(const platform::quartz::Layer& layer, const platform::quartz::Layer& root,
                                   platform::graphics::DrawingContext& context);
    // The layer bridges of `view`: the view itself when it is one, else those
    // among its subviews, depth first, a bridge's own subviews not searched.
    static std::vector<std::shared_ptr<platform::appkit::View>> layerBridgeViews(platform::appkit::View& view);

    // Pixels a point: the window's backing scale, else the layer's contents
    // scale, else 2; at least 1.
    static CGFloat captureScale(const platform::appkit::View& view);
    // The transparent bitmap of `size` points at `scale`, or none for a size
    // or scale not finite and positive, or past the filters' pixel bounds.
    static std::optional<platform::graphics::Bitmap> captureBitmap(CGSize size, CGFloat scale);
};
