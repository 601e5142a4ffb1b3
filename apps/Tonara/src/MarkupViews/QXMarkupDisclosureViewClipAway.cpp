// QXMarkupDisclosureView's clip-away: its beginning, turns and end, the clip frame under a moving edge, the visible
// fraction, the per-frame step with its stall rules and poller, and the content measured and laid out at full size.
#include "QXMarkupDisclosureView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXListItemView.h"
#include "QXMarkupTransitionGhost.h"
#include "QXMotion.h"
#include "QXViewLookups.h"

using platform::appkit::View;

namespace {

// How long a clip holds its extent while nothing around it moves yet: the layouts that move its edge start late.
constexpr double kHoldWhileStill = 0.3;
// Frames in a row without progress after which a clip is over: a hide's second, a reveal's fourth.
constexpr int kHideStallLimit = 1;
constexpr int kRevealStallLimit = 3;
// Large enough for any content, finite so that hugging content measures its own size.
constexpr double kMeasureBound = 10000;

// The table holds weak pointers, so being listed never keeps a view alive, and readers must lock
// each entry before use. The vector is allocated once and never destroyed, so it stays usable
// while other statics are torn down at exit.
std::vector<std::weak_ptr<QXMarkupDisclosureView>>& clippingDisclosures()
{
    static auto& table = *new std::vector<std::weak_ptr<QXMarkupDisclosureView>>;
    return table;
}

// The frames below are in their superview's layout coordinates: from its top left, y downwards, as the layout
// proposes them, whatever the superview's flipping.
CGRect layoutFrameOf(const View& view)
{
    // Without a superview there is nothing to convert against, so the raw frame comes back. In an
    // unflipped superview with bounds from 0 to 200, a frame at y 150 with height 30 has its top
    // at 180 and gets layout y 200 - 180 = 20. localFrameIn is the inverse: 200 - 20 - 30 = 150.
    CGRect frame = view.frame();
    auto above = view.superview();
    if (!above)
        return frame;
    const CGRect bounds = above->bounds();
    frame.origin.x -= bounds.origin.x;
    frame.origin.y = above->isFlipped() ? frame.origin.y - bounds.origin.y : CGRectGetMaxY(bounds) - CGRectGetMaxY(frame);
    return frame;
}

CGRect localFrameIn(const View& superview, CGRect layout)
{
    const CGRect bounds = superview.bounds();
    layout.origin.x += bounds.origin.x;
    layout.origin.y = superview.isFlipped() ? bounds.origin.y + layout.origin.y
                                            : CGRectGetMaxY(bounds) - layout.origin.y - layout.size.height;
    return layout;
}

// Takes a layout point of one view to a layout point of another in three steps: into the first
// view's own coordinates, across with convertPointToView, then back to a distance from the second
// view's top left. Either view may be flipped or have a scrolled bounds origin.
CGPoint layoutPointIn(const View& from, CGPoint point, const View& to)
{
    if (&from == &to)
        return point;
    const CGRect fromBounds = from.bounds();
    const CGPoint local = CGPointMake(point.x + fromBounds.origin.x,
        from.isFlipped() ? fromBounds.origin.y + point.y : CGRectGetMaxY(fromBounds) - point.y);
    const CGPoint there = from.convertPointToView(local, &to);
    const CGRect toBounds = to.bounds();
    return CGPointMake(there.x - toBounds.origin.x,
        to.isFlipped() ? there.y - toBounds.origin.y : CGRectGetMaxY(toBounds) - there.y);
}

QXMotion* motionOf(const View& view)
{
    auto* helper = vlHelperMaybe(const_cast<View&>(view));
    return helper ? helper->motionIfExists() : nullptr;
}

bool motionMoves(const View& view)
{
    auto* motion = motionOf(view);
    return motion && motion->moving();
}

// A container moves while its window fits it, or while its motion carries it towards a layout frame it has not reached.
bool isMovingContainer(const View& container, bool horizontal)
{
    if (auto* host = dynamic_cast<const MarkupFlexHostView*>(&container); host && host->windowIsFitting())
        return true;
    if (!motionMoves(container))
        return false;
    auto* markup = dynamic_cast<QXView*>(const_cast<View*>(&container));
    // With no flex frame to compare against, a running motion alone counts as movement.
    if (!markup)
        return true;
    // Only the axis being clipped is compared. A container that merely slides, or resizes across
    // that axis, does not count as moving here.
    const CGRect flex = markup->vlFlexLayout()->frame();
    const CGRect bounds = container.bounds();
    return horizontal ? std::fabs(flex.size.width - bounds.size.width) > 0.5
                      : std::fabs(flex.size.height - bounds.size.height) > 0.5;
}

bool differsByMoreThanHalfAPoint(CGRect a, CGRect b)
{
    return std::fabs(a.size.width - b.size.width) > 0.5 || std::fabs(a.size.height - b.size.height) > 0.5
        || std::fabs(a.origin.x - b.origin.x) > 0.5 || std::fabs(a.origin.y - b.origin.y) > 0.5;
}

bool countsAsSibling(const View& sibling)
{
    return !sibling.isHidden() && !dynamic_cast<const QXMarkupTransitionGhost*>(&sibling);
}

bool hugsAcrossWithoutStretch(QXView& child)
{
    const auto& style = child.vlFlexLayout()->style();
    return style.hugs(QXFlexAxis::Horizontal) && !style.stretch[int(QXFlexAxis::Horizontal)];
}

// A layout animation under way below `view` stops where it is headed.
void stopLayoutAnimations(View& view)
{
    // The flag is cleared for the next layout and running motions jump to their targets.
    // relayoutContent calls this both before and after laying a child out, so that neither an
    // older animation nor one started by that layout leaves frames in between.
    vlForViewAndSubviews(view, [](View& each) {
        if (auto* markup = dynamic_cast<QXView*>(&each))
            markup->vlFlexLayout()->setAnimateNextLayout(false);
        if (auto* motion = motionOf(each); motion && motion->moving())
            motion->seedFrame(motion->targetFrame());
    });
}

// A list below takes up the frame its layout gave it, as lists do after a relayout they did not run.
void resyncEmbeddedLists(View& view)
{
    vlForViewAndSubviews(view, [](View& each) {
        auto* markup = dynamic_cast<QXView*>(&each);
        if (!markup || !dynamic_cast<QXCollectionView*>(&each))
            return;
        const CGRect flex = markup->vlFlexLayout()->frame();
        if (flex.size.width > 0 && !CGRectEqualToRect(flex, markup->vlFrame()))
            markup->vlSetFrame(flex);
    });
}

} // namespace

