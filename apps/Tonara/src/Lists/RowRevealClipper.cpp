// RowRevealClipper: the groups, the covers, the per-frame step and its presentation through masks, opacity and scale.
#include "RowRevealClipper.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXAfterAnimationTick.h"
#include "QXElement.h"
#include "QXMarkupTransition.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXView.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNQXListView.h"

using platform::appkit::View;
using platform::quartz::Layer;
using platform::quartz::Transaction;

namespace {

// Positions, heights and distances left are compared with the same slack the list uses for its
// rows, so both agree on when two edges meet.
constexpr CGFloat kTolerance = TNQXListView::kTolerance;
// A row with a neighbour is done this long after its first frame, whatever the neighbour does.
constexpr double kNeighbourLimit = 1.0;
// A group is done after this much of its time, at rest or not.
constexpr double kGroupLimit = 4.0;
// A group at rest is done once it ran this long.
constexpr double kGroupMinimum = 0.05;
// Fractions come from dividing positions, so an entering row counts as fully shown just short of 1
// instead of waiting for an exact match.
constexpr CGFloat kShownWhole = 0.999;
constexpr CGFloat kCoveredWhole = 0.001;

// Per-frame changes must not start implicit animations of their own.
struct NoImplicitActions {
    // The setting belongs to the transaction opened here and ends with its commit, so layer
    // changes have to sit inside this object's scope.
    NoImplicitActions()
    {
        Transaction::begin();
        Transaction::setDisableActions(true);
    }
    ~NoImplicitActions() { Transaction::commit(); }
};

// A mask shows content by its alpha, so opaque black lets the row through wherever the mask
// reaches. With the anchor at the corner, resizing the frame leaves the layer's position at the
// row's top edge.
std::shared_ptr<Layer> blackLayer()
{
    auto layer = Layer::create();
    layer->setAnchorPoint(CGPointMake(0, 0));
    layer->setBackgroundColor(platform::graphics::Color{0, 0, 0, 1});
    return layer;
}

// Null when the view has no helper or no motion yet; asking does not create one.
QXMotion* motionOf(View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper ? helper->motionIfExists() : nullptr;
}

// The model tells which row a view stands for at the moment, which storedCover needs because row
// views can be reused.
std::shared_ptr<QXModelBase> modelOf(View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper ? helper->model() : nullptr;
}

// The view gets a layer of its own, as a layer-backed view does.
void backWithLayer(View& view)
{
    view.setWantsLayer(true);
    view.adoptBackingLayer();
}

} // namespace

// Shared ownership is required: startRunning hands out shared_from_this(), and the queued blocks
// hold weak_from_this().
std::shared_ptr<RowRevealClipper> RowRevealClipper::create(const std::shared_ptr<TNQXListView>& list)
{
    return std::make_shared<RowRevealClipper>(PassKey{}, list);
}

RowRevealClipper::RowRevealClipper(PassKey, const std::shared_ptr<TNQXListView>& list) : m_list(list) { }

// Position at `seconds` of a spring released at rest from 0 towards 1. Mass and stiffness must be
// above zero. With mass 1, stiffness 100 and damping 20, omega is 10 and zeta is 1, so 0.1 s gives
// 1 - 2 * exp(-1), about 0.26. Below zeta 1 the result can pass 1 and swing back, which callers
// must expect.
double RowRevealClipper::revealProgress(const QXSpring& spring, double seconds)
{
    // Written so that a time that is not a number starts the curve too, where std::max would pass it on.
    const double t = seconds >= 0 ? seconds : 0.0;
    const double omega = std::sqrt(spring.stiffness / spring.mass);
    const double zeta = spring.damping / (2 * std::sqrt(spring.stiffness * spring.mass));
    if (zeta < 1) {
        // The branch keeps zeta under 1, so the root is above zero and can be divided by below.
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
    }
    // Springs damped beyond the critical point take the critical curve too; their extra damping
    // does not slow the reveal.
    return 1 - (1 + omega * t) * std::exp(-omega * t);
}

