// TNQXConstraintOptOut: markup views that the flex layout places taken out of Auto Layout while nothing relies on
// their constraints, and put back when something does.
#pragma once

// Before each updateConstraints of a view in a window (once the modifier
// runtime has finished installing), the view's blockers are checked: with
// none, the view stops translating its autoresizing mask and carries the
// constraint-free mark; when one turns up later, it translates again. Only
// views this switched off carry the mark, and only they are switched back
// on: a view whose own code turned translation off stays as it was. A marked
// view reports no intrinsic size through its class's wrapped member. The
// check looks at the view, its superview and its subviews only. Main thread.

#include <optional>
#include <string>

namespace platform::appkit {
class View;
}

// Why the view must keep its autoresizing constraints, the first reason of
// "mask", "parent not flex", "not flex", "self-placed", "own constraints",
// "resizing subview", "parent constraints" and "intrinsic"; none when nothing relies on them.
std::optional<std::string> flexConstraintBlocker(const platform::appkit::View& view);
// The check run before the view's updateConstraints.
void optOutOfConstraintsIfFree(platform::appkit::View& view);
// Switched off here and still off.
bool isConstraintFree(const platform::appkit::View& view);
