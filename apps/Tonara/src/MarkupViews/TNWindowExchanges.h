// TNWindowExchanges: what every window of the application does beyond the platform's own: dragged by marked markup
// views, activated by a click, announcing a drag's move, closing at normal level, handing key focus back to the main
// popover, observable child windows, accessibility kept inside a sheet, and marked when ordered front.
#pragma once

// vlDoSwizzle() installs the replacements once per process over the
// window's member slots (each reaching the platform's own behaviour through
// the slot's previous implementation); the start-up scan calls it. In a
// design-time preview host the ordering and event members keep the
// platform's behaviour. Main thread; the drag tracker and the move
// detection are one for all windows, since only one window is clicked at a
// time.
//
//     TNWindowExchanges::vlDoSwizzle();
//     window->orderFrontRegardless();   // window->isOrderedFrontMarked() now

#include <memory>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {
class View;
class Window;
} // namespace platform::appkit

class TNWindowExchanges {
public:
    // How far the pointer moves after a mouse-down on a drag handle before the window drag starts, in points.
    static constexpr CGFloat kDragThreshold = 3;
    // How far both corners of the window must move for a mouse-up to announce a move, in points.
    static constexpr CGFloat kMoveThreshold = 2;
    // How deep an accessibility hit test descends below the element it found.
    static constexpr int kMaxHitTestDescent = 12;

    static void vlDoSwizzle();
    // The installer as in a process that is (or is not) a design-time preview host.
    static void vlDoSwizzle(bool previewHost);
    // Takes every replacement out again; for tests.
    static void restoreForTesting();

    // Whether a click at `pointInWindow` is on a drag handle: the view it
    // hits, or an ancestor, or a subview of one of them (a background laid
    // behind what was hit), is a markup view marked "qxCanMoveWindow" that
    // holds the point, and every view from the hit one up to it may move the
    // window (a press inside a button is the button's).
    static bool isOverDragHandle(const platform::appkit::Window& window, CGPoint pointInWindow);
    // Whether a mouse event's click lands on a view that opts out of making its window key.
    static bool clickHitsNoKeyView(platform::appkit::Window& window, const platform::appkit::Event& event);
    // The window's alert flag (set while a shortcut recorder's alert runs on it).
    static bool tnAssociatedFlag(const platform::appkit::Window& window);
    static void setFrameSwiftUISafe(platform::appkit::Window& window, CGRect frame, bool display);
    // The window's current origin with `size`, nothing added for a title bar or border.
    static CGRect frameForContentSizeWithSize(const platform::appkit::Window& window, CGSize size);
    // Whether the user has moved the window during the current press (both
    // corners more than kMoveThreshold from where the press found them).
    static bool wasMovedByUser(const platform::appkit::Window& window);
    // The window's frame as the window server has it, in this platform's bottom-left coordinates.
    static CGRect serverFrame(const platform::appkit::Window& window);

    // Inside a list reorder row the click goes to the row's topmost subview
    // at the point (window coordinates); the list code fills this, and until
    // it does the hit view stands.
    static platform::runtime::HookSlot<std::shared_ptr<platform::appkit::View>(
        const std::shared_ptr<platform::appkit::View>& hit, CGPoint point)>&
        reorderRowClickTargetSlot();
};