// One block per direction is open at a time, so rows entering and rows leaving in the same turn
// never share one. Code that reads a block's direction off any one of its records relies on this.
std::shared_ptr<RowRevealClipper::UncoveredBlock> RowRevealClipper::pendingBlock(bool entering)
{
    if (auto found = m_pendingBlocks.find(entering); found != m_pendingBlocks.end())
        return found->second;
    auto block = std::make_shared<UncoveredBlock>();
    block->spring = TNQXListView::listSpring();
    m_pendingBlocks[entering] = block;
    // Rows handed over in this turn share the block; the next turn starts another.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), entering] {
        // Only the map lets go of the block here; the tracked rows keep it alive through their own
        // pointers until the last of them is done.
        if (auto self = weak.lock())
            self->m_pendingBlocks.erase(entering);
    });
    return block;
}

// m_running keeps the clipper registered with the driver once, however many rows arrive.
// animateFrame clears it when no row is left, and the next row registers afresh.
void RowRevealClipper::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    installAnimationTickHook();
    QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
}

// Starts covering a row that leaves. The view stays in the list until advanceEntries finds it
// finished and takes it out, so callers must not remove it themselves while it is tracked.
void RowRevealClipper::exit(const ViewPointer& view)
{
    if (!view)
        return;
    // A view has at most one record. The old one has to go before findCover runs: a view still
    // listed as entering would be given a cover by index instead of by position.
    std::erase_if(m_tracked, [&](const Tracked& record) { return record.view == view; });
    if (auto* motion = motionOf(*view))
        motion->cancel();
    Tracked record;
    record.view = view;
    record.entering = false;
    if (m_list.lock()) {
        if (auto cover = findCover(*view)) {
            // The model is kept with the cover so that a view later reused for another row is no
            // longer taken for it.
            record.cover = cover;
            record.coverModel = modelOf(*cover);
        }
    }
    record.block = pendingBlock(false);
    m_tracked.push_back(std::move(record));
    // Masks and transforms live on the layer, and stepEntry ends a row without one at once.
    backWithLayer(*view);
    startRunning();
}

// Starts uncovering a row that comes in, or turns back one that was leaving. A row turned back
// keeps its present mask and opacity until the next frame and gets no scale from its transition.
void RowRevealClipper::enter(const ViewPointer& view)
{
    if (!view)
        return;
    // This must be read before the erase below, which drops the record it looks for.
    const bool wasExiting = std::any_of(m_tracked.begin(), m_tracked.end(),
        [&](const Tracked& record) { return record.view == view && !record.entering; });
    std::erase_if(m_tracked, [&](const Tracked& record) { return record.view == view; });
    Tracked record;
    record.view = view;
    record.entering = true;
    record.block = pendingBlock(true);
    if (!wasExiting) {
        if (auto transition = QXMarkupTransition::lookup(*view))
            record.scale = transition->insertion.reducedForMotion().scale;
    }
    m_tracked.push_back(std::move(record));
    backWithLayer(*view);
    if (!wasExiting) {
        // Nothing shows until the first frame measures it; a row taken back goes on from what it shows.
        if (const auto& layer = view->layer()) {
            NoImplicitActions quiet;
            auto mask = blackLayer();
            mask->setFrame(CGRectZero);
            layer->setMask(mask);
        }
        setAlphaValueCancellingGlide(*view, 0);
    }
    startRunning();
}

// Stops tracking without finishing: the view is neither removed nor recycled, and its opacity
// stays as last presented. cleanUp is the one that also restores opacity.
void RowRevealClipper::forget(View& view)
{
    auto found = std::find_if(m_tracked.begin(), m_tracked.end(), [&](const Tracked& record) { return record.view.get() == &view; });
    if (found == m_tracked.end())
        return;
    // Copied out because the erase below invalidates `found`.
    const CGFloat scale = found->scale;
    std::erase_if(m_tracked, [&](const Tracked& record) { return record.view.get() == &view; });
    if (const auto& layer = view.layer()) {
        NoImplicitActions quiet;
        layer->setMask(nullptr);
        if (scale != 1)
            layer->setTransform(CATransform3DIdentity);
    }
}

