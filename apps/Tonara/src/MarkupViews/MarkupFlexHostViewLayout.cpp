// MarkupFlexHostView: frame changes, the layout pass in its three cases and the layout synchronised to a moving
// boundary with its participants.
#include "MarkupFlexHostView.h"

#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupTransition.h"
#include "QXMotion.h"
#include "QXWindow.h"
#include "TNQXCompactExpandingSlots.h"
#include "TNQXPopoverContentFollow.h"

using platform::appkit::View;

namespace {

// Counts nested synchronizeBoundary passes over all hosts in the process, so boundarySyncDepth()
// stays above zero until the outermost pass has returned. A return placed between the increment
// and the decrement there would leave it raised for good.
int s_boundarySyncDepth = 0;

// The frame convention of the runtime: frames are applied again only past half a point.
bool differs(CGRect a, CGRect b)
{
    // Exactly half a point still counts as equal: x going from 10 to 10.5 is no difference, 10 to
    // 10.6 is one.
    return std::fabs(a.origin.x - b.origin.x) > 0.5 || std::fabs(a.origin.y - b.origin.y) > 0.5
        || std::fabs(a.size.width - b.size.width) > 0.5 || std::fabs(a.size.height - b.size.height) > 0.5;
}

QXMotion* motionOf(View& view)
{
    // Null both for a view without a helper and for a helper that has no motion yet, so callers
    // must test the result. Asking creates neither.
    auto* helper = vlHelperMaybe(view);
    return helper ? helper->motionIfExists() : nullptr;
}

void placeAt(View& view, CGRect target)
{
    if (auto* markup = dynamic_cast<QXView*>(&view))
        markup->vlSetFrame(target);
    else
        view.setFrame(target);
}

// A moving view is retargeted and finished, never left gliding past the
// boundary; a resting one is placed only when it is off.
void bringTo(View& view, CGRect target)
{
    // The new target is set before the channels are finished; the other order would finish them on
    // the old target. This branch places the view even when it is less than half a point off.
    auto* motion = motionOf(view);
    if (motion && motion->moving()) {
        motion->setTargetFrame(target, 0);
        motion->finishChannels(QXMotion::kFrameChannels);
        placeAt(view, target);
        return;
    }
    if (!differs(view.frame(), target))
        return;
    // A resting motion is given the frame before the view is, so that the two agree.
    if (motion)
        motion->seedFrame(target);
    placeAt(view, target);
}

// Both sides must be above zero: 300 by 0 fails, and so does a side that is not a number.
bool positive(CGSize size)
{
    return size.width > 0 && size.height > 0;
}

// Walks depth first, a parent before its subviews, and this is the order in which
// runBoundarySynchronizers later calls the participants. The view passed in is not tested itself,
// only what lies below it.
void collectSynchronizers(View& view, std::vector<std::shared_ptr<MarkupBoundaryLayoutSynchronizing>>& found)
{
    for (const auto& subview : view.subviews()) {
        if (auto participant = std::dynamic_pointer_cast<MarkupBoundaryLayoutSynchronizing>(subview))
            found.push_back(participant);
        collectSynchronizers(*subview, found);
    }
}

} // namespace

// Needs the host to be owned by a shared pointer already, so it cannot be used from a constructor.
std::weak_ptr<MarkupFlexHostView> MarkupFlexHostView::weakHost()
{
    return std::static_pointer_cast<MarkupFlexHostView>(shared_from_this());
}

int MarkupFlexHostView::boundarySyncDepth()
{
    return s_boundarySyncDepth;
}

// A host placed directly in a plain AppKit view is a root as well; only a QXView directly above
// makes it nested.
bool MarkupFlexHostView::isRootHost() const
{
    auto above = superview();
    return !above || !dynamic_cast<QXView*>(above.get());
}

// Answers for root hosts only. A nested host gets false even while its window animates, and a host
// outside a window fails both casts and gets false too.
bool MarkupFlexHostView::windowIsFitting() const
{
    if (!isRootHost())
        return false;
    auto owner = window();
    if (auto* runtime = dynamic_cast<QXWindow*>(owner.get()); runtime && runtime->animating())
        return true;
    if (auto* popover = dynamic_cast<TNQXPopoverContentFollow*>(owner.get()))
        return popover->isFollowingContent();
    return false;
}