bool ClipAwayPoller::animateFrame(double /*frameTime*/, bool shouldStop)
{
    // The return value says whether polling is over: true when the view is gone, the clip has
    // ended or the driver wants to stop. The state is read again after the step because clipStep
    // may itself end the clip. The weak reference keeps the poller from holding the view alive.
    auto disclosure = m_disclosure.lock();
    if (!disclosure)
        return true;
    if (!disclosure->isClipAwayActive() || shouldStop)
        return true;
    disclosure->clipStep();
    return !disclosure->isClipAwayActive();
}

CGFloat QXMarkupDisclosureView::extent() const
{
    return mainAxisIsWidth() ? bounds().size.width : bounds().size.height;
}

CGFloat QXMarkupDisclosureView::fullExtent() const
{
    return mainAxisIsWidth() ? m_fullContentWidth : m_fullContentHeight;
}

void QXMarkupDisclosureView::ensurePoller()
{
    // One poller serves a whole clip, also when it turns round midway. endClipAway empties
    // m_clipPoller, which lets the next clip start a new one.
    if (m_clipPoller)
        return;
    m_clipPoller = std::make_shared<ClipAwayPoller>(std::static_pointer_cast<QXMarkupDisclosureView>(shared_from_this()));
    QXAnimationDriver::driver()->startAnimatingObject(m_clipPoller);
}

