// Width progress: the number, where a view reads it, and its walks over view trees.
#include "TNQXWidthProgress.h"

#include <algorithm>
#include <mutex>

#include "platform/AppKit/Window.h"

#include "MarkupFlexHostView.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"
#include "QXView.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNQXCompactExpandingSlotView.h"
#include "TNQXCompactExpandingSlots.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXModifierRuntime.h"
#include "ViewRestyle.h"
#include "WindowMode.h"

using platform::appkit::View;

namespace {

// 430 is the compact width with its 20 points of chrome, 266 the way from there to the expanded width.
constexpr CGFloat kCompactContentWidth = WindowMode::narrowWidth + 20;
constexpr CGFloat kWidthSpan = WindowMode::expandedWidth - WindowMode::narrowWidth;
// An eased share falls below this early: a share of 0.1 cubed is about 0.001, so such a view stays
// hidden for roughly the first tenth of its way in.
constexpr CGFloat kHiddenBelow = 0.001;

const QXInfo* infoOf(const View& view)
{
    // Null for a view that is not a markup view as well as for one without info. The pointer is
    // borrowed, not owned.
    const auto* markup = dynamic_cast<const QXView*>(&view);
    return markup ? markup->vlInfo().get() : nullptr;
}

} // namespace

CGFloat widthProgressForContentWidth(CGFloat width)
{
    auto& mode = WindowMode::shared();
    if (width <= 0)
        return mode.windowExpanded() ? 1 : 0;
    // The alert column's open part is taken off before the progress is worked out, so opening it
    // does not count as widening. With the column closed, 563 gives (563 − 430) / 266 = 0.5; with
    // it fully open, 587 gives the same.
    const CGFloat alert = mode.alertProgress(width - 20);
    const CGFloat progress = (width - (alert * WindowMode::alertWidth + kCompactContentWidth)) / kWidthSpan;
    return std::clamp<CGFloat>(progress, 0, 1);
}

CGFloat currentWidthProgress(const View& view)
{
    if (const auto window = view.window()) {
        CGFloat width = 0;
        const auto* popover = dynamic_cast<const TNQXMarkupPopoverWindow*>(window.get());
        if (popover && popover->payloadView())
            width = popover->payloadView()->bounds().size.width;
        else if (window->contentView())
            width = window->contentView()->bounds().size.width;
        // A window that has no width yet does not settle the matter; the flex hosts above the view
        // are tried next.
        if (width > 0)
            return widthProgressForContentWidth(width);
    }
    const View* outermost = nullptr;
    // The walk starts at the view itself and goes on after a match, so the last host found is the
    // outermost. With none, the width of 0 selects the expanded flag.
    for (const View* each = &view; each; each = each->superview().get())
        if (dynamic_cast<const MarkupFlexHostView*>(each))
            outermost = each;
    return widthProgressForContentWidth(outermost ? outermost->bounds().size.width : 0);
}

bool applyWidthProgress(View& view, CGFloat progress, bool recompute)
{
    const QXInfo* info = infoOf(view);
    if (!info)
        return false;
    const bool expanded = info->boolForKey("qxExpandedContent", false);
    const bool compact = info->boolForKey("qxCompactContent", false);
    if (!expanded && !compact)
        return false;
    // With `recompute` the `progress` argument is ignored, which is why callers can pass 0.
    CGFloat share = recompute ? currentWidthProgress(view) : progress;
    // A view that carries both keys is treated as expanded content. At progress 0.25 expanded
    // content gets 0.25 and compact content 0.75; eased, these become about 0.016 and 0.42, since
    // the cube is taken after the inversion.
    if (!expanded)
        share = 1 - share;
    if (info->boolForKey("qxWidthProgressEaseIn", false))
        share = share * share * share;
    if (!view.wantsLayer())
        view.setWantsLayer(true);
    setAlphaValueCancellingGlide(view, share);

    const bool hidden = share <= kHiddenBelow;
    // Layout and restyling run only when the view crosses the threshold, not at each step of a
    // width change.
    if (hidden != view.isHidden()) {
        view.setHidden(hidden);
        if (auto* markup = dynamic_cast<QXView*>(&view))
            markup->vlFlexLayout()->forceMarkNeedsLayout();
        // Styles that changed while it was hidden reach it now.
        if (!hidden && view.window())
            restyleSubtree(view, true);
    }
    return true;
}

void notifyWidthProgressFollowers(View& view)
{
    // The view is told before its subviews. Its own hidden state is not checked here, so a hidden
    // starting view still has its subviews visited.
    if (auto* follower = dynamic_cast<TNQXWidthProgressFollower*>(&view))
        follower->updateWidthProgress();
    // A copy: a follower may change the subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (!subview->isHidden())
            notifyWidthProgressFollowers(*subview);
        else if (auto* follower = dynamic_cast<TNQXWidthProgressFollower*>(subview.get()))
            follower->updateWidthProgress();
    }
}

void applyWidthProgressToTree(View& view, CGFloat progress)
{
    // One given number for the whole tree, without each view looking up its own surroundings.
    vlForViewAndSubviews(view, [&](View& each) { (void)applyWidthProgress(each, progress, false); });
}

void collectWidthProgressViews(View& view, std::vector<std::weak_ptr<View>>& into, CGFloat progress)
{
    vlForViewAndSubviews(view, [&](View& each) {
        if (applyWidthProgress(each, progress, false))
            into.push_back(each.weak_from_this());
    });
}

void installWidthProgressFollowing()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        modifierCallouts().widthProgressOpacity = [](View& view, double progress, bool fromWindow) {
            // `fromWindow` takes the place of `recompute`: when true, the progress handed in is
            // not used.
            return applyWidthProgress(view, progress, fromWindow);
        };
        QXMarkupDisclosureView::setWidthProgressListener([](View& view) { notifyWidthProgressFollowers(view); });
        followWindowContentWidthSlot().install("TNQXCompactExpandingSlotView",
            [](const auto&, platform::appkit::Window& window) { TNQXCompactExpandingSlotView::updateSlots(&window); });
    });
}