// A nested host moves only by its own motion; a root host also counts as moving while its window
// is being fitted.
bool MarkupFlexHostView::isMoving() const
{
    auto* motion = motionOf(const_cast<MarkupFlexHostView&>(*this));
    return (motion && motion->moving()) || windowIsFitting();
}

// False for the outermost host itself, which answers for its own boundary through its flag.
bool MarkupFlexHostView::outerHostSynchronizesBoundary() const
{
    auto outermost = outermostMarkupFlexHost(*this);
    return outermost && outermost.get() != this && outermost->synchronizeLayoutToBoundaryWhileMoving();
}

void MarkupFlexHostView::fillBoundary(CGSize size)
{
    if (!positive(size))
        return;
    const CGRect target = CGRectMake(0, 0, size.width, size.height);
    // Placing a child may change the subviews (a ghost leaving): walk a copy.
    const auto children = subviews();
    for (const auto& child : children) {
        if (dynamic_cast<QXMarkupTransitionGhost*>(child.get()))
            continue;
        // With the flag on, every child except a ghost takes the whole boundary; with it off, only
        // those that fillsHostBoundary accepts. For a boundary of 400 by 300 the child's frame
        // becomes (0, 0, 400, 300).
        if (!m_synchronizeLayoutToBoundaryWhileMoving && !fillsHostBoundary(*child))
            continue;
        bringTo(*child, target);
        fillAnchoredDescendants(*child);
    }
}

// The descent stops at the first view that is not anchored and stretched, and leaves all below it
// alone. Sizes come from the parent's bounds, so the parent must be placed before this is called
// on it.
void MarkupFlexHostView::fillAnchoredDescendants(View& view)
{
    const CGSize size = view.bounds().size;
    const auto children = view.subviews();
    for (const auto& child : children) {
        if (!isAnchoredAndStretched(*child))
            continue;
        bringTo(*child, CGRectMake(0, 0, size.width, size.height));
        fillAnchoredDescendants(*child);
    }
}

void MarkupFlexHostView::viewFrameDidChange(CGRect oldFrame)
{
    QXFlexHostView::viewFrameDidChange(oldFrame);
    const CGSize size = frame().size;
    if (positive(bounds().size))
        fillBoundary(bounds().size);
    // During a synchronised move the content is not laid out here: the change is only marked
    // pending, and the next layout() passes it to synchronizeBoundary. Several frame changes
    // before that pass thus cost one layout.
    if (m_synchronizeLayoutToBoundaryWhileMoving && isMoving()) {
        m_boundaryLayout.boundarySyncPending = true;
        setNeedsLayout(true);
    }
    scheduleBoundarySettleCheck();
    if (!isMoving() && !outerHostSynchronizesBoundary()) {
        layoutForFreshMotions();
        QXMarkupDisclosureView::stepClippingDisclosures(*this);
        // The mark is kept when the next layout is to animate or a fresh motion is left under this
        // host, because that work still needs a real layout pass.
        auto& flex = vlFlexLayout();
        if (!flex->animatesNextLayout() && !hasFreshMotion(*this))
            flex->clearNeedsLayout();
    }
    // Called last, once the children have been placed, and also for an empty size.
    if (m_onBoundarySizeChange)
        m_onBoundarySizeChange(size);
}