void QXMarkupDisclosureView::beginClipAway(bool exiting)
{
    // Calling this during a running clip turns it: the hold time, direction and stall count start
    // afresh, while the table entry and the pushed hidden state are left as they are.
    m_clipBeganAt = CACurrentMediaTime();
    if (!m_clipAwayActive) {
        m_clipAwayActive = true;
        addClippingDisclosure(std::static_pointer_cast<QXMarkupDisclosureView>(shared_from_this()));
        pushHiddenState();
    }
    m_exiting = exiting;
    m_clipStallFrames = 0;
    // Only the layout node takes on the wanted state here. The view itself stays unhidden while it
    // closes, and finishHiding hides it at the end.
    vlFlexLayout()->setHidden(m_desiredHidden);
    setClipsToBounds(true);
    if (wantsLayer())
        if (const auto& backing = layer())
            backing->setMasksToBounds(true);
    // A placed view's motion starts where it is: frames set while clipping
    // then never match a stale placement the layout would skip.
    if (vlWasPlaced())
        (void)vlHelper().motion();
    ensurePoller();
}

void QXMarkupDisclosureView::endClipAway()
{
    // The flag drops before anything else, so that pushHiddenState and later placements already
    // treat the view as one at rest. Ending a clip that is not active is allowed and still resets
    // the direction, the stall count and the poller.
    if (m_clipAwayActive) {
        m_clipAwayActive = false;
        removeClippingDisclosure(*this);
        pushHiddenState();
    }
    m_exiting = false;
    m_clipStallFrames = 0;
    // The member is emptied before the driver is told to stop, and the local reference keeps the
    // poller alive through that call.
    if (auto poller = std::move(m_clipPoller))
        QXAnimationDriver::driver()->stopAnimatingObject(poller.get());
    vlFlexLayout()->setHidden(m_desiredHidden);
    if (!isHidden())
        setOpacity(1);
    // The exchange runs first, so the request is used up even when the view is wanted hidden and
    // no catch-up follows.
    if (std::exchange(m_catchUpWhenUncovered, false) && !m_desiredHidden) {
        // The catch-up runs in a later turn of the main queue, outside the step or layout that
        // ended the clip. By then the view may be gone or covered again, hence the weak reference
        // and the second visibility check.
        platform::dispatch::Queue::main()->async([weak = std::weak_ptr<View>(shared_from_this())] {
            auto self = std::static_pointer_cast<QXMarkupDisclosureView>(weak.lock());
            if (self && !self->isHiddenOrHasHiddenAncestor())
                self->repeatWidthCatchUp();
        });
    }
}

void QXMarkupDisclosureView::finishHiding()
{
    if (!m_clipAwayActive || !m_desiredHidden)
        return;
    // The view is hidden before endClipAway, which would otherwise put the opacity back to 1.
    // Opacity goes to 0 only after the clip has ended, because vlSetOpacity answers with the
    // visible fraction while one is active.
    setHidden(true);
    pushHiddenState();
    vlFlexLayout()->setHidden(true);
    endClipAway();
    setOpacity(0);
    vlHelper().pushEffectiveAnimDisabled();
    // The guard at the top let only a wanted hide through, so a different value here means that
    // one of the calls above changed it.
    if (m_desiredHidden)
        return;
    // Wanted shown again while it closed: the reveal starts from here.
    setHidden(false);
    pushHiddenState();
    vlHelper().pushEffectiveAnimDisabled();
    // Measuring comes before the new clip's first frame, since clipFrame and visibleFraction both
    // depend on the full size.
    measureFullContent();
    beginClipAway(false);
    applyClipFrame();
}

std::shared_ptr<View> QXMarkupDisclosureView::movingContainer() const
{
    const bool horizontal = mainAxisIsWidth();
    // The nearest list item or flex host settles the answer, and the search does not go on past
    // it. For a flex host the outermost host is asked too, as it can be the one that moves. Null
    // means that no edge is moving.
    for (auto above = superview(); above; above = above->superview()) {
        if (dynamic_cast<QXListItemView*>(above.get()))
            return isMovingContainer(*above, horizontal) ? above : nullptr;
        if (dynamic_cast<QXFlexHostView*>(above.get())) {
            if (isMovingContainer(*above, horizontal))
                return above;
            auto outer = outermostMarkupFlexHost(*above);
            if (outer && outer != above && isMovingContainer(*outer, horizontal))
                return outer;
            return nullptr;
        }
    }
    return nullptr;
}

