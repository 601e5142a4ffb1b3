// TNQXListView touch selection: two fingers dragged over the rows select the row under them, a multiple selection
// taking in every row passed over, and the list scrolls by itself while the fingers rest near an edge.
#include "TNQXListView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWOperatingSystem.h"
#include "QXInfo.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "TouchExtendSelectionDelegate.h"

using platform::appkit::GestureRecognizer;
using platform::appkit::GestureRecognizerState;

namespace {

// Turns a two-finger drag into row selection and scrolls the list near its edges.
// installTouchExtendSelection attaches a pan recogniser whose delegate asks touchExtendCanBegin
// first; its events then reach touchExtendSelectionRecognized, which selects the row under the
// fingers and starts or stops a display link. Each frame that moves the clip view selects again,
// since rows pass under resting fingers without a gesture event. m_touchExtendLastUID holds the
// last row reached within one gesture, and m_touchExtendScroll the running link with its last
// frame time. A model that doesn't implement QXListSelectable counts as selectable.
bool isSelectableModel(const QXModelBase& model)
{
    auto* selectable = dynamic_cast<const QXListSelectable*>(&model);
    return !selectable || selectable->isSelectable();
}

// The template's "qxSelectable" as the gesture reads it: 2.7 selects like 2, 0.5 not at all.
long selectableLevel(const std::shared_ptr<QXInfo>& info)
{
    return info ? static_cast<long>(std::trunc(info->floatForKey("qxSelectable", 0))) : 0;
}

} // namespace

TouchExtendSelectionDelegate::TouchExtendSelectionDelegate(const std::shared_ptr<TNQXListView>& list)
    : m_list(list)
{
    platform::check(list != nullptr, "a touch selection delegate is made with its list");
}

TouchExtendSelectionDelegate::~TouchExtendSelectionDelegate()
{
    // The recogniser only borrows its delegate: it must not ask one that is gone.
    if (auto gesture = m_gesture.lock(); gesture && gesture->delegate() == this)
        gesture->setDelegate(nullptr);
}

bool TouchExtendSelectionDelegate::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    auto list = m_list.lock();
    return list && list->touchExtendCanBegin(recognizer.locationInView(list.get()).y);
}

bool TouchExtendSelectionDelegate::gestureRecognizerShouldRequireFailureOfGestureRecognizer(
    GestureRecognizer&, GestureRecognizer& other)
{
    auto list = m_list.lock();
    auto otherView = other.view();
    auto* otherList = dynamic_cast<TNQXListView*>(otherView.get());
    // Only a recogniser whose delegate is of this same class is waited for, so other gestures of a
    // nested list don't hold this one back.
    return list && otherList && otherList != list.get() && otherList->isDescendantOf(*list)
        && dynamic_cast<TouchExtendSelectionDelegate*>(other.delegate());
}

void TNQXListView::installTouchExtendSelection()
{
    // The kept delegate marks the list as set up: a second call adds no second recogniser.
    if (!MWOperatingSystemSupports2700() || m_touchExtendDelegate)
        return;
    auto self = std::static_pointer_cast<TNQXListView>(shared_from_this());
    auto delegate = std::make_shared<TouchExtendSelectionDelegate>(self);
    // The list holds the recogniser and the recogniser holds this handler, so a strong capture
    // would keep the list alive for good.
    std::weak_ptr<TNQXListView> weak = self;
    auto pan = std::make_shared<platform::appkit::PanGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (auto list = weak.lock())
            list->touchExtendSelectionRecognized(recognizer);
    });
    pan->setName(std::string(kTouchExtendRecognizerName));
    pan->setButtonMask(0);
    pan->setAllowedTouchTypes(platform::appkit::kTouchTypeMaskDirect);
    (void)pan->setValueForKey(2, platform::appkit::PanGestureRecognizer::kMinimumNumberOfTouchesKey);
    pan->setDelegate(delegate.get());
    addGestureRecognizer(pan);
    // The scroll callback reads the finger position through this link, as it runs on frames where
    // no gesture event arrives.
    delegate->setGesture(pan);
    m_touchExtendDelegate = std::move(delegate);
}