void MarkupFlexHostView::layout()
{
    applyEnvironmentValues();
    updateWindowFitDestinationHeight();
    auto& state = m_boundaryLayout;
    const CGRect area = bounds();
    // First case, a synchronised move: content follows through synchronizeBoundary, and the base
    // layout runs only when a window fit asks for it.
    if (m_synchronizeLayoutToBoundaryWhileMoving && isMoving()) {
        if (needsBaseLayoutForWindowFit()) {
            vlFlexLayout()->markNeedsLayout();
            QXFlexHostView::layout();
            // Forgetting the last size keeps the half-point test in synchronizeBoundary from
            // skipping the pass that must follow the base layout.
            state.lastSynchronizedBoundarySize = CGSizeZero;
            state.boundarySyncPending = true;
        }
        if (state.boundarySyncPending) {
            // Lowered before the call, so that a request raised during the synchronisation
            // survives for a later pass.
            state.boundarySyncPending = false;
            synchronizeBoundary(area.size.width, area.size.height);
        }
        if (animatesNextBoundaryChange() && isRootHost())
            vlFlexLayout()->publishSpecifiedSize();
        layoutBottomPinnedViews();
        return;
    }
    // Second case, a move without the flag, or an outer host that is synchronising: the base
    // layout runs, but the settling work further down is left for a pass at rest.
    const bool outerSynchronizes = outerHostSynchronizesBoundary();
    if (isMoving() || outerSynchronizes) {
        if (windowIsFitting() && !state.didFlushRevealThisFitSpring && !outerSynchronizes) {
            // Once per fit: views made meanwhile appear in place rather than glide in from nowhere.
            state.didFlushRevealThisFitSpring = true;
            if (hasFreshMotion(*this))
                flushRevealOfFreshMotions(*this);
        }
        QXFlexHostView::layout();
        layoutBottomPinnedViews();
        // Only the outermost host flushes the held layers, so nested hosts do not repeat it.
        if (windowIsFitting() && outermostMarkupFlexHost(*this).get() == this)
            flushDeferredLayerRedisplays();
        return;
    }
    // Third case, at rest. Lowering this lets the next window fit have its single reveal flush.
    state.didFlushRevealThisFitSpring = false;
    if (m_synchronizeLayoutToBoundaryWhileMoving) {
        // The movement has just ended.
        if (state.boundarySyncPending) {
            // The last pending size must be laid out before the flag is lowered below, since
            // synchronizeBoundary returns at once without the flag.
            state.boundarySyncPending = false;
            synchronizeBoundary(area.size.width, area.size.height);
        }
        setSynchronizeLayoutToBoundaryWhileMoving(false);
        setClipsToBounds(false);
        vlForViewAndSubviews(*this, [this](View& view) {
            if (&view == this)
                return;
            // Descendants still in motion are seeded with the frame they have now. The host's own
            // motion is left out.
            if (auto* motion = motionOf(view); motion && motion->moving())
                motion->seedFrame(view.frame());
        });
        scheduleContentFitCheck();
    }
    layoutForFreshMotions();
    QXFlexHostView::layout();
    if (isRootHost() && positive(bounds().size))
        fillBoundary(bounds().size);
    QXMarkupDisclosureView::stepClippingDisclosures(*this);
    layoutBottomPinnedViews();
    scheduleLayoutRerun();
}

void MarkupFlexHostView::setSynchronizeLayoutToBoundaryWhileMoving(bool synchronize)
{
    // Stored first, because synchronizeFlagDidChange reads the member and takes no argument.
    m_synchronizeLayoutToBoundaryWhileMoving = synchronize;
    synchronizeFlagDidChange();
}

void MarkupFlexHostView::synchronizeFlagDidChange()
{
    auto& state = m_boundaryLayout;
    const bool synchronize = m_synchronizeLayoutToBoundaryWhileMoving;
    state.lastSynchronizedBoundarySize = CGSizeZero;
    state.boundarySyncPending = false;
    if (!synchronize && state.boundarySynchronizers) {
        // The list is moved out and forgotten before anyone is told, so a participant that ends
        // the synchronisation again from its callback finds no list and nobody is told twice. The
        // local copy also keeps the participants alive through the loop.
        const auto participants = std::move(*state.boundarySynchronizers);
        state.boundarySynchronizers.reset();
        for (const auto& participant : participants)
            participant->boundaryLayoutDidEnd();
    }
    if (isRootHost()) {
        const bool wasMoving = boundaryMoveInProgress();
        setBoundaryMoveInProgress(synchronize);
        // Held layers are released only when the move really ends and no popover follow still
        // needs them. The clear comes after the flush because the flush keeps layers that were and
        // still are wholly visible.
        if (wasMoving && !synchronize && !popoverFollowInProgress()) {
            flushDeferredLayerRedisplays();
            clearDeferredLayerRedisplays();
        }
    }
    if (synchronize) {
        fillBoundary(bounds().size);
        scheduleBoundarySettleCheck();
    }
}

