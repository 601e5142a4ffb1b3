// QXElementFrameExchange: what a markup element's frame change does before the runtime applies it: start an
// insertion, snap to a fill frame, glide or not during a boundary-synchronised pass; and the suppression that keeps
// an element that just became animatable from gliding into its first place within the same run-loop pass.
#pragma once

// Main queue only. Installed with the transitions' other exchanges
// (TNQXInstallTransitionExchanges): the frame exchange over
// "applyFrame:animated:", then, unless the standard defaults say
// "TNGlideOnAppear" (read at installing), the appear suppression over
// "pushEffectiveAnimDisabled" and "setAnimDisabled:" and its run-loop
// observer, which empties the appearing elements each time the main loop is
// about to wait (order 2000001, after the layer tree's commit).
//
//     QXElementFrameExchange::rowFillFrame() = [](const View& view) { return list->fillFrame(view); };

#include <functional>
#include <optional>

#include "platform/AppKit/View.h"

class QXElement;

struct QXElementFrameExchange {
    // The frame of a view that fills a list row through single-child
    // containers; none here until the lists answer it.
    using RowFillFrame = std::function<std::optional<CGRect>(const platform::appkit::View&)>;
    static RowFillFrame& rowFillFrame();

    // The exchange's body: the first step that decides ends it.
    static void applyFrame(const std::function<void(QXElement&, CGRect, bool)>& framework, QXElement& element,
        CGRect frame, bool animated);
    // Every view from `view` up is anchored and stretched on both axes until a flex host is reached.
    static bool fillsFlexHost(const platform::appkit::View& view);

    // Whether `element` became animatable in this pass of the main run loop.
    static bool isAppearing(const QXElement& element);
    static bool appearSuppressionInstalled();
    // `installed` hears each exchange that went in ("class selector replacement").
    using Installed = std::function<void(bool installed, const char* row)>;
    static void install(bool glideOnAppear, const Installed& installed);
    static void uninstallForTesting();
};
