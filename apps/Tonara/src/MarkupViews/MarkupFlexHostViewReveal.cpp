// MarkupFlexHostView: fresh views revealed in place, the window fit's height and content fit, views pinned to the
// bottom, and the bounded re-runs of the layout pass.
#include "MarkupFlexHostView.h"

#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupTransition.h"
#include "QXMotion.h"
#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

using platform::appkit::View;

namespace {

// Upper bound on layout passes that scheduleLayoutRerun() queues one after another. With 3, the
// passes that leave the layout dirty raise the count to 1, 2 and 3, and the next dirty one queues
// nothing. Only a pass that ends clean sets the count back to 0.
constexpr int kMostRerunsInARow = 3;

// Null when the view is in no window or in one that is not a QXWindow, so callers test it before
// use. The pointer does not keep the window alive.
QXWindow* runtimeWindow(const View& view)
{
    return dynamic_cast<QXWindow*>(view.window().get());
}

bool placingImposedWidth(const View& view)
{
    auto owner = view.window();
    return owner && isPlacingImposedWidth(*owner);
}

// Where the view is, fully opaque, at once.
void placeInPlace(QXMotion& motion, CGRect frame)
{
    motion.setTargetFrame(frame, 0);
    motion.finishChannels(QXMotion::kFrameChannels);
    motion.setTarget(1.0, QXMotion::kOpacity, false);
    motion.finishChannels(QXMotion::kOpacity);
}

// Stops at a pinned view, so a pinned view inside another is not collected. Views that are no
// QXView are still searched. The references are weak because the host caches the list and must not
// keep removed views alive.
void collectPinned(View& view, std::vector<MarkupFlexHostView::Weak<View>>& pinned)
{
    for (const auto& subview : view.subviews()) {
        auto* markup = dynamic_cast<QXView*>(subview.get());
        const auto& info = markup ? markup->vlInfo() : nullptr;
        if (info && info->boolForKey("qxPinnedToWindowBottom", false)) {
            pinned.push_back({subview});
            continue;
        }
        collectPinned(*subview, pinned);
    }
}

} // namespace

// Runs only when some view below has a fresh motion and no boundary synchronisation is on, here or
// in an outer host. It reveals those views where they stand, then lays out with animation at a
// height chosen for the present state of the window.
void MarkupFlexHostView::layoutForFreshMotions()
{
    if (m_synchronizeLayoutToBoundaryWhileMoving || outerHostSynchronizesBoundary() || !hasFreshMotion(*this))
        return;
    // Comes before the layout, so that views revealed in place already have their current frame
    // when the animated pass hands out new ones.
    flushRevealOfFreshMotions(*this);
    auto& flex = vlFlexLayout();
    flex->setAnimateNextLayout(true);
    const CGRect area = bounds();
    auto outermost = outermostMarkupFlexHost(*this);
    const auto* fitHost = outermost ? outermost.get() : this;
    auto* runtime = runtimeWindow(*this);
    CGFloat height;
    // A nested host at least half a point off the outermost host's height keeps its own. During a
    // window fit the recorded destination counts, since the present bounds are only a step on the
    // way. Otherwise the content may exceed the bounds but not shrink below them: bounds of 200
    // with content of 260 give 260, bounds of 400 give 400.
    if (outermost && outermost.get() != this && std::fabs(outermost->bounds().size.height - area.size.height) >= 0.5)
        height = area.size.height;
    else if (fitHost->m_boundaryLayout.windowFitDestinationHeight && runtime && runtime->animating())
        height = *fitHost->m_boundaryLayout.windowFitDestinationHeight;
    else
        height = std::max(area.size.height, flex->measure(CGSizeMake(area.size.width, QXFlexLayout::kOpen)).height);
    flex->layoutInBounds(CGRectMake(area.origin.x, area.origin.y, area.size.width, height));
}

void MarkupFlexHostView::flushRevealOfFreshMotions(View& view)
{
    vlForViewAndSubviews(view, [](View& each) {
        auto* helper = vlHelperMaybe(each);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        if (!motion || !motion->fresh())
            return;
        auto* disclosure = dynamic_cast<QXMarkupDisclosureView*>(&each);
        if (!disclosure) {
            // The transitions bring these in themselves.
            if (QXMarkupTransition::flexHostShouldAnimate(each) || QXMarkupTransition::insertOnFirstFrame(each))
                return;
            placeInPlace(*motion, each.frame());
            return;
        }
        // insertOnFirstFrame() may start an insertion, so it is asked only when no clip-away is
        // active. Once it has taken the view, the pending reveal is dropped, or the view would be
        // revealed twice.
        if (!disclosure->isClipAwayActive() && QXMarkupTransition::insertOnFirstFrame(each)) {
            disclosure->setPendingAnimatedReveal(false);
            return;
        }
        placeInPlace(*motion, each.frame());
        // Must follow placeInPlace(), which sets the full frame; the clip frame would be
        // overwritten the other way round.
        if (disclosure->isClipAwayActive())
            disclosure->applyClipFrame();
        else if (disclosure->pendingAnimatedReveal())
            disclosure->QXView::vlSetOpacity(1);
        disclosure->setPendingAnimatedReveal(false);
    });
}

