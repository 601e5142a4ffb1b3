// QXEmbeddedListView: sizing to content, display deferred while hidden, the width catch-up, the enclosing list's
// reload and the boundary layout.
#include "QXEmbeddedListView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "WindowMode.h"

using platform::appkit::View;

namespace {

// Glide the width and height channels on, finish x and width at once.
constexpr QXMotion::Channels kRetargetGlide = 10;
constexpr QXMotion::Channels kRetargetFinish = 5;

// Climbs the whole superview chain without stopping at the first match, so the host furthest out
// wins. The view itself is not considered, and the result is null when no host is above it.
MarkupFlexHostView* outermostHost(const View& view)
{
    MarkupFlexHostView* outermost = nullptr;
    for (auto above = view.superview(); above; above = above->superview()) {
        if (auto* host = dynamic_cast<MarkupFlexHostView*>(above.get()))
            outermost = host;
    }
    return outermost;
}

bool hugsVertically(const std::shared_ptr<QXFlexLayout>& layout)
{
    // A null layout counts as not hugging, so callers need no check of their own.
    return layout && layout->style().hugs(QXFlexAxis::Vertical);
}

void layoutWindowContent(const View& view)
{
    if (auto window = view.window(); window && window->contentView())
        window->contentView()->layoutSubtreeIfNeeded();
}

} // namespace

void QXEmbeddedListView::registerClass()
{
    static const bool registered = [] {
        QXRegisterInfoClass("QXEmbeddedListView", [] { return std::make_shared<QXEmbeddedListView>(); });
        return true;
    }();
    (void)registered;
}

platform::Result<void> QXEmbeddedListView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = TNQXListView::vlSetInfo(info);
    // A failure of the base class is passed on with the mask left alone.
    if (taken)
        setAutoresizingMask(platform::appkit::kViewNotSizable);
    return taken;
}

CGSize QXEmbeddedListView::vlDesiredSize() const
{
    CGSize size = TNQXListView::vlDesiredSize();
    // With a negative specified width the list asks for no width of its own; the height stays the
    // base class's.
    if (vlSpecifiedSize().width < 0)
        size.width = 0;
    return size;
}

// The width is ignored: the answer is the height of the content as it stands, and never negative.
double QXEmbeddedListView::contentHeightForWidth(double)
{
    return contentHeight() > 0 ? contentHeight() : 0;
}

CGRect QXEmbeddedListView::applyFrame(CGRect frame) const
{
    const auto& layout = const_cast<QXEmbeddedListView*>(this)->vlFlexLayout();
    // A visible hugging list that is handed almost no height takes its content height instead:
    // with content 120 high, a frame of 300 by 0 becomes 300 by 120. Heights of kTolerance or more
    // are kept as given.
    if (!vlIsHidden() && hugsVertically(layout) && frame.size.height < kTolerance)
        frame.size.height = contentHeight();
    return frame;
}

void QXEmbeddedListView::flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring)
{
    TNQXListView::flexLayoutPlace(layout, applyFrame(frame), spring);
}

// Carries a changed content height to the layouts above and to the enclosing list. The new size is
// specified before the layout pass at the end, because layout() calls this method again and the
// tolerance test then has to end the repetition.
void QXEmbeddedListView::syncHugHeight()
{
    const auto& layout = const_cast<QXEmbeddedListView*>(this)->vlFlexLayout();
    if (!hugsVertically(layout))
        return;
    const CGSize specified = vlSpecifiedSize();
    if (std::fabs(specified.height - contentHeight()) < kTolerance)
        return;
    flexLayoutSpecifiedSize(CGSizeMake(specified.width, contentHeight()));
    if (auto* host = outermostHost(*this))
        host->vlFlexLayout()->setAnimateNextLayout(true);
    // The list is marked too but is never taken as the host. The climb ends at the nearest host
    // above, which is itself marked first, so this loop leaves layouts further out alone.
    for (auto view = shared_from_this(); view; view = view->superview()) {
        if (auto* markup = dynamic_cast<QXView*>(view.get()))
            markup->vlFlexLayout()->markNeedsLayout();
        if (auto* host = view.get() != this ? dynamic_cast<QXFlexHostView*>(view.get()) : nullptr) {
            host->setNeedsLayout(true);
            break;
        }
    }
    scheduleAncestorReload();
    layoutWindowContent(*this);
}

