// TNQXModifierRuntime: the run-time side of the markup's modifier keys, installed once over the platform's views,
// responders and windows, the runtime's buttons, elements and button draggers, and the toolkit's own view classes.
#pragma once

// Markup modifiers only write keys into a view's info; this gives them
// their effect on every markup view, whatever its class. Installing goes
// through the members' slots (HookSlot, under keys named "qx_mod_" and
// "qx_shortcut_" after the member) and wraps, in the class member tables,
// the overrides the toolkit's view classes state of their own. A member
// that is missing skips its own step; the rest still installs. Installing
// twice changes nothing. What the steps attach (drivers, focus-ring
// settings, opacities, transitions, the list's drop registration) is each
// behaviour's own: TNQXModifierCallouts holds them, in the order the info's
// steps run, each doing nothing until its behaviour fills it. Main thread
// only, as every view is.
//
//     TNQXRegisterModifierRuntime();   // markup that needs it installs it from now on
//     installMarkupModifierRuntime();  // (the markup's installer)

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/MemberTable.h"

class QXInfo;

namespace platform::appkit {
class View;
}
namespace platform::graphics {
class DrawingContext;
}

// One class of the toolkit's view class list.
struct QXViewClassEntry {
    std::shared_ptr<platform::runtime::RuntimeClass> cls;
    // The name is at least four characters long and ends in "View".
    bool endsWithView = false;
};

// The toolkit's view classes: every class below NSView (not NSView itself)
// outside the system's images whose name contains "QX", image by image.
// Built on first use and kept: classes registered later are not in it.
const std::vector<QXViewClassEntry>& enumerateQXViewClasses();
// The same choice among `classes`, in their order.
std::vector<QXViewClassEntry> qxViewClassesAmong(const std::vector<std::shared_ptr<platform::runtime::RuntimeClass>>& classes);

// What the info and value steps hand on, each filled by its behaviour.
struct TNQXModifierCallouts {
    using InfoStep = std::function<void(platform::appkit::View&, const QXInfo&)>;
    InfoStep focusRingSettings;
    // Also run again from a value update of a view whose info has "qxInactiveOpacity".
    InfoStep inactiveOpacity;
    // Progress and whether to take it from the enclosing width-progress view; answers whether the info asked for it.
    std::function<bool(platform::appkit::View&, double progress, bool fromWindow)> widthProgressOpacity;
    InfoStep rotationDriver;
    InfoStep scaleDriver;
    InfoStep hideOnKeyDriver;
    InfoStep animationDriver;
    InfoStep appearDisappearHoverDrivers;
    InfoStep notificationFocusDriver;
    InfoStep transitionBox;
    InfoStep listDropRegistration;
    // Draws a toolkit class's own drawing (`own`) transformed or translucent as its info asks; without one, `own` alone.
    std::function<void(const platform::appkit::View&, platform::graphics::DrawingContext&, CGRect dirty,
        const std::function<void()>& own)>
        drawWrapper;
};
TNQXModifierCallouts& modifierCallouts();

// Installs the runtime; later calls return at once. Main thread.
void installQXModifierRuntime();
// Set once installing has finished.
bool modifierRuntimeInstalled();
// NSView's own intrinsicContentSize and every wrapper installed over a
// toolkit class's own, filled while installing.
const std::set<platform::runtime::ImplementationPtr>& defaultIntrinsicSizeImplementations();
// Whether the view's info asks its value to be followed: set by every info step.
bool tracksValue(const platform::appkit::View& view);
// Hands the markup's installer this one, running it at once when the markup asked before; fills the
// steps of the drivers and the transformed drawing (TNQXRegisterViewMotion) first.
void TNQXRegisterModifierRuntime();

// Takes out everything installing put in (slots, wrapped members, the class
// list and both flags), so that one test's installation does not reach the next.
void resetModifierRuntimeForTesting();