bool QXMarkupDisclosureView::containerMoves() const
{
    if (movingContainer())
        return true;
    // Broader than movingContainer: any motion of the direct superview counts, even one that does
    // not change the clipped axis.
    auto above = superview();
    return above && motionMoves(*above);
}

CGRect QXMarkupDisclosureView::clipFrame(CGRect proposed)
{
    auto above = superview();
    if (!above)
        return proposed;
    const bool horizontal = mainAxisIsWidth();
    const CGRect current = bounds();
    auto container = movingContainer();
    CGPoint origin = proposed.origin;
    if (container) {
        // The origin is expressed in the container's coordinates, so that the room left is
        // measured up to the container's edge and not the superview's.
        origin = layoutPointIn(*above, proposed.origin, *container);
    } else {
        // During the hold only the position and the size across follow the proposal, and the
        // extent stays as it is. Without this, a reveal would open at once into whatever room the
        // superview already has. Movement of the superview ends the hold early.
        if (CACurrentMediaTime() - m_clipBeganAt < kHoldWhileStill && !motionMoves(*above))
            return horizontal ? CGRectMake(proposed.origin.x, proposed.origin.y, current.size.width, proposed.size.height)
                              : CGRectMake(proposed.origin.x, proposed.origin.y, proposed.size.width, current.size.height);
        container = above;
    }

    CGRect result = proposed;
    if (horizontal) {
        const CGFloat available = std::max<CGFloat>(0, container->bounds().size.width - origin.x);
        // A full size of 1 or less counts as not measured yet, and the view then takes all the
        // room there is.
        result.size.width = m_fullContentWidth > 1 && m_fullContentWidth < available ? m_fullContentWidth : available;
        result.size.height = m_fullContentHeight > 1 ? m_fullContentHeight : proposed.size.height;
    } else {
        result.size.width = above->bounds().size.width;
        CGFloat height = container->bounds().size.height;
        auto owner = window();
        if (owner && owner->contentView() && container == outermostMarkupFlexHost(*this)) {
            // The height the host has once the window's frame, which moves first, has arrived.
            height = owner->contentRectForFrameRect(owner->frame()).size.height + container->bounds().size.height
                - owner->contentView()->bounds().size.height;
        }
        // In a container 300 high with the view at y 240, 60 points are available, so content of
        // 100 is cut to 60. Once the container reaches 400 there is room for 160 and the view
        // stops at its full 100.
        const CGFloat available = std::max<CGFloat>(0, height - origin.y);
        result.size.height = m_fullContentHeight > 1 && m_fullContentHeight < available ? m_fullContentHeight : available;
    }
    // Covered by an edge that moves in, never uncovered by one that moves out while it hides.
    if (m_exiting) {
        if (horizontal)
            result.size.width = std::min(result.size.width, current.size.width);
        else
            result.size.height = std::min(result.size.height, current.size.height);
    }
    return result;
}

