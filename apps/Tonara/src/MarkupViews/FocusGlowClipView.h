// FocusGlowClipView: a view that cuts a focus ring's glow to a rectangle: the part of the source the user can see,
// or the outline of a popover-shaped host.
#pragma once

// Layer-backed, cutting its sublayers at its bounds. Its flipping is set by
// the ring (a popover clip's is handed on to the scroll clip inside it).
// Hit testing passes through it; being a plain view the markup's layout
// never places it. Main thread.

#include <memory>

#include "platform/AppKit/View.h"

class FocusGlowClipView : public platform::appkit::View {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<FocusGlowClipView> create();
    explicit FocusGlowClipView(PassKey);
    std::string className() const override { return "FocusGlowClipView"; }

    bool flip() const { return isFlipped(); }
    void setFlip(bool flip) { setFlipped(flip); }

    std::shared_ptr<platform::appkit::View> hitTest(CGPoint) override { return nullptr; }
};