std::vector<RowRevealClipper::ViewPointer> RowRevealClipper::exitingViews() const
{
    std::vector<ViewPointer> views;
    for (const auto& record : m_tracked) {
        if (!record.entering)
            views.push_back(record.view);
    }
    return views;
}

std::vector<RowRevealClipper::ViewPointer> RowRevealClipper::trackedViews() const
{
    std::vector<ViewPointer> views;
    for (const auto& record : m_tracked)
        views.push_back(record.view);
    return views;
}

// Returns the match that has been tracked longest. `matches` runs while m_tracked is being walked,
// so it must not add or drop rows.
RowRevealClipper::ViewPointer RowRevealClipper::exitingViewWhere(const std::function<bool(View&)>& matches) const
{
    for (const auto& record : m_tracked) {
        if (!record.entering && matches(*record.view))
            return record.view;
    }
    return nullptr;
}

// --- Geometry.

std::pair<CGFloat, CGFloat> RowRevealClipper::topDown(CGRect frame) const
{
    auto list = m_list.lock();
    if (!list || list->isFlipped())
        return {CGRectGetMinY(frame), CGRectGetMaxY(frame)};
    // In an unflipped list y grows upwards, so both edges are mirrored and swapped. With a list
    // 600 high, a frame from 500 to 540 becomes 60 to 100, and callers can treat larger as lower
    // throughout.
    const CGFloat height = list->bounds().size.height;
    return {height - CGRectGetMaxY(frame), height - CGRectGetMinY(frame)};
}

// Finds the row whose top edge uncovers or covers `view`. An entering row takes the next one by
// index; any other takes the nearest shown row by position, at or below its top edge. For a
// leaving row at 100 with candidates at 60, 140 and 180, that is the one at 140.
RowRevealClipper::ViewPointer RowRevealClipper::findCover(View& view) const
{
    auto list = m_list.lock();
    if (!list)
        return nullptr;
    std::set<const View*> entering;
    for (const auto& record : m_tracked) {
        if (record.entering)
            entering.insert(record.view.get());
    }
    if (entering.contains(&view))
        return list->nextRowBelowByIndex(view, entering);
    const CGFloat edge = topDown(view.frame()).first;
    ViewPointer best;
    CGFloat bestEdge = 0;
    for (const auto& [key, candidate] : list->viewMap()) {
        if (candidate.get() == &view || candidate->isHidden() || entering.contains(candidate.get()))
            continue;
        auto index = list->indexForKey(key);
        // Views whose key the list no longer indexes, or whose row has no height, cannot cover
        // anything.
        if (!index || *index >= list->heights().size() || list->heights()[*index] <= 0)
            continue;
        const CGFloat candidateEdge = topDown(candidate->frame()).first;
        if (candidateEdge > edge - kTolerance && (!best || candidateEdge < bestEdge)) {
            best = candidate;
            bestEdge = candidateEdge;
        }
    }
    return best;
}

// The remembered cover, if it still stands for the same row; null once it was hidden, moved,
// reused or dropped. A cover without a model never qualifies, so its row is treated as uncovered.
RowRevealClipper::ViewPointer RowRevealClipper::storedCover(const Tracked& record) const
{
    auto list = m_list.lock();
    auto cover = record.cover.lock();
    if (!list || !cover || cover->superview().get() != list.get() || cover->isHidden())
        return nullptr;
    auto model = record.coverModel.lock();
    if (!model || modelOf(*cover) != model)
        return nullptr;
    // Being a subview is not enough, as leaving rows remain subviews until they finish; the list
    // must also still hold the view as a row.
    for (const auto& [key, view] : list->viewMap()) {
        (void)key;
        if (view == cover)
            return cover;
    }
    return nullptr;
}

