// The restyle pass: markup views take the styles their window or host hands down again, in one walk of a view tree.
#pragma once

// Each visible view is updated, its binding object asked to take its styles
// again, and, when they changed or the pass is forced, its inactive opacity
// applied again and the view redrawn. A hidden view and everything below it
// is left for later: the pass remembers the view (held weakly, so a freed
// one drops out) and restyles it, forced, the moment it is shown again, for
// which every view's setHidden: passes through tn_restyle_setHidden, installed
// once per process by the first beginRestyle. Main thread.
//
//     beginRestyle(*window->contentView());      // after the window's styles changed
//     restyleSubtree(*justShown, true);           // a view shown by code that knows it is stale

#include <memory>
#include <vector>

namespace platform::appkit {
class View;
}
class QXElement;

// Installs the setHidden: hook when no pass did yet, then restyles the tree, unforced.
void beginRestyle(platform::appkit::View& root);
void restyleSubtree(platform::appkit::View& view, bool force);
// Every view of the subtree rebuilt: forced full update and redraw, hidden or not.
void forceFullRestyle(platform::appkit::View& view);
// Makes the markup's flex hosts and windows restyle their subtrees with this pass rather than the full update they
// fall back on, the setHidden: hook included; once per process, at start-up.
void installFlexHostRestyle();
// True when the binding object (may be null) has the private style pair and it reports changed styles; its
// painters are then refreshed.
bool updateHelperStyles(QXElement* helper);

// The views a pass found hidden that still wait, those still alive.
std::vector<std::shared_ptr<platform::appkit::View>> pendingRestyleViews();
// Whether the setHidden: hook is in place.
bool restyleHiddenHookInstalled();
