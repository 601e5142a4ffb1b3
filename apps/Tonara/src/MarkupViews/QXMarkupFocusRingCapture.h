// QXMarkupFocusRingCapture: what drawing needs of the focus rings before they land: whether a ring is capturing an
// image of a view hierarchy now, and the note that a view below a ring has redrawn.
#pragma once

// Main queue only. While a focus ring captures the views it outlines, views
// marked "qxFocusRingIgnored" draw nothing; after any other view draws, the
// ring that owns it hears that its mask changed. Until the rings exist the
// note goes to a slot ("focusRingMaskChanged"), whose original does nothing;
// the rings fill it.
//
//     QXMarkupFocusRingCapture::Scope capturing;   // a capture runs until it goes
//     auto bitmap = view->cacheDisplayInRect(view->bounds(), 2);

#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {
class View;
}

class QXMarkupFocusRingCapture {
public:
    QXMarkupFocusRingCapture() = delete;

    static bool isCapturing();
    // Nested scopes keep the capture on until the outermost one ends.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The view that redrew; the ring that owns it finds itself from there.
    static platform::runtime::HookSlot<void(const platform::appkit::View&)>& maskChangedSlot();
    // The class name of the rings' own view, which never tells itself.
    static constexpr const char* kFocusRingViewClassName = "QXMarkupFocusRingView";
};