void QXMarkupDisclosureView::applyClipFrame()
{
    auto above = superview();
    if (!above)
        return;
    // Rebuilds from the siblings the frame that layout would propose, lets clipFrame cut it, then
    // writes the result to motion and view together. This lets a clip follow its neighbours on
    // frames where no layout runs.
    const CGRect own = layoutFrameOf(*this);
    CGRect proposed = own;
    const auto siblings = above->subviews();
    if (mainAxisIsWidth()) {
        std::optional<CGFloat> rightEdge;
        for (const auto& sibling : siblings) {
            // Along the width only siblings earlier in the subview order push this view, so the
            // loop stops at the view itself. In the vertical case below, every other visible
            // sibling counts, whatever its order.
            if (sibling.get() == this)
                break;
            if (countsAsSibling(*sibling))
                rightEdge = std::max(rightEdge.value_or(-INFINITY), CGRectGetMaxX(layoutFrameOf(*sibling)));
        }
        // The gap is the one flexLayoutPlace last recorded at rest. If the sibling's right edge
        // has moved to 90 and the gap was 8, the view starts at 98.
        if (rightEdge)
            proposed.origin.x = *rightEdge + m_leadingGap;
        const CGRect flex = vlFlexLayout()->frame();
        if (flex.size.height > 0.5)
            proposed.origin.y = flex.origin.y;
        if (m_fullContentHeight > 1)
            proposed.size.height = m_fullContentHeight;
    } else {
        proposed.origin.x = 0;
        std::optional<CGFloat> bottomEdge;
        for (const auto& sibling : siblings) {
            if (sibling.get() == this || !countsAsSibling(*sibling))
                continue;
            const CGRect frame = layoutFrameOf(*sibling);
            CGFloat bottom = CGRectGetMaxY(frame);
            // A sibling shrinking towards its layout counts at the height it is headed for.
            if (auto* markup = dynamic_cast<QXView*>(sibling.get())) {
                const CGFloat measured = markup->vlFlexLayout()->measuredSize().height;
                // A sibling at y 10 that is still 80 high but measures 50 counts as ending at 60,
                // not 90. Measured heights up to half a point are ignored.
                if (measured > 0.5 && measured < frame.size.height - 0.5)
                    bottom = frame.origin.y + measured;
            }
            bottomEdge = std::max(bottomEdge.value_or(-INFINITY), bottom);
        }
        if (bottomEdge)
            proposed.origin.y = *bottomEdge;
        proposed.size.width = above->bounds().size.width;
    }

    const CGRect clipped = clipFrame(proposed);
    auto* motion = vlHelper().motionIfExists();
    // An unchanged frame is still written when the motion is fresh or moving, since the motion
    // could otherwise carry the view away from the clip's frame.
    if (differsByMoreThanHalfAPoint(clipped, own) || (motion && (motion->fresh() || motion->moving()))) {
        const CGRect local = localFrameIn(*above, clipped);
        if (motion) {
            // A fresh motion gets its frame and opacity targets and has both finished at once, so
            // it does not animate in from a starting value.
            if (motion->fresh()) {
                motion->setTargetFrame(local, 0);
                motion->finishChannels(QXMotion::kFrameChannels);
                motion->setTarget(1, QXMotion::kOpacity, false);
                motion->finishChannels(QXMotion::kOpacity);
            }
            motion->seedFrame(local);
        }
        setFrame(local);
    }
    // This must follow the frame change, because the fraction is read from the current bounds.
    if (m_clipAwayActive)
        QXView::vlSetOpacity(visibleFraction());
}

void QXMarkupDisclosureView::flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring)
{
    // Laying the content out at full size lays this node out too: the view stays where it is.
    if (m_layingOutContent && &layout == vlFlexLayout().get())
        return;
    // While clipping, the frame from layout is only a proposal: it is cut by clipFrame and set
    // without the spring, so that no animation competes with the per-frame steps.
    if (m_clipAwayActive) {
        vlSetFrame(clipFrame(frame), false);
        QXView::vlSetOpacity(visibleFraction());
        return;
    }
    QXDrawView::flexLayoutPlace(layout, frame, spring);
    auto above = superview();
    if (isHidden() || !above || !mainAxisIsWidth())
        return;
    std::optional<CGFloat> rightEdge;
    for (const auto& sibling : above->subviews()) {
        if (sibling.get() == this)
            break;
        if (countsAsSibling(*sibling))
            rightEdge = std::max(rightEdge.value_or(-INFINITY), CGRectGetMaxX(layoutFrameOf(*sibling)));
    }
    // Recorded only for a shown view that clips along its width, after the base class has placed
    // it. A sibling ending at 120 and a view starting at 128 give a gap of 8, and an overlap
    // counts as 0.
    if (rightEdge)
        m_leadingGap = std::max<CGFloat>(0, layoutFrameOf(*this).origin.x - *rightEdge);
}

void QXMarkupDisclosureView::vlSetOpacity(double opacity)
{
    // During a clip the caller's value is dropped, so opacity stays tied to how much of the view
    // shows.
    QXView::vlSetOpacity(m_clipAwayActive ? visibleFraction() : opacity);
}