// The span, measured from the top, of the block's rows that have no cover: rows at 100 to 140 and
// 140 to 200 give 100 to 200. Nothing is returned when each row has a cover or the span is empty.
std::optional<std::pair<CGFloat, CGFloat>> RowRevealClipper::blockExtent(const UncoveredBlock& block) const
{
    auto list = m_list.lock();
    if (!list)
        return std::nullopt;
    std::optional<CGFloat> top, bottom;
    bool exiting = false;
    for (const auto& record : m_tracked) {
        if (record.block.get() != &block || record.view->superview().get() != list.get())
            continue;
        const bool covered = record.entering ? findCover(*record.view) != nullptr : storedCover(record) != nullptr;
        if (covered)
            continue;
        const auto [rowTop, rowBottom] = topDown(record.view->frame());
        top = top ? std::min(*top, rowTop) : rowTop;
        bottom = bottom ? std::max(*bottom, rowBottom) : rowBottom;
        // A block holds one direction, so whichever record comes last speaks for the whole block.
        exiting = !record.entering;
    }
    if (!top || !bottom || !(*top < *bottom))
        return std::nullopt;
    if (exiting && list->isFlipped()) {
        // Rows leaving the end close up to where the content now ends, when that is higher still.
        const CGFloat end = list->contentHeight() - list->bottomHeight() - list->contentInsets().bottom;
        // With leaving rows at 200 to 300 and content now ending at 150, the span becomes 150 to
        // 300, so the edge travels on to the new end.
        top = std::min(*top, std::max<CGFloat>(0, end));
    }
    return std::make_pair(*top, *bottom);
}

// The moving cut of a group: down from the top for entering rows, up from the bottom for leaving
// ones. For a span of 100 to 200 at progress 0.25 it lies at 125 or 175. Before the first frame it
// rests at its starting end.
std::optional<CGFloat> RowRevealClipper::edgeOf(
    const UncoveredBlock& block, bool entering, std::optional<std::pair<CGFloat, CGFloat>> extent) const
{
    if (!extent)
        return std::nullopt;
    const auto [top, bottom] = *extent;
    if (!block.start)
        return entering ? top : bottom;
    // Group time counts frames, not the clock, so a late frame delays the curve instead of making
    // it jump.
    const double p = revealProgress(block.spring, block.ticks * kGroupFrame);
    const CGFloat span = bottom - top;
    return entering ? top + span * CGFloat(p) : bottom - span * CGFloat(p);
}

// The lowest cut among the groups, or nothing when no group has uncovered rows.
std::optional<CGFloat> RowRevealClipper::furthestUncoveredEdge() const
{
    std::optional<CGFloat> furthest;
    std::set<const UncoveredBlock*> seen;
    for (const auto& record : m_tracked) {
        auto& block = *record.block;
        if (!seen.insert(&block).second)
            continue;
        std::optional<std::pair<CGFloat, CGFloat>> extent;
        // Until the group starts its rows may still be laid out, so the span is measured on each
        // call; afterwards the first measurement is kept, and later row movement does not shift
        // the curve.
        if (!block.start) {
            extent = blockExtent(block);
        } else {
            if (!block.extent)
                block.extent = blockExtent(block);
            extent = block.extent;
        }
        if (auto edge = edgeOf(block, record.entering, extent))
            furthest = furthest ? std::max(*furthest, *edge) : *edge;
    }
    return furthest;
}

// --- Frames.

