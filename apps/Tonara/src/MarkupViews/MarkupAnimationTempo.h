// MarkupAnimationTempo: which spring a markup motion gets when the application animates a change: the normal tempo,
// Shift's slow motion and the return to the normal spring once a slow movement has come to rest; the animated
// relayout of the flex layouts above a changed view; the springs of a runtime window's frame and content.
#pragma once

// Main queue only; the tables are process-wide. Holding Shift alone (of
// Shift, Control, Option and Command, read from the keyboard at each call)
// plays animations four times slower. A caller that animates with a spring
// sets it with setSpring() and, only while Shift alone is held, stamps it
// with stampSpring(): the stamp queues a restore pass 0.25 s later, which
// waits in steps of 0.25 s for every stamped motion to rest and then gives
// back the default spring to each whose spring nobody changed meanwhile.
// One pass is queued at a time, whatever the number of stamps.
//
//     const QXSpring spring = MarkupAnimationTempo::modifierSpring();
//     MarkupAnimationTempo::setSpring(motion, spring);
//     if (MarkupAnimationTempo::shiftAloneHeld())
//         MarkupAnimationTempo::stampSpring(motion, spring);
//     animateNextLayout(*changedView);   // the layouts above glide on the modifier spring

#include <cstddef>
#include <optional>

#include "platform/ObjectRuntime/HookSlot.h"

#include "QXSpring.h"

class QXMotion;
class QXView;
class QXWindow;

namespace platform::appkit {
class View;
}

class MarkupAnimationTempo {
public:
    MarkupAnimationTempo() = delete;

    // Response 0.25 s, damping ratio 0.9.
    static QXSpring defaultSpring();
    // Response 1.0 s while Shift alone is held, else 0.25 s; damping ratio 0.9.
    static QXSpring modifierSpring();
    // The keyboard's flags now, masked to Shift, Control, Option and Command, are Shift.
    static bool shiftAloneHeld();

    // The frame channels take `spring` (opacity keeps its own); the spring is
    // remembered as the motion's unless it is the default.
    static void setSpring(QXMotion& motion, const QXSpring& spring);
    // Queues the undo of a slow spring; a second stamp of one motion replaces the first.
    static void stampSpring(QXMotion& motion, const QXSpring& spring);
    // The spring last set through here on `motion`: the default when none is remembered.
    static QXSpring currentSpring(const QXMotion& motion);
    // The view and every view below it (depth first, subviews in order) that
    // is a markup view: its motion (made when it has none) takes the spring,
    // stamped while Shift alone is held.
    static void applySpringToSubtreeOf(platform::appkit::View& view, const QXSpring& spring);

    // What the tables hold now, for tests and diagnostics.
    static bool hasStampedSpring(const QXMotion& motion);
    // Entries of freed motions included, until they are swept out.
    static size_t stampedSpringCount();
    static size_t pendingRestoreCount();
    static bool restoreScheduled();
    // Empties both tables and forgets a queued pass (which then does nothing).
    static void resetForTesting();
};

// Called by runtime windows as they start a frame change: with animation,
// the window's own motion takes the modifier spring, and the content view's
// subtree too unless the window's motion already carries it.
void springForModifiers(QXWindow& window, bool animated);

// Called on a view whose content changes: the flex layouts above it
// animate their next layout, on `spring` (else the modifier spring), up to
// the first flex driver that is not a host (marked for layout) or the top
// of the markup (a host there animates its next boundary change); the views
// below where the climb ended take the spring. Nothing inside a host that
// synchronises its layout to a moving boundary, unless the view is a
// disclosure view; nothing when the superview is not a markup view.
void animateNextLayout(platform::appkit::View& view, const std::optional<QXSpring>& spring = std::nullopt);

// "setNeedsLayout:" as the climb sends it to a flex driver that is not a
// host (a list): its original lays the driver out at the main queue's next
// turn, once however often it is marked; the driver's own class may fill it.
platform::runtime::HookSlot<void(QXView&)>& flexDriverSetNeedsLayoutSlot();
