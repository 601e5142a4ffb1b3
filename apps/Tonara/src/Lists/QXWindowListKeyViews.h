// QXWindowListKeyViews: a markup window's Tab and Shift-Tab through the controls inside list rows, which exist only
// near the visible part of a list, and into and out of lists past the list view itself.
#pragma once

// Main queue only. The window's key-view exchanges (QXKeyViewLoopExchange)
// ask these through their list steps; install() fills them, and
// TNQXListView::registerClasses() runs it once for the process.
//
// Inside a list the focus walks its built rows' stops (TNQXListView::
// rowTabStops) in screen order; before it would fall off the last built row
// the list scrolls the neighbouring row just into view and builds it. A list
// whose rows have stops is passed over when Tab enters it or Shift-Tab leaves
// it; one whose rows have none takes the focus itself. Shift-Tab into a list
// from below lands on the last stop of its bottom built row. Leaving a list
// goes through the list's focus element (QXFocus) when it has one.

#include <cstddef>
#include <memory>

namespace platform::appkit {
class Responder;
class View;
class Window;
}
class QXWindow;

struct QXWindowListKeyViews {
    // How many views along the window's key-view loop a step from a list row looks at, at most.
    static constexpr size_t kKeyViewScanLimit = 500;

    // Fills the key-view exchanges' list steps with the members below.
    static void install();

    // Moves the focus from `responder` (a field editor stands for the view it edits) to the next (previous) stop
    // inside the rows of its list, building the row it needs, or out of the list through its focus element; the
    // stop taken is scrolled into view. False, for the window's own loop to act, outside lists, in a window whose
    // content is no markup of its own, and when the step leaves a list that has no focus element forward (backward
    // the list itself takes the focus).
    static bool selectKeyViewThroughRows(
        QXWindow& window, const std::shared_ptr<platform::appkit::Responder>& responder, bool backward);
    // After a backward step: when the first responder now lies in a list that `previous` (the first responder
    // before the step) was outside of, the list's last stop takes the focus and is scrolled into view.
    static void settleBackwardFocusInList(
        platform::appkit::Window& window, const std::shared_ptr<platform::appkit::Responder>& previous);
    // The view past the list view itself when the loop's next (previous) view from `from` is a list that has
    // stops and the step enters it (leaves it, backward); none otherwise.
    static std::shared_ptr<platform::appkit::View> keyViewAcrossListBoundary(
        const std::shared_ptr<platform::appkit::Responder>& from, bool backward);
    // With a list row or a list as first responder: the next (previous) view along the loop from the list, in the
    // rows from that row (the list's anchor row) on, or outside the list; none when nothing qualifies among the
    // first kKeyViewScanLimit views. Otherwise keyViewAcrossListBoundary from the first responder.
    static std::shared_ptr<platform::appkit::View> nextKeyViewFromListRow(platform::appkit::Window& window, bool backward);
    // Builds the row next to (before) the row holding the first responder in a scrolled list, when the loop has no
    // stop left in that row; true when it is built now and the loop needs making afresh.
    static bool revealNeighbourRowForFirstResponder(platform::appkit::Window& window, bool backward);
};
