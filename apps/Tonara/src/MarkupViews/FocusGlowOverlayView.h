// FocusGlowOverlayView: the view whose layer shows a focus ring's glow image, placed high in the window so the glow
// can spill past its source and the containers that clip it.
#pragma once

// Made layer-backed, hidden and clear; the ring shows it, gives its layer
// the image and moves it. The glow is only looked at: hit testing passes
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
};
