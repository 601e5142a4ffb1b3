// Width progress: one number from 0 (the main popover at its compact width) to 1 (expanded) that the content follows
// while the popover widens or narrows, how a view reads it from its surroundings, and how it reaches a view tree.
#pragma once

// Main queue only. The progress of a content width w is
// (w − (430 + 24 × open share of the alert column)) / 266, clamped to 0…1;
// without a width (no window, no flex host) it is the window mode's expanded
// flag. A view takes part through its info: "qxExpandedContent" shows it in
// proportion to the progress, "qxCompactContent" in proportion to one minus
// it, "qxWidthProgressEaseIn" cubes that share; a share of 0.001 or less
// hides the view. Views of other kinds follow by conforming to
// TNQXWidthProgressFollower.
//
//     applyWidthProgress(*view, 0, true);            // read from where the view is now
//     notifyWidthProgressFollowers(*popoverContent); // at each step of a width change

#include <memory>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}

// A view told that the width progress may have changed.
class TNQXWidthProgressFollower {
public:
    virtual ~TNQXWidthProgressFollower() = default;
    virtual void updateWidthProgress() = 0;
};

// The progress at the content width `width`; the window mode's expanded flag for a width of 0 or less.
CGFloat widthProgressForContentWidth(CGFloat width);

// The progress where the view is: its popover's payload width, else its
// window's content width, else the outermost flex host's width above it.
CGFloat currentWidthProgress(const platform::appkit::View& view);

// Gives the view its share of `progress` (read afresh with `recompute`) as
// its alpha and hidden state; true when its info asks to follow the progress.
// A view shown again is laid out and restyled.
bool applyWidthProgress(platform::appkit::View& view, CGFloat progress, bool recompute);

// The followers at and below `view`: a hidden view is told itself, the followers below it are not.
void notifyWidthProgressFollowers(platform::appkit::View& view);

// `progress` applied to `view` and every view below it.
void applyWidthProgressToTree(platform::appkit::View& view, CGFloat progress);
// The same, keeping the views that follow the progress in `into`.
void collectWidthProgressViews(
    platform::appkit::View& view, std::vector<std::weak_ptr<platform::appkit::View>>& into, CGFloat progress);

// Every markup view starts out at the progress of where it is, disclosures
// tell the followers they uncover, and flex hosts bring the slots of a
// moving window up to date. Once; later calls do nothing.
void installWidthProgressFollowing();