double QXMarkupDisclosureView::visibleFraction() const
{
    const CGFloat full = fullExtent();
    // Without a measured full size there is no ratio, so the wanted state decides. Otherwise 30
    // points showing out of 120 give 0.25.
    if (full <= 1)
        return m_desiredHidden ? 0 : 1;
    return std::clamp<double>(extent() / full, 0, 1);
}

void QXMarkupDisclosureView::clipStep()
{
    // The layouts triggered below can lead back here through stepClippingDisclosures, so a nested
    // call returns at once.
    if (!m_clipAwayActive || m_inClipStep)
        return;
    // Held: a step may end the clip, and the poller's reference with it.
    auto self = shared_from_this();
    m_inClipStep = true;
    auto& helper = vlHelper();
    const bool wasHidden = m_desiredHidden;
    bool read = false;
    // The wanted state is read from the binding on each step, and "shown" wins over "value". The
    // two have opposite senses: a true "shown" reveals, a true "value" hides.
    if (helper.hasBinding("shown")) {
        m_desiredHidden = !helper.boolValueForName("shown", true);
        read = true;
    } else if (helper.hasBinding("value")) {
        m_desiredHidden = helper.boolValueForName("value", false);
        read = true;
    }
    if (read)
        pushHiddenState();
    // A change of mind turns the running clip round from its current extent. The hold time is not
    // restarted, and one layout is requested so that the surroundings move the other way.
    m_exiting = m_desiredHidden;
    vlFlexLayout()->setHidden(m_desiredHidden);
    if (m_desiredHidden != wasHidden) {
        animateNextLayout(*this);
        vlFlexLayout()->markNeedsLayout();
        vlTriggerLayout();
    }
    if (!mainAxisIsWidth())
        remeasureChangedChildren();

    const CGFloat before = extent();
    applyClipFrame();
    const CGFloat after = extent();
    const bool moving = containerMoves();
    const bool holding = CACurrentMediaTime() - m_clipBeganAt < kHoldWhileStill;
    if (m_desiredHidden) {
        // A hide is progressing while the container moves, the extent shrinks by more than half a
        // point, the hold lasts or the view is already closed. Only frames with none of these add
        // to the stall count, which must be unbroken to end the clip.
        if (moving || after < before - 0.5 || holding || after <= 0.5) {
            m_clipStallFrames = 0;
            checkEndOfHide();
        } else if (++m_clipStallFrames > kHideStallLimit) {
            finishHiding();
        } else {
            checkEndOfHide();
        }
    } else {
        if (moving || after > before + 0.5 || holding)
            m_clipStallFrames = 0;
        else
            ++m_clipStallFrames;
        // A reveal also ends at once when the view has left its window.
        if (m_clipStallFrames <= kRevealStallLimit && window()) {
            checkEndOfReveal();
        } else {
            // The clip ends before layout is requested, so that flexLayoutPlace takes the resting
            // path and gives the view its uncut frame.
            endClipAway();
            vlFlexLayout()->markNeedsLayout();
            vlTriggerLayout();
        }
    }
    m_inClipStep = false;
}

void QXMarkupDisclosureView::checkEndOfHide()
{
    // A closed view under a container that still moves stays in its clip, and later steps ask
    // again.
    if (extent() <= 0.5 && !containerMoves())
        finishHiding();
}

void QXMarkupDisclosureView::checkEndOfReveal()
{
    const CGFloat full = fullExtent();
    // Unmeasured content never ends a reveal here and leaves that to the stall count. With a full
    // size of 100, an extent of 99.6 is near enough.
    if (containerMoves() || full <= 1 || full > extent() + 0.5)
        return;
    endClipAway();
    vlFlexLayout()->markNeedsLayout();
    vlTriggerLayout();
    if (!m_desiredHidden)
        return;
    // Wanted hidden again by the time it opened: it closes from here.
    captureFullSize();
    beginClipAway(true);
    applyClipFrame();
}

void QXMarkupDisclosureView::captureFullSize()
{
    const CGSize size = bounds().size;
    // An axis that is collapsed to 1 point or less keeps the size known before.
    if (size.height > 1)
        m_fullContentHeight = size.height;
    if (size.width > 1)
        m_fullContentWidth = size.width;
}