// Keeps the height that layoutForFreshMotions() uses while a window fit runs. A pass that places
// an imposed width leaves the value as it is; once the window stops animating it is cleared, and
// heights are measured again.
void MarkupFlexHostView::updateWindowFitDestinationHeight()
{
    if (placingImposedWidth(*this))
        return;
    auto& height = m_boundaryLayout.windowFitDestinationHeight;
    auto* runtime = runtimeWindow(*this);
    if (isRootHost() && runtime && runtime->animating()) {
        // A window laying out for its target gives the height itself.
        if (!runtime->contentLayoutUsesTarget())
            height = bounds().size.height;
        return;
    }
    height.reset();
}

// True in exactly the case where updateWindowFitDestinationHeight() records the bounds height, so
// the two conditions must change together.
bool MarkupFlexHostView::needsBaseLayoutForWindowFit() const
{
    auto* runtime = runtimeWindow(*this);
    return isRootHost() && runtime && runtime->animating() && !placingImposedWidth(*this)
        && !runtime->contentLayoutUsesTarget();
}

void MarkupFlexHostView::layoutBottomPinnedViews()
{
    if (!isRootHost() || outermostMarkupFlexHost(*this).get() != this)
        return;
    auto& pinned = m_boundaryLayout.bottomPinnedViews;
    // The tree is walked only while the list is unset. An empty result is kept too, which spares
    // hosts without pinned views the walk on every pass.
    if (!pinned) {
        pinned.emplace();
        collectPinned(*this, *pinned);
    }
    if (pinned->empty())
        return;
    const CGRect area = bounds();
    const bool heightMismatch = std::fabs(vlFlexLayout()->frame().size.height - area.size.height) > 0.5;
    auto* runtime = runtimeWindow(*this);
    const bool followBottom = heightMismatch || (runtime && runtime->animating()) || m_synchronizeLayoutToBoundaryWhileMoving;
    // The host's actual bottom edge, whichever way its y runs.
    const CGPoint bottom = CGPointMake(area.origin.x, isFlipped() ? CGRectGetMaxY(area) : CGRectGetMinY(area));
    for (const auto& held : *pinned) {
        auto view = held.value.lock();
        if (!view || !view->isDescendantOf(*this))
            continue;
        auto above = view->superview();
        auto* markup = dynamic_cast<QXView*>(view.get());
        auto* container = dynamic_cast<QXView*>(above.get());
        // The arithmetic below takes y as growing downwards, so a superview that is not flipped is
        // left out.
        if (!above || !above->isFlipped() || !markup || !container)
            continue;
        const CGRect placed = markup->vlFlexLayout()->frame();
        const CGRect containerFrame = container->vlFlexLayout()->frame();
        const CGFloat hostBottom = convertPointToView(bottom, above.get()).y;
        // Keeps the gap the layout left below the view. In a container laid out 100 high, a view
        // at y 60 with height 30 has a gap of 10; with the host's bottom at 140 it goes to 140 -
        // 10 - 30 = 100. When not following the bottom it stays at 60.
        const CGFloat targetY = followBottom
            ? hostBottom - (containerFrame.size.height - CGRectGetMaxY(placed)) - placed.size.height
            : placed.origin.y;
        auto* helper = vlHelperMaybe(*view);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        if (std::fabs(CGRectGetMinY(view->frame()) - targetY) <= 0.25 && !(motion && motion->moving()))
            continue;
        // A motion still running could move the view away again after the origin is set.
        if (motion)
            motion->cancel();
        view->setFrameOrigin(CGPointMake(placed.origin.x, targetY));
    }
}

void MarkupFlexHostView::scheduleContentFitCheck()
{
    if (!isRootHost())
        return;
    // Runs in a later turn of the main queue, by which time the host may be gone, in another
    // window or synchronising, so all of this is asked again there.
    platform::dispatch::Queue::main()->async([weak = weakHost()] {
        auto host = weak.lock();
        if (!host)
            return;
        auto* runtime = runtimeWindow(*host);
        if (!runtime || host->synchronizeLayoutToBoundaryWhileMoving())
            return;
        const auto flex = host->flexFittingSize();
        // Calls the base class directly, because the host's own fittingSize() would first ask
        // flexFittingSize() again, which has just given none.
        const CGFloat fitting = flex ? flex->height : host->QXFlexHostView::fittingSize().height;
        if (std::fabs(fitting - host->bounds().size.height) > 0.5)
            runtime->requestContentFitOnAxes(QXWindow::kFitHeight, true);
    });
}

void MarkupFlexHostView::scheduleLayoutRerun()
{
    auto& reruns = m_boundaryLayout.consecutiveLayoutRerings;
    if (!vlFlexLayout()->needsLayout()) {
        reruns = 0;
        return;
    }
    // A layout that marks itself dirty on every pass would otherwise run for ever.
    if (reruns >= kMostRerunsInARow)
        return;
    ++reruns;
    // Another pass may have cleaned the layout before this block runs, hence the second look at
    // needsLayout().
    platform::dispatch::Queue::main()->async([weak = weakHost()] {
        if (auto host = weak.lock(); host && host->vlFlexLayout()->needsLayout())
            host->setNeedsLayout(true);
    });
}