void MarkupFlexHostView::scheduleBoundarySettleCheck()
{
    auto& state = m_boundaryLayout;
    if (!m_synchronizeLayoutToBoundaryWhileMoving || state.boundarySettleCheckScheduled)
        return;
    // One check at most is waiting at a time; the block lowers this again before it decides
    // anything. It holds the host weakly, so a host freed meanwhile is simply skipped.
    state.boundarySettleCheckScheduled = true;
    platform::dispatch::Queue::main()->async([weak = weakHost()] {
        auto host = weak.lock();
        if (!host)
            return;
        host->m_boundaryLayout.boundarySettleCheckScheduled = false;
        // A flag set with nothing moving ends at the pass this asks for.
        if (host->synchronizeLayoutToBoundaryWhileMoving() && !host->isMoving())
            host->setNeedsLayout(true);
    });
}

void MarkupFlexHostView::synchronizeBoundary(CGFloat width, CGFloat height)
{
    auto& state = m_boundaryLayout;
    auto& flex = vlFlexLayout();
    // The runtime's layout reads an infinite offer as an open one.
    const CGFloat used = state.windowFitDestinationHeight
        ? *state.windowFitDestinationHeight
        : std::max(height, flex->measure(CGSizeMake(width, QXFlexLayout::kOpen)).height);
    // The negated comparisons also turn away sizes that are not numbers. The last test stops a
    // pass from starting inside another on the same host.
    if (!m_synchronizeLayoutToBoundaryWhileMoving || !(width > 0) || !(used > 0) || state.isSynchronizingBoundaryLayout)
        return;
    const CGSize last = state.lastSynchronizedBoundarySize;
    // Both sides must be within half a point to skip: 300 to 300.3 at the same height does
    // nothing, while a last size reset to zero lets any real size through.
    if (std::fabs(width - last.width) < 0.5 && std::fabs(used - last.height) < 0.5)
        return;
    state.isSynchronizingBoundaryLayout = true;
    state.lastSynchronizedBoundarySize = CGSizeMake(width, used);
    ++s_boundarySyncDepth;
    if (auto owner = window())
        followWindowContentWidth(*owner);
    // Participants run after this layout, so they see the content's new frames; the needs-layout
    // mark is cleared after both, as the work is then done.
    flex->layoutInBounds(CGRectMake(0, 0, width, used));
    runBoundarySynchronizers();
    QXMarkupDisclosureView::stepClippingDisclosures(*this);
    flex->clearNeedsLayout();
    flushDeferredLayerRedisplays();
    --s_boundarySyncDepth;
    state.isSynchronizingBoundaryLayout = false;
}

void MarkupFlexHostView::runBoundarySynchronizers()
{
    auto& state = m_boundaryLayout;
    // Participants are collected once and kept until synchronizeFlagDidChange drops the list, so a
    // view added during the move does not join it. The list is stored before
    // boundaryLayoutWillBegin is called, so an end triggered from there still reaches
    // boundaryLayoutDidEnd.
    if (!state.boundarySynchronizers) {
        std::vector<std::shared_ptr<MarkupBoundaryLayoutSynchronizing>> found;
        collectSynchronizers(*this, found);
        state.boundarySynchronizers = found;
        for (const auto& participant : found)
            participant->boundaryLayoutWillBegin();
    }
    // A participant may end the synchronisation (and forget the list) while it follows.
    const auto participants = state.boundarySynchronizers ? *state.boundarySynchronizers
                                                          : std::vector<std::shared_ptr<MarkupBoundaryLayoutSynchronizing>> {};
    for (const auto& participant : participants) {
        // A participant outside a window or hidden is passed over for this step only; it stays in
        // the list and is still told of the end.
        if (auto* view = dynamic_cast<View*>(participant.get()); view && (!view->window() || view->isHiddenOrHasHiddenAncestor()))
            continue;
        participant->synchronizeBoundaryLayout();
    }
}