void QXEmbeddedListView::scheduleAncestorReload()
{
    // Several height changes before the queued block runs share one reload of the enclosing list.
    if (m_ancestorReloadPending)
        return;
    std::shared_ptr<QXEmbeddedListView> ancestor;
    for (auto above = superview(); above && !ancestor; above = above->superview()) {
        // The nearest enclosing list counts only if its class name is equal; lists of another
        // class are passed over.
        if (above->className() == className())
            ancestor = std::dynamic_pointer_cast<QXEmbeddedListView>(above);
    }
    if (!ancestor)
        return;
    m_ancestorReloadPending = true;
    // Both lists are held weakly, so a waiting reload does not keep a removed one alive.
    std::weak_ptr<QXEmbeddedListView> weakSelf = std::static_pointer_cast<QXEmbeddedListView>(shared_from_this());
    std::weak_ptr<QXEmbeddedListView> weakAncestor = ancestor;
    platform::dispatch::Queue::main()->async([weakSelf, weakAncestor] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Cleared whatever is found: a list whose ancestor went must still pass its next height change on.
        self->m_ancestorReloadPending = false;
        auto ancestor = weakAncestor.lock();
        if (!ancestor)
            return;
        ancestor->reloadItems({});
        layoutWindowContent(*ancestor);
    });
}

// A visible list with fresh additions from its hidden time reloads with just those and skips the
// base class's update. Otherwise the base class updates first, and the display follows at once or,
// while hidden, is only marked as owed.
bool QXEmbeddedListView::vlUpdateCustom()
{
    if (!hiddenNow()) {
        Items added = takeItemsAddedWhileHidden();
        if (!added.empty()) {
            reloadItems(added);
            m_displayDeferredWhileHidden = false;
            syncHugHeight();
            return false;
        }
    }
    const bool changed = TNQXListView::vlUpdateCustom();
    if (hiddenNow()) {
        m_displayDeferredWhileHidden = true;
    } else {
        reloadItems({});
        m_displayDeferredWhileHidden = false;
        syncHugHeight();
    }
    return changed;
}

// Empties the collection as it hands it over, so additions are used once. Their age is that of the
// latest addition, and at kAddedWhileHiddenValidity or more the whole lot is dropped.
QXEmbeddedListView::Items QXEmbeddedListView::takeItemsAddedWhileHidden()
{
    Items added = std::move(m_itemsAddedWhileHidden);
    m_itemsAddedWhileHidden.clear();
    if (CACurrentMediaTime() - m_itemsAddedWhileHiddenTime >= kAddedWhileHiddenValidity)
        added.clear();
    return added;
}

void QXEmbeddedListView::displayAfterUnhide()
{
    // Tested again because this runs later from the main queue: the list may have been hidden once
    // more, or vlUpdateCustom() may have shown the rows already.
    if (!m_displayDeferredWhileHidden || hiddenNow())
        return;
    // Cleared before scheduleCatchUp() below, which refuses while a display is owed.
    m_displayDeferredWhileHidden = false;
    reloadItems(takeItemsAddedWhileHidden());
    syncHugHeight();
    scheduleCatchUp();
}

void QXEmbeddedListView::viewDidMoveToWindow()
{
    TNQXListView::viewDidMoveToWindow();
    // Outside a window layoutWindowContent() had nothing to lay out, so the height is checked
    // again on a move.
    syncHugHeight();
}

void QXEmbeddedListView::viewDidHide()
{
    TNQXListView::viewDidHide();
    m_hiddenAtWidthChange = WindowMode::shared().widthChangeCount();
}

void QXEmbeddedListView::viewDidUnhide()
{
    TNQXListView::viewDidUnhide();
    // A count of 3 kept at hiding and 4 now means that a width change was missed and a catch-up is
    // owed; equal counts owe nothing.
    if (m_hiddenAtWidthChange && *m_hiddenAtWidthChange != WindowMode::shared().widthChangeCount())
        m_catchUpWhenBuilt = true;
    m_hiddenAtWidthChange.reset();
    if (m_displayDeferredWhileHidden) {
        std::weak_ptr<QXEmbeddedListView> weak = std::static_pointer_cast<QXEmbeddedListView>(shared_from_this());
        platform::dispatch::Queue::main()->async([weak] {
            if (auto self = weak.lock())
                self->displayAfterUnhide();
        });
    }
    // With a display still owed this does nothing yet, and displayAfterUnhide() asks again.
    scheduleCatchUp();
}