CGFloat QXMarkupDisclosureView::availableWidth()
{
    auto above = superview();
    // A superview 300 wide with insets of 10 on both sides and a left margin of 8 leaves 272.
    // Without a usable superview the view's own width stands in, and the result is at least 1
    // either way.
    if (above && above->bounds().size.width > 0) {
        CGFloat width = above->bounds().size.width;
        if (auto* parent = dynamic_cast<QXView*>(above.get())) {
            const auto& insets = parent->vlFlexLayout()->style().insets;
            width -= insets.left + insets.right;
        }
        const auto& margins = vlFlexLayout()->style().margins;
        return std::max<CGFloat>(1, width - margins.left - margins.right);
    }
    return std::max<CGFloat>(1, bounds().size.width);
}

void QXMarkupDisclosureView::measureFullContent()
{
    // The content's own nodes measure it, not the leaf the view stands for
    // while it clips: its children are brought in line as for a view at rest.
    const bool wasClipping = std::exchange(m_clipAwayActive, false);
    vlSyncFlexChildren();
    m_clipAwayActive = wasClipping;
    auto& flex = *vlFlexLayout();
    CGSize measured;
    CGFloat width = 0;
    if (mainAxisIsWidth()) {
        width = std::max<CGFloat>({bounds().size.width, m_fullContentWidth, 1});
        measured = flex.measure(CGSizeMake(kMeasureBound, kMeasureBound));
    } else {
        const CGFloat available = availableWidth();
        width = available;
        std::vector<QXView*> visible;
        // If each visible child hugs its width, the content is measured at the widest of them:
        // children of 120 and 180 in 300 points give 180. A single child that stretches or is no
        // markup view brings back the full available width.
        bool allHug = true;
        for (const auto& child : subviews()) {
            if (child->isHidden())
                continue;
            auto* markup = dynamic_cast<QXView*>(child.get());
            if (!markup || !hugsAcrossWithoutStretch(*markup)) {
                allHug = false;
                break;
            }
            visible.push_back(markup);
        }
        if (allHug && !visible.empty()) {
            CGFloat widest = 0;
            for (auto* child : visible)
                widest = std::max<CGFloat>(widest, child->vlFlexLayout()->measure(CGSizeMake(available, kMeasureBound)).width);
            if (widest > 0)
                width = std::min(widest, available);
        }
        measured = flex.measure(CGSizeMake(width, kMeasureBound));
    }
    if (measured.height > 1)
        m_fullContentHeight = measured.height;
    if (measured.width > 1)
        m_fullContentWidth = measured.width;
    // Measurements of 1 or less did not replace the known size. If none was known, the current
    // bounds serve, so both full sizes are at least 1 from here on.
    if (m_fullContentHeight < 1)
        m_fullContentHeight = std::max<CGFloat>(1, bounds().size.height);
    if (m_fullContentWidth < 1)
        m_fullContentWidth = std::max<CGFloat>(1, bounds().size.width);
    const CGFloat layoutWidth = mainAxisIsWidth() ? std::max<CGFloat>(1, m_fullContentWidth) : width;
    // The flag makes flexLayoutPlace ignore this view's own node, so the children get their
    // full-size frames while the view keeps its clipped one.
    m_layingOutContent = true;
    flex.layoutInBounds(CGRectMake(0, 0, layoutWidth, m_fullContentHeight));
    m_layingOutContent = false;
}

CGFloat QXMarkupDisclosureView::relayoutContent()
{
    ++m_contentRelayouts;
    if (mainAxisIsWidth())
        return 0;
    const CGFloat width = availableWidth();
    CGFloat contentHeight = 0;
    // Children are laid out one by one at their full height, from the origin they already have.
    // The result is the lowest bottom edge: a child at y 40 measuring 60 gives 100. A view that
    // clips along its width returns 0 and lays out nothing.
    for (const auto& child : subviews()) {
        auto* markup = dynamic_cast<QXView*>(child.get());
        if (!markup || child->isHidden() || dynamic_cast<QXMarkupTransitionGhost*>(child.get()))
            continue;
        stopLayoutAnimations(*child);
        auto& flex = *markup->vlFlexLayout();
        const CGSize measured = flex.measure(CGSizeMake(width, kMeasureBound));
        const CGFloat childWidth
            = hugsAcrossWithoutStretch(*markup) ? std::min<CGFloat>(std::max<CGFloat>(1, measured.width), width) : width;
        const CGRect current = flex.frame();
        flex.layoutInBounds(CGRectMake(current.origin.x, current.origin.y, childWidth, measured.height));
        stopLayoutAnimations(*child);
        resyncEmbeddedLists(*child);
        contentHeight = std::max<CGFloat>(contentHeight, current.origin.y + measured.height);
    }
    return contentHeight;
}