bool RowRevealClipper::animateFrame(double, bool shouldStop)
{
    if (m_tracked.empty()) {
        m_running = false;
        return true;
    }
    const double now = CACurrentMediaTime();
    std::set<const UncoveredBlock*> met;
    for (auto& record : m_tracked) {
        // Each row has its own clock start, used for the neighbour limit; the block's ticks drive
        // the group curve.
        if (!record.start)
            record.start = now;
        auto& block = *record.block;
        // Several rows share a block, and without this its ticks would advance once per row.
        if (!met.insert(&block).second)
            continue;
        // The starting frame leaves ticks at 0, so the first thing presented is progress 0.
        if (!block.start) {
            block.start = now;
            const auto together = std::count_if(m_tracked.begin(), m_tracked.end(),
                [&](const Tracked& other) { return other.entering && other.block.get() == &block; });
            // Rows inserted together are uncovered by their edge, never scaled.
            if (together >= 2) {
                // This comes before the group's first presentation, so present takes the mask path
                // from the start and no transform is left to undo.
                for (auto& other : m_tracked) {
                    if (other.entering && other.block.get() == &block)
                        other.scale = 1;
                }
            }
        } else {
            ++block.ticks;
        }
    }
    if (insideAnimationTick() && !shouldStop) {
        // Measured once every motion of this frame has moved its row.
        enqueueAfterAnimationTick(this, [weak = weak_from_this(), now] {
            // Runs after animateFrame has returned, so the clipper may be gone by then; it still
            // uses the time of the frame that queued it.
            if (auto self = weak.lock())
                self->advanceEntries(false, now);
        });
    } else {
        advanceEntries(shouldStop, now);
    }
    // Reached empty when the rows were stepped directly. After a queued step, the check at the top
    // of the next frame ends the run.
    if (m_tracked.empty()) {
        m_running = false;
        return true;
    }
    return false;
}

// Steps each row, splits off the finished ones, then restores and removes them. With `finishing`
// set, or the list gone, all rows finish at once.
void RowRevealClipper::advanceEntries(bool finishing, double now)
{
    // Read before stepping, so that the list also hears of the frame in which the last group ends
    // and its edge disappears.
    const bool hadEdge = furthestUncoveredEdge().has_value();
    auto list = m_list.lock();
    std::vector<bool> finished(m_tracked.size());
    // All rows are judged before any record is moved, because stepEntry looks through the other
    // records in m_tracked.
    for (size_t i = 0; i < m_tracked.size(); ++i)
        finished[i] = finishing || !list || stepEntry(m_tracked[i], now);
    std::vector<Tracked> remaining;
    std::vector<Tracked> done;
    for (size_t i = 0; i < finished.size(); ++i)
        (finished[i] ? done : remaining).push_back(std::move(m_tracked[i]));
    // Replaced before the list is called below, so anything that asks the clipper from there sees
    // only rows still running.
    m_tracked = std::move(remaining);
    for (const auto& record : done) {
        cleanUp(record);
        // Entering rows stay where they are, and a view that already left the list is not touched.
        if (record.entering || !list || record.view->superview().get() != list.get())
            continue;
        // The focus has to go while the row is still in place, before it is recycled or removed.
        list->moveFocusOutOfRow(*record.view);
        if (list->recyclesRowViews())
            list->recycleRowView(record.view);
        else
            record.view->removeFromSuperview();
    }
    if (hadEdge && list)
        list->noteRowFrameChanged();
}

// Takes off what the reveal put on the view, so that a kept row looks plain and a recycled one
// carries no mask, scale or faded opacity into its next use.
void RowRevealClipper::cleanUp(const Tracked& record)
{
    View& view = *record.view;
    if (const auto& layer = view.layer()) {
        NoImplicitActions quiet;
        layer->setMask(nullptr);
        if (record.scale != 1)
            layer->setTransform(CATransform3DIdentity);
    }
    if (view.alphaValue() != 1)
        view.setAlphaValue(1);
    if (auto* motion = motionOf(view); motion && !motion->fresh()) {
        motion->setTarget(1, QXMotion::kOpacity, false);
        motion->finishChannels(QXMotion::kOpacity);
    }
}

