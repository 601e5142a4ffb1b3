// TNVisualEffectExchanges: emphasised effect views (selections, highlights) tinted with the theme's accent instead of
// the system's, and dragging sessions whose images do not slide back when a drop fails.
#pragma once

// vlDoSwizzle() installs the tint over every effect view's "updateLayer"
// and then the dragging adjustment it is given (the presets' one, which
// lives above this library); when "updateLayer" is missing it installs
// neither. The tint runs after the platform's own update: each layer of the
// view's tree that has a background takes the accent (at a quarter opacity
// under the Graphite system accent) while the view is emphasised, and keeps
// its colour while it is not. Main thread.
//
//     TNVisualEffectExchanges::vlDoSwizzle(TNInstallDraggingWithoutSlideBack);
//     selection->setEmphasized(true);   // its layers show the theme accent once redrawn

#include <functional>

#include "platform/CoreGraphics/Color.h"

namespace platform::appkit {
class VisualEffectView;
}
namespace platform::quartz {
class Layer;
}

class TNVisualEffectExchanges {
public:
    // The accent's opacity under the Graphite system accent, which would otherwise drown the grey controls.
    static constexpr double kGraphiteAccentAlpha = 0.25;

    static void vlDoSwizzle(const std::function<void()>& installDraggingAdjustment);
    // Takes the tint out again; for tests.
    static void restoreForTesting();
};

// The accent tint of one effect view over `layer` and, depth first, every sublayer.
void tintLayerTree(platform::quartz::Layer& layer, const platform::appkit::VisualEffectView& view, bool graphite,
    const platform::graphics::Color& accent);
