// QXMarkupTransition: what flex hosts ask of the markup transitions before those land: whether a view not placed yet
// appears through its transition, whether an insertion starts for its first frame, and the class of removal ghosts.
#pragma once

// Main queue only. Both questions go through slots whose originals answer
// no: until the transitions fill them, every fresh view is placed by its
// host. A ghost is what a removal leaves behind while it fades; hosts pass
// over ghosts when they fill their boundary.

#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/HookSlot.h"

class QXMarkupTransitionGhost : public platform::appkit::View {
public:
    explicit QXMarkupTransitionGhost(CGRect frame = CGRectZero)
        : View(frame)
    {
    }
    std::string className() const override { return "QXMarkupTransitionGhost"; }
};

struct QXMarkupTransition {
    // Whether the transitions let `view`, not placed yet, appear through its transition.
    static bool flexHostShouldAnimate(platform::appkit::View& view) { return flexHostShouldAnimateSlot()(view); }
    static platform::runtime::HookSlot<bool(platform::appkit::View&)>& flexHostShouldAnimateSlot();
    // Whether an insertion starts for `view`'s first frame (the transition then places it).
    static bool insertOnFirstFrame(platform::appkit::View& view) { return insertOnFirstFrameSlot()(view); }
    static platform::runtime::HookSlot<bool(platform::appkit::View&)>& insertOnFirstFrameSlot();
};