void QXMarkupDisclosureView::remeasureChangedChildren()
{
    const CGFloat width = availableWidth();
    bool changed = false;
    for (const auto& child : subviews()) {
        auto* markup = dynamic_cast<QXView*>(child.get());
        if (!markup || child->isHidden() || dynamic_cast<QXMarkupTransitionGhost*>(child.get()))
            continue;
        const bool needs = markup->vlFlexLayout()->needsLayout();
        // A hugging child may be narrower than the available width, so only the others count as
        // out of date when their width differs.
        const bool offWidth = std::fabs(child->bounds().size.width - width) > 0.5 && !hugsAcrossWithoutStretch(*markup);
        changed |= needs || offWidth;
    }
    if (!changed)
        return;
    const CGFloat height = relayoutContent();
    // While hiding, the old full height stays, so the visible fraction keeps its scale as the view
    // closes. Heights of 1 or less and changes within half a point are also passed over.
    if (m_desiredHidden || height <= 1 || std::fabs(height - m_fullContentHeight) <= 0.5)
        return;
    m_fullContentHeight = height;
    animateNextLayout(*this);
    if (auto* parent = dynamic_cast<QXView*>(superview().get()))
        parent->vlFlexLayout()->markNeedsLayout();
    vlTriggerLayout();
}

void QXMarkupDisclosureView::addClippingDisclosure(const std::shared_ptr<QXMarkupDisclosureView>& disclosure)
{
    auto& table = clippingDisclosures();
    // Entries whose views are gone are cleared out on the way, and a view already listed is not
    // added twice.
    std::erase_if(table, [](const auto& held) { return held.expired(); });
    if (std::none_of(table.begin(), table.end(), [&](const auto& held) { return held.lock() == disclosure; }))
        table.push_back(disclosure);
}

void QXMarkupDisclosureView::removeClippingDisclosure(const QXMarkupDisclosureView& disclosure)
{
    std::erase_if(clippingDisclosures(), [&](const auto& held) {
        auto live = held.lock();
        return !live || live.get() == &disclosure;
    });
}

bool QXMarkupDisclosureView::isClippingDisclosure(const QXMarkupDisclosureView& disclosure)
{
    const auto& table = clippingDisclosures();
    // An expired entry locks to null, which never equals the address of a live view.
    return std::any_of(table.begin(), table.end(), [&](const auto& held) { return held.lock().get() == &disclosure; });
}

namespace {

// A copy, since a step may end a clip and take its disclosure out of the table.
std::vector<std::shared_ptr<QXMarkupDisclosureView>> clippingBelow(const View& view, bool includingView)
{
    std::vector<std::shared_ptr<QXMarkupDisclosureView>> found;
    for (const auto& held : clippingDisclosures()) {
        auto disclosure = held.lock();
        if (!disclosure || (!includingView && disclosure.get() == &view))
            continue;
        if (disclosure->isDescendantOf(view))
            found.push_back(std::move(disclosure));
    }
    return found;
}

} // namespace

void QXMarkupDisclosureView::stepClippingDisclosures(View& view)
{
    // Includes the view itself when it is clipping. The returned vector holds strong references
    // for the whole loop, so a step that ends one clip cannot free a later disclosure.
    for (const auto& disclosure : clippingBelow(view, true))
        disclosure->clipStep();
}

void QXMarkupDisclosureView::reseatClippingDisclosures(View& view)
{
    // Only the frames are recomputed: no stall is counted and no clip is ended, and the view
    // itself is left out.
    for (const auto& disclosure : clippingBelow(view, false))
        disclosure->applyClipFrame();
}