void TNQXListView::touchExtendSelectionRecognized(GestureRecognizer& recognizer)
{
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        // Forgetting the last row keeps a new drag from filling in the range between it and the
        // row where an earlier drag ended.
        m_touchExtendLastUID.reset();
        touchExtendSelection(recognizer.locationInView(this).y);
        startTouchExtendScroll();
        break;
    case GestureRecognizerState::Changed:
        touchExtendSelection(recognizer.locationInView(this).y);
        break;
    // Ended, cancelled and failed gestures all land here, so the display link can't outlast the
    // drag.
    default:
        stopTouchExtendScroll();
        m_touchExtendLastUID.reset();
        break;
    }
}

bool TNQXListView::touchExtendCanBegin(CGFloat y) const
{
    if (!m_listItemViewInfo || selectableLevel(m_listItemViewInfo) == 0)
        return false;
    return selectableModel(y) != nullptr;
}

// Looks first at the rows in the one-point band at nearY, then falls back to the nearest row that
// counts, so a drag over a header or past the last row still has a target. Null only when no row
// counts or the layout doesn't match the items.
TNQXListView::Item TNQXListView::selectableModel(CGFloat nearY) const
{
    // The three arrays are read with one index, so differing sizes mean the layout isn't in step
    // with the items and no row can be named.
    if (!m_storedItems || m_storedItems->size() != m_heights.size() || m_tops.size() != m_heights.size())
        return nullptr;
    const Items& items = *m_storedItems;
    auto counts = [&](size_t i) { return m_heights[i] > 0 && items[i] && isSelectableModel(*items[i]); };
    const auto [first, last] = rowRange(nearY, nearY + 1);
    for (size_t i = first; i < last; ++i)
        if (counts(i))
            return items[i];
    Item nearest;
    CGFloat best = std::numeric_limits<CGFloat>::infinity();
    for (size_t i = 0; i < items.size(); ++i) {
        if (!counts(i))
            continue;
        // Zero inside a row, otherwise the gap to its closer edge. With rows at 0–20 and 40–60 and
        // an unselectable one between, y = 25 gives 5 and 15 and picks the first; y = 30 ties at
        // 10, and the strict comparison keeps the earlier row.
        const CGFloat distance = std::max({m_tops[i] - nearY, nearY - (m_tops[i] + m_heights[i]), CGFloat(0)});
        if (distance < best) {
            best = distance;
            nearest = items[i];
        }
    }
    return nearest;
}

void TNQXListView::touchExtendSelection(CGFloat toY)
{
    const Item model = selectableModel(toY);
    auto selection = model ? model->selection() : nullptr;
    if (!selection)
        return;
    const std::string uid = model->uid();
    // Resting on one row costs nothing, but a row deselected in the meantime is selected again.
    if (m_touchExtendLastUID == uid && selection->isSelectedUID(uid))
        return;
    // Level 2 with something already selected extends it; any other level, or an empty selection,
    // starts from this row alone.
    if (selectableLevel(m_listItemViewInfo) == 2 && selection->selectedCount() != 0) {
        std::vector<std::string> order;
        for (const auto& each : selectionOrder())
            order.push_back(each->uid());
        auto position = [&](const std::string& wanted) { return std::find(order.begin(), order.end(), wanted); };
        if (m_touchExtendLastUID) {
            auto from = position(*m_touchExtendLastUID);
            auto to = position(uid);
            if (from != order.end() && to != order.end()) {
                // A fast drag can skip rows between two events, so the whole stretch is added in
                // either direction: from position 5 to 2 adds 2, 3, 4 and 5. Both ends were found
                // above, so the inclusive bound never reads the end iterator.
                for (auto it = std::min(from, to); it <= std::max(from, to); ++it)
                    selection->addUID(*it);
            }
        }
        // The fingers extend the selection: the row joins it as the anchor, nothing else is dropped.
        selection->addAsAnchor(uid);
    } else {
        selection->selectOnlyUID(uid);
    }
    placeRows(false);
    m_touchExtendLastUID = uid;
}

