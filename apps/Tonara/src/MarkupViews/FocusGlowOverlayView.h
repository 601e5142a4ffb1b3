// FocusGlowOverlayView: the view whose layer shows a focus ring's glow image, placed high in the window so the glow
// can spill past its source and the containers that clip it.
#pragma once

// Made layer-backed, hidden and clear; the ring shows it, gives its layer
// the image and moves it. The layer's contents are only ever that image: a
// display of the layer (the first one every layer gets, or a later mark)
// updates it without drawing, so it never paints the image over with the
// view's own empty drawing. The glow is only looked at: hit testing passes
// through it, and being a plain view the markup's layout never places it.
// Main thread.

#include <memory>

#include "platform/AppKit/View.h"

class FocusGlowOverlayView : public platform::appkit::View {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<FocusGlowOverlayView> create();
    explicit FocusGlowOverlayView(PassKey);
    std::string className() const override { return "FocusGlowOverlayView"; }

    std::shared_ptr<platform::appkit::View> hitTest(CGPoint) override { return nullptr; }
    bool wantsUpdateLayer() const override { return true; }
    // The ring's image stays: there is nothing of the view's own to draw.
    void updateLayer() override { }
};