// Measures how much of the row shows, presents it and returns true once the row is finished. The
// measure comes from the neighbour's edge when there is one, otherwise from the group's moving
// cut.
bool RowRevealClipper::stepEntry(Tracked& record, double now)
{
    auto list = m_list.lock();
    View& view = *record.view;
    const CGFloat height = view.frame().size.height;
    // The height check also guards the divisions by `height` below.
    if (!list || view.superview().get() != list.get() || !view.layer() || height <= kTolerance)
        return true;
    // A row added between the frame and its queued step has no start yet and counts as starting
    // now.
    const double start = record.start.value_or(now);

    ViewPointer neighbour;
    if (record.entering) {
        neighbour = findCover(view);
    } else {
        // A leaving row keeps its cover while that stays valid, rather than switching to whichever
        // row is nearest on each frame.
        if (!storedCover(record)) {
            if (auto cover = findCover(view)) {
                record.cover = cover;
                record.coverModel = modelOf(*cover);
            }
        }
        // Asked again because a newly found cover must pass the same checks.
        neighbour = storedCover(record);
        if (!neighbour) {
            // A row coming in over this one hides it already.
            for (const auto& other : m_tracked) {
                if (other.entering && other.view->superview().get() == list.get() && !other.view->isHidden()
                    && CGRectIntersectsRect(other.view->frame(), view.frame()))
                    return true;
            }
        }
    }

    const CGFloat rowTop = topDown(view.frame()).first;
    CGFloat fraction = 1;
    bool doneAfterPresenting = false;
    bool neighbourMoving = false;
    const bool withNeighbour = neighbour && neighbour->superview().get() == list.get() && !neighbour->isHidden();
    if (withNeighbour) {
        // The share of the row above the neighbour's top edge: a row at 100, 40 high, with its
        // neighbour at 130 shows 0.75.
        fraction = std::clamp<CGFloat>((topDown(neighbour->frame()).first - rowTop) / height, 0, 1);
        auto* motion = motionOf(*neighbour);
        neighbourMoving = motion && motion->moving();
        if (!record.entering) {
            // A covered row never shows again, however its cover bounces.
            fraction = std::min(fraction, record.shown);
            record.shown = fraction;
        }
    } else {
        auto& block = *record.block;
        if (!block.extent)
            block.extent = blockExtent(block);
        if (!block.extent) {
            // Nothing of the group is uncovered: it ends at once.
            fraction = record.entering ? 1 : std::min<CGFloat>(record.shown, 0);
            record.shown = record.entering ? record.shown : fraction;
            doneAfterPresenting = true;
        } else {
            const double t = block.ticks * kGroupFrame;
            const double p = revealProgress(block.spring, t);
            const auto [top, bottom] = *block.extent;
            const CGFloat span = bottom - top;
            // With a group from 100 to 200 entering at progress 0.5 the cut is at 150: a row at
            // 100 to 140 is fully shown, and one at 140 to 200 shows 10 of 60, about 0.17.
            const CGFloat edge = record.entering ? top + span * CGFloat(p) : bottom - span * CGFloat(p);
            fraction = std::clamp<CGFloat>((edge - rowTop) / height, 0, 1);
            if (!record.entering) {
                // The share shown may only shrink, so a spring swinging back past its end does not
                // bring the row back.
                fraction = std::min(fraction, record.shown);
                record.shown = fraction;
            }
            // Measured as distance left, so large groups need more progress than small ones: at
            // 0.995 a span of 200 still has 1 to go, a span of 20 only 0.1.
            const bool atRest = span * std::abs(1 - p) < kTolerance;
            if (t > kGroupLimit) {
                fraction = record.entering ? 1 : std::min<CGFloat>(record.shown, 0);
                if (!record.entering)
                    record.shown = fraction;
                doneAfterPresenting = true;
            } else if (atRest && t > kGroupMinimum) {
                // A span smaller than the tolerance would pass the rest test from the very first
                // frame; the minimum gives it a few frames.
                doneAfterPresenting = true;
            }
        }
    }

    // Presented before any of the endings below, so the last measured state is applied before
    // cleanUp resets the view.
    present(record, fraction);
    if (doneAfterPresenting)
        return true;
    if (neighbour) {
        if (now - start > kNeighbourLimit)
            return true;
        // A moving neighbour may still bounce back over the edge, so reaching the full share does
        // not end the row yet.
        if (neighbourMoving)
            return false;
        return record.entering ? fraction >= kShownWhole : fraction <= kCoveredWhole;
    }
    // Rows driven by their group end only through doneAfterPresenting.
    return false;
}