void TNQXListView::startTouchExtendScroll()
{
    auto window = this->window();
    if (m_touchExtendScroll || !window)
        return;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    auto fired = [weak](platform::quartz::DisplayLink& link) {
        if (auto self = weak.lock())
            self->touchExtendScrollFired(link);
        else
            link.invalidate();
    };
    auto screen = window->screen() ? window->screen() : platform::appkit::Screen::mainScreen();
    auto link = screen ? screen->displayLink(std::move(fired)) : platform::quartz::DisplayLink::create(60, std::move(fired));
    // Starting the clock now makes the first frame cover only the time since the scroll began.
    m_touchExtendScroll = TouchExtendScroll{std::move(link), CACurrentMediaTime()};
}

void TNQXListView::stopTouchExtendScroll()
{
    if (!m_touchExtendScroll)
        return;
    m_touchExtendScroll->link->invalidate();
    m_touchExtendScroll.reset();
}

void TNQXListView::touchExtendScrollFired(platform::quartz::DisplayLink& link)
{
    // A link other than the stored one is a leftover: it is invalidated below without disturbing
    // the current scroll.
    const bool stored = m_touchExtendScroll && m_touchExtendScroll->link.get() == &link;
    auto gesture = m_touchExtendDelegate ? m_touchExtendDelegate->gesture() : nullptr;
    auto scroll = enclosingScrollView();
    if (!stored || !gesture || !scroll) {
        link.invalidate();
        if (stored)
            m_touchExtendScroll.reset();
        return;
    }
    const double now = CACurrentMediaTime();
    // The time is taken before the edge test, so a rest in the middle of the list doesn't count
    // towards the first step at an edge.
    const double previous = std::exchange(m_touchExtendScroll->lastTime, now);
    const auto& clip = scroll->contentView();
    const CGFloat y = gesture->locationInView(clip.get()).y;
    const CGRect bounds = clip->bounds();
    CGFloat offset = 0;
    // g grows from 0 at the zone's inner border to the full zone at the edge. If the zone were 40,
    // fingers 30 inside the minimum edge would give g = 10, a quarter of full speed. This edge is
    // tested first, so it wins where the two zones overlap.
    if (const CGFloat g = CGRectGetMinY(bounds) - y + kTouchExtendEdgeZone; g > 0) {
        offset = -g;
    } else {
        const CGFloat m = y - CGRectGetMaxY(bounds) + kTouchExtendEdgeZone;
        if (m <= 0)
            return;
        offset = m;
    }
    // A late frame is cut to the maximum step, so a stall doesn't make the list jump.
    const double step = std::min(kTouchExtendMaximumStep, now - previous);
    const double speed = std::min(1.0, std::abs(offset) / kTouchExtendEdgeZone) * kTouchExtendFullSpeed;
    CGRect moved = bounds;
    moved.origin.y = CGRectGetMinY(bounds) + static_cast<CGFloat>(std::copysign(speed * step, offset));
    const CGRect constrained = clip->constrainBoundsRect(moved);
    // At the end of the content nothing moves, but the link keeps running, so scrolling resumes
    // once the fingers reach the other edge.
    if (constrained.origin.x == bounds.origin.x && constrained.origin.y == bounds.origin.y)
        return;
    stopRevealGlide();
    clip->setBoundsOrigin(constrained.origin);
    scroll->reflectScrolledClipView();
    // The position is read again after the move: the same fingers now lie over another part of the
    // list.
    touchExtendSelection(gesture->locationInView(this).y);
}