void QXEmbeddedListView::applyItems(std::optional<Items> items)
{
    // The old height and items have to be read before the base class replaces them.
    const CGFloat oldHeight = contentHeight();
    const Items oldItems = this->items().value_or(Items{});
    auto model = vlHelper().baseModel();
    auto owner = m_itemsOwner.lock();
    if (owner && model) {
        // Compared before m_itemsOwner is overwritten. Items set for another model are a different
        // list, not an edit, so they are neither tracked as additions nor animated.
        const bool sameOwner = owner == model;
        m_itemsOwner = model;
        TNQXListView::applyItems(std::move(items));
        trackItemsAddedWhileHidden(oldItems, sameOwner);
        const auto& layout = const_cast<QXEmbeddedListView*>(this)->vlFlexLayout();
        // A hugging list is left out because syncHugHeight() asks the outermost host for the
        // animation itself.
        if (sameOwner && animatesItemChanges() && std::fabs(contentHeight() - oldHeight) >= kTolerance && layout
            && !hugsVertically(layout) && window() && !hiddenNow()) {
            if (auto* host = outermostHost(*this))
                host->vlFlexLayout()->setAnimateNextLayout(true);
        }
        return;
    }
    // With no earlier owner left, or no model now, there is nothing to compare with, so collected
    // additions are forgotten.
    m_itemsOwner = model;
    TNQXListView::applyItems(std::move(items));
    m_itemsAddedWhileHidden.clear();
}

void QXEmbeddedListView::trackItemsAddedWhileHidden(const Items& oldItems, bool sameOwner)
{
    // If any of these conditions fails, the earlier collection is dropped as well, since it no
    // longer describes what was added to this hidden list.
    if (!(sameOwner && animatesItemChanges() && m_displayDeferredWhileHidden && hiddenNow())) {
        m_itemsAddedWhileHidden.clear();
        return;
    }
    const Items& now = items().value_or(Items{});
    auto among = [](const Items& list, const Item& item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    Items added;
    for (const auto& item : now) {
        if (!among(oldItems, item))
            added.push_back(item);
    }
    if (added.empty())
        return;
    // Earlier additions stay only if they are still in the list. With B collected, going from A, B
    // to A, B, C gives B, C, while going from A, B to A, C gives C.
    Items kept;
    for (const auto& item : m_itemsAddedWhileHidden) {
        if (among(now, item))
            kept.push_back(item);
    }
    kept.insert(kept.end(), added.begin(), added.end());
    m_itemsAddedWhileHidden = std::move(kept);
    m_itemsAddedWhileHiddenTime = CACurrentMediaTime();
}

void QXEmbeddedListView::placeRows(bool animated)
{
    if (hiddenNow()) {
        m_displayDeferredWhileHidden = true;
        return;
    }
    // Rows are placed first, because the retargeting looks at the motions they have afterwards.
    TNQXListView::placeRows(animated);
    retargetGlidingRowWidths();
    scheduleCatchUp();
}

void QXEmbeddedListView::applyListFrame()
{
    if (hiddenNow()) {
        m_displayDeferredWhileHidden = true;
        return;
    }
    // A list that does not hug returns from this at once and gets no change here.
    syncHugHeight();
}

// For rows already gliding to another width, sets the same target again and then finishes the
// kRetargetFinish channels, so those jump to the target while the others glide on. Fresh and
// resting motions are left alone.
void QXEmbeddedListView::retargetGlidingRowWidths()
{
    for (const auto& subview : subviews()) {
        auto* helper = vlHelperMaybe(*subview);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        if (!motion || !motion->moving() || motion->fresh())
            continue;
        const CGRect target = motion->targetFrame();
        if (std::fabs(target.size.width - subview->frame().size.width) > kTolerance) {
            motion->setTargetFrame(target, kRetargetGlide);
            motion->finishChannels(kRetargetFinish);
        }
    }
}

void QXEmbeddedListView::scheduleCatchUp()
{
    // Waits until a catch-up is owed, no row is still deferred and no display is owed. Callers ask
    // again after steps that may have met the last condition; clearing the flag on queueing makes
    // one debt queue one pass.
    if (!m_catchUpWhenBuilt || !deferredRowKeys().empty() || m_displayDeferredWhileHidden)
        return;
    m_catchUpWhenBuilt = false;
    std::weak_ptr<QXEmbeddedListView> weak = std::static_pointer_cast<QXEmbeddedListView>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->catchUpAfterWidthChange();
    });
}