// A single entering row with a scale grows into place; the others are cut by a mask and fade by
// the same fraction.
void RowRevealClipper::present(Tracked& record, CGFloat fraction)
{
    if (record.entering && record.scale != 1) {
        applyEnteringScale(record, fraction);
        return;
    }
    View& view = *record.view;
    const auto& layer = view.layer();
    if (!layer)
        return;
    const CGFloat height = view.frame().size.height;
    {
        NoImplicitActions quiet;
        if (!layer->mask())
            layer->setMask(blackLayer());
        const CGRect bounds = layer->bounds();
        // The row's top edge, where the layer has it: the part above the cut is what shows.
        const CGRect viewBounds = view.bounds();
        // The top edge is the smallest y in a flipped view and the largest otherwise; the
        // conversion then gives its place in the layer's own coordinates.
        const CGFloat topInView = view.isFlipped() ? CGRectGetMinY(viewBounds) : CGRectGetMaxY(viewBounds);
        const CGFloat top = view.convertPointToLayer(CGPointMake(CGRectGetMinX(viewBounds), topInView)).y;
        layer->mask()->setFrame(CGRectMake(CGRectGetMinX(bounds), top, bounds.size.width, height * fraction));
    }
    setAlphaValueCancellingGlide(view, fraction);
}

void RowRevealClipper::applyEnteringScale(Tracked& record, CGFloat fraction)
{
    auto list = m_list.lock();
    View& view = *record.view;
    const auto& layer = view.layer();
    if (!list || !layer)
        return;
    const CGFloat start = record.scale;
    const CGFloat height = view.frame().size.height;
    // With a start of 0.8 the row keeps that size until 0.8 of it is uncovered, then grows along
    // with the fraction.
    const CGFloat scale = std::max(start, fraction);
    // The centre starts at the row's top edge and comes down to its own place.
    const CGFloat lift = (1 - fraction) * height / 2;
    // Lifting means a smaller y in a flipped list and a larger one otherwise.
    const CGFloat inList = list->isFlipped() ? -lift : lift;
    const CGPoint origin = list->convertPointToLayer(CGPointMake(0, 0));
    // The difference between the two converted points is one list unit in layer terms, so the lift
    // goes the right way whichever direction the layer's y runs.
    const CGPoint unit = list->convertPointToLayer(CGPointMake(0, 1));
    const CGSize offset = CGSizeMake((unit.x - origin.x) * inList, (unit.y - origin.y) * inList);
    const CGRect bounds = layer->bounds();
    const CGPoint centre = CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds));
    // Scales about the centre by moving it to the origin and back, which relies on the layer's
    // anchor being the corner its bounds start from. At 100 by 40 and scale 0.8 without lift, the
    // corner moves to (10, 4).
    CGAffineTransform transform = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-centre.x, -centre.y),
        CGAffineTransformMakeScale(scale, scale));
    transform = CGAffineTransformConcat(transform, CGAffineTransformMakeTranslation(centre.x + offset.width, centre.y + offset.height));
    {
        NoImplicitActions quiet;
        // enter put on a mask of zero size, which would keep the scaled row hidden.
        layer->setMask(nullptr);
        layer->setTransform(CATransform3DMakeAffineTransform(transform));
    }
    // The row stays transparent until the fraction passes the starting scale: from 0.8, a fraction
    // of 0.9 gives 0.5. The test on `start` also avoids dividing by zero.
    const CGFloat opacity = start < 1 ? std::clamp<CGFloat>((fraction - start) / (1 - start), 0, 1) : 1;
    setAlphaValueCancellingGlide(view, opacity);
}
