// MarkupFlexHostView: the host of a markup subtree inside the platform's views, with the process-wide patches its
// layout relies on: fresh motions remembered, and layer redisplays skipped or held while boundaries move.
#pragma once

// Main queue only; the flags and tables here are plain process-wide state.
// The first host to take its info installs, once per process, the plain
// views' layer update (TNQXLayerPainting.h), the fresh-motion exchange on
// QXMotion's "markFresh" and the two layer redisplay patches: one over the
// platform's per-layer visible-rectangle change ("NS_viewVisibleRectDidChange"),
// which skips layers that displayed completely at their size and hidden
// markup views and, while a boundary moves or a popover follows its content,
// holds the rest until the movement ends; one over "display" of
// "NSViewBackingLayer" in its member table, which records whether a layer
// displayed completely (reached by the layers that route their display
// through the table, the containers' among them). A missing member leaves its
// patch out, and the views behave as the platform's.
//
//     MarkupFlexHostView::setBoundaryMoveInProgress(true);
//     ...                                              // visible-rectangle changes held
//     MarkupFlexHostView::setBoundaryMoveInProgress(false);
//     MarkupFlexHostView::flushDeferredLayerRedisplays();

#include <memory>

#include "QXFlexHostView.h"

namespace platform::quartz {
class Layer;
}
class QXMotion;

class MarkupFlexHostView : public QXFlexHostView {
public:
    explicit MarkupFlexHostView(CGRect frame = CGRectZero)
        : QXFlexHostView(frame)
    {
    }
    std::string className() const override { return "MarkupFlexHostView"; }

    // The base's part, then the process's patches, installed once.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;

    // Whether a motion marked fresh lies below `host`: a motion whose owner
    // cannot be read counts as lying under every host; motions no longer
    // fresh are forgotten. Installs the fresh-motion exchange first.
    static bool hasFreshMotion(const platform::appkit::View& host);
    // Once per process: "tn_markFresh" added to QXMotion and exchanged with
    // "markFresh" (through its slot): a fresh motion gets a visible opacity
    // target, then is remembered.
    static void installFreshMotionExchange();
    // Once per process (the attempt counts): the two layer redisplay patches.
    static void installLayerRedisplayPatches();
    // Runs or drops the held visible-rectangle changes: a view gone runs its
    // change, a hidden view's is dropped, one still wholly visible as before
    // stays held, one partly visible runs once.
    static void flushDeferredLayerRedisplays();
    // Empties the held changes without running them.
    static void clearDeferredLayerRedisplays();
    static size_t deferredLayerRedisplayCount();

    // A root host synchronises its layout to a moving boundary.
    static bool boundaryMoveInProgress();
    static void setBoundaryMoveInProgress(bool inProgress);
    // A markup popover window follows its content.
    static bool popoverFollowInProgress();
    static void setPopoverFollowInProgress(bool inProgress);
    // True only while the platform's own visible-rectangle change of a layer runs.
    static bool visibleRectChangeInProgress();

    // The layer's bounds size at its last complete display, if any.
    static std::optional<CGSize> completedDisplaySize(const platform::quartz::Layer& layer);
    // Whether the layer's view was last seen wholly inside its visible rectangle, if it was looked at.
    static std::optional<bool> fullyVisibleFlag(const platform::quartz::Layer& layer);
};

// Binds the host to its declared descriptor, once.
void TNQXRegisterMarkupFlexHostView();
