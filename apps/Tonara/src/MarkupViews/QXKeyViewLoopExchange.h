// QXKeyViewLoopExchange: key-view steps (Tab, Shift-Tab and the programmatic ones) in markup windows that reach the
// focus stops inside list rows, whose views are recycled, and leave a list cleanly.
#pragma once

// Main queue only. Installed with the transitions' other exchanges
// (TNQXInstallTransitionExchanges) over the window's four key-view slots,
// in two layers. The lower one, for every window that is a QXWindow,
// recalculates the key-view loop before each step (rows come and go) and
// lets the lists step out of a list; the upper one, for every QXWindow,
// first lets the lists move the focus between the stops inside rows, and
// after a backward step lets them settle the focus on a list's last stop.
// A markup popover that asks for the platform's tab order
// (TNQXPopoverContentFollow::usesAppKitTabOrder) skips the upper layer.
//
// What the lists know is asked through listSteps(), whose members answer
// "nothing to do" until the lists fill them (QXWindowListKeyViews::install,
// run once when the lists register their classes):
//
//     QXKeyViewLoopExchange::listSteps().selectKeyViewThroughRows = [](QXWindow& window, const auto& from, bool backward) {
//         return QXWindowListKeyViews::selectKeyViewThroughRows(window, from, backward);
//     };

#include <functional>
#include <memory>

#include "platform/AppKit/Responder.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

class QXWindow;

struct QXKeyViewLoopExchange {
    struct ListSteps {
        // The view to focus next in the direction, when the first responder
        // is a list or one of its rows, or when the step enters or leaves a
        // list past the list view itself; none for the window's own step.
        std::function<std::shared_ptr<platform::appkit::View>(platform::appkit::Window&, bool backward)>
            nextKeyViewFromListRow;
        // With the first responder inside a row of a scrolled list: the list
        // brings the neighbouring row into view and builds it when the step
        // leaves the row; true when the rows changed.
        std::function<bool(platform::appkit::Window&, bool backward)> revealNeighbourRowForFirstResponder;
        // After a backward step that landed on a list or inside one from
        // outside it (`previous`, the first responder before the step; for a
        // field editor, the view it edits), the list's last stop takes the
        // focus and is scrolled into view.
        std::function<void(platform::appkit::Window&, const std::shared_ptr<platform::appkit::Responder>& previous)>
            settleBackwardFocusInList;
        // Moves the focus from `from` to the next (previous) stop inside list
        // rows and scrolls it into view; true when it moved.
        std::function<bool(QXWindow&, const std::shared_ptr<platform::appkit::View>& from, bool backward)>
            selectKeyViewThroughRows;
    };
    static ListSteps& listSteps();
    // Back to answering nothing.
    static void resetListSteps();

    // The lower layer's four exchanges, then the upper one's; `installed`
    // hears each that went in ("class selector replacement").
    using Installed = std::function<void(bool installed, const char* row)>;
    static void install(const Installed& installed);
    static void uninstallForTesting();
};