// Returned by reference, so the action can be replaced. The default one forces only layouts that
// already need layout, then tells the host or list that owns each of them to lay out.
std::function<void(View& root)>& QXEmbeddedListView::catchUpAfterWidthChangeAction()
{
    static auto& action = *new std::function<void(View&)>([](View& root) {
        vlForViewAndSubviews(root, [](View& view) {
            auto* markup = dynamic_cast<QXView*>(&view);
            if (markup && markup->vlFlexLayout()->needsLayout()) {
                markup->vlFlexLayout()->forceMarkNeedsLayout();
                if (auto* host = dynamic_cast<QXFlexHostView*>(&view))
                    host->setNeedsLayout(true);
                else if (auto* list = dynamic_cast<TNQXListView*>(&view))
                    list->setNeedsLayout(true);
            }
        });
    });
    return action;
}

void QXEmbeddedListView::catchUpAfterWidthChange()
{
    if (hiddenNow())
        return;
    // The search begins at the list itself and ends at the nearest disclosure view, whose whole
    // content then catches up; without one, only this list's subtree does.
    std::shared_ptr<View> root = shared_from_this();
    for (auto view = root; view; view = view->superview()) {
        if (dynamic_cast<QXMarkupDisclosureView*>(view.get())) {
            root = view;
            break;
        }
    }
    catchUpAfterWidthChangeAction()(*root);
}

// Sets `host` even when the answer is false. A true answer guarantees that it is not null, which
// layout() relies on.
bool QXEmbeddedListView::enclosingBoundaryIsMoving(MarkupFlexHostView*& host) const
{
    host = outermostHost(*this);
    if (!host || !host->synchronizeLayoutToBoundaryWhileMoving())
        return false;
    auto* helper = vlHelperMaybe(*host);
    auto* motion = helper ? helper->motionIfExists() : nullptr;
    return motion && motion->moving();
}

void QXEmbeddedListView::layout()
{
    MarkupFlexHostView* host = nullptr;
    // While the boundary moves, ordinary placement is skipped and rows are just fitted to the
    // current bounds, unless the host is already synchronizing its boundary layout.
    if (enclosingBoundaryIsMoving(host)) {
        if (!host->boundaryLayoutState().isSynchronizingBoundaryLayout)
            synchronizeBoundaryLayout();
        return;
    }
    if (hiddenNow()) {
        m_displayDeferredWhileHidden = true;
    } else {
        TNQXListView::placeRows(false);
        retargetGlidingRowWidths();
        scheduleCatchUp();
    }
    syncHugHeight();
    for (const auto& subview : subviews()) {
        auto* markup = dynamic_cast<QXView*>(subview.get());
        if (!markup || !markup->vlFlexLayout()->needsLayout())
            continue;
        const auto& layout = markup->vlFlexLayout();
        const CGRect bounds = subview->bounds();
        // The layout's own width wins when it is positive: a layout 320 wide in a row now 300 wide
        // is laid out at 320.
        const CGFloat width = layout->frame().size.width > 0 ? layout->frame().size.width : bounds.size.width;
        layout->layoutInBounds(CGRectMake(bounds.origin.x, bounds.origin.y, width, bounds.size.height));
    }
}

// Fits each subview to the list's present width without animation, keeping its vertical place and
// height. For a row in motion these come from its target, not from the frame it is passing
// through.
void QXEmbeddedListView::synchronizeBoundaryLayout()
{
    if (bounds().size.width <= 0)
        return;
    // Bounds 300 wide with insets of 10 on both sides give 280; insets wider than the list give 0,
    // not a negative width.
    const CGFloat width = std::max<CGFloat>(0, bounds().size.width - contentInsets().left - contentInsets().right);
    for (const auto& subview : subviews()) {
        auto* helper = vlHelperMaybe(*subview);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        const CGRect reference = motion && motion->moving() ? motion->targetFrame() : subview->frame();
        const CGRect placed = CGRectMake(contentInsets().left, reference.origin.y, width, reference.size.height);
        if (auto* markup = dynamic_cast<QXView*>(subview.get())) {
            // The node takes the frame and places the row's content in it.
            markup->vlFlexLayout()->layoutInBounds(placed);
            subview->layoutSubtreeIfNeeded();
        } else {
            QXHelper::applyFrame(placed, *subview, false);
        }
    }
}
