// QXWindowListKeyViews: the window's key-view steps through list rows' stops, across list boundaries and out of
// lists, and the list steps of the key-view exchanges filled with them.
#include "QXWindowListKeyViews.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXFocus.h"
#include "QXKeyViewLoopExchange.h"
#include "QXListAccessibilityRowView.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNQXListView.h"

using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

using RowTabStop = TNQXListView::RowTabStop;
using RowTabStops = TNQXListView::RowTabStops;

// The view a responder stands for in the loop: a field editor the view it edits (its client), which must be a view.
std::shared_ptr<View> standingView(const std::shared_ptr<Responder>& responder)
{
    if (auto editor = std::dynamic_pointer_cast<platform::appkit::FieldEditor>(responder))
        return std::dynamic_pointer_cast<View>(editor->client());
    return std::dynamic_pointer_cast<View>(responder);
}

// `view` itself or its nearest ancestor that is a list.
std::shared_ptr<TNQXListView> enclosingList(const std::shared_ptr<View>& view)
{
    for (auto each = view; each; each = each->superview()) {
        if (auto list = std::dynamic_pointer_cast<TNQXListView>(each))
            return list;
    }
    return nullptr;
}

bool isInside(const View* view, const View& list)
{
    return view && view->isDescendantOf(list);
}

// The rows' stops are the window's own only when its content is markup of its own, not a view code made.
bool contentIsMarkup(Window& window)
{
    const auto& content = window.contentView();
    QXElement* element = content ? vlElement(*content) : nullptr;
    return element && !element->isHelper();
}

bool isScrolledDocument(const TNQXListView& list)
{
    auto scroll = list.enclosingScrollView();
    return scroll && scroll->documentView().get() == &list;
}

CGFloat minY(const View& view)
{
    return CGRectGetMinY(view.frame());
}

// The first stop in a row at or below `y` (forward), or the last in a row above it.
std::optional<RowTabStop> stopBeside(const RowTabStops& stops, CGFloat y, bool backward)
{
    if (backward) {
        auto found = std::find_if(stops.rbegin(), stops.rend(), [&](const RowTabStop& each) {
            return minY(*each.row) < y - TNQXListView::kTolerance;
        });
        return found == stops.rend() ? std::nullopt : std::optional<RowTabStop>(*found);
    }
    auto found = std::find_if(stops.begin(), stops.end(), [&](const RowTabStop& each) {
        return minY(*each.row) >= y - TNQXListView::kTolerance;
    });
    return found == stops.end() ? std::nullopt : std::optional<RowTabStop>(*found);
}

// The focus on `view`, which scrolls its bounds into view.
void focusStop(Window& window, const std::shared_ptr<View>& view)
{
    (void)window.makeFirstResponder(view);
    view->scrollRectToVisible(view->bounds());
}

// The views after `list` along the loop that can become the key view, up to where the loop returns to the list or
// to a view seen before, and never more than the scan limit.
std::vector<std::shared_ptr<View>> loopFrom(const TNQXListView& list)
{
    std::vector<std::shared_ptr<View>> loop;
    std::unordered_set<const View*> seen;
    for (auto view = list.nextValidKeyView(); view && view.get() != &list && loop.size() < QXWindowListKeyViews::kKeyViewScanLimit;
        view = view->nextValidKeyView()) {
        if (!seen.insert(view.get()).second)
            break;
        loop.push_back(view);
    }
    return loop;
}

} // namespace

void QXWindowListKeyViews::install()
{
    auto& steps = QXKeyViewLoopExchange::listSteps();
    steps.nextKeyViewFromListRow = &nextKeyViewFromListRow;
    steps.revealNeighbourRowForFirstResponder = &revealNeighbourRowForFirstResponder;
    steps.settleBackwardFocusInList = &settleBackwardFocusInList;
    steps.selectKeyViewThroughRows = [](QXWindow& window, const std::shared_ptr<View>& from, bool backward) {
        return selectKeyViewThroughRows(window, from, backward);
    };
}

bool QXWindowListKeyViews::selectKeyViewThroughRows(QXWindow& window, const std::shared_ptr<Responder>& responder, bool backward)
{
    if (!responder || !contentIsMarkup(window))
        return false;
    auto start = standingView(responder);
    auto list = enclosingList(start);
    if (!list)
        return false;
    auto row = list->rowViewContaining(*start);
    RowTabStops stops = list->rowTabStops();

    std::optional<RowTabStop> target;
    if (start == list) {
        if (backward)
            return false;
        auto anchor = list->keyboardAnchorRow();
        target = stopBeside(stops, anchor ? minY(*anchor) : 0, false);
    } else if (!row) {
        // Inside the list but in no row it shows (a row on its way out): the window's loop decides.
        return false;
    } else if (start == row) {
        target = stopBeside(stops, minY(*row), backward);
    } else {
        if (isScrolledDocument(*list)) {
            auto beside = TNQXListView::neighbourTabStop(*start, stops, backward);
            if ((!beside || beside->row != row) && list->revealNeighbourRow(*row, nullptr, backward))
                stops = list->rowTabStops();
        }
        target = TNQXListView::neighbourTabStop(*start, stops, backward);
    }
    if (target) {
        focusStop(window, target->stop);
        return true;
    }

    // Out of the list.
    if (auto element = QXFocus::elementForResponder(*list)) {
        (void)window.focus().focusNextStopFrom(*element, !backward);
        if (backward)
            settleBackwardFocusInList(window, start);
        return true;
    }
    if (!backward)
        return false;
    (void)window.makeFirstResponder(list);
    return true;
}

void QXWindowListKeyViews::settleBackwardFocusInList(Window& window, const std::shared_ptr<Responder>& previous)
{
    if (!contentIsMarkup(window))
        return;
    auto now = std::dynamic_pointer_cast<View>(window.firstResponder());
    auto list = enclosingList(now);
    if (!list)
        return;
    auto before = standingView(previous);
    if (isInside(before.get(), *list))
        return;
    const RowTabStops stops = list->rowTabStops();
    if (stops.empty())
        return;
    // The window's own step may have put the focus on the last stop already, in a row scrolled out of view.
    const auto& last = stops.back().stop;
    if (last != now)
        (void)window.makeFirstResponder(last);
    last->scrollRectToVisible(last->bounds());
}

std::shared_ptr<View> QXWindowListKeyViews::keyViewAcrossListBoundary(const std::shared_ptr<Responder>& from, bool backward)
{
    auto start = standingView(from);
    if (!start)
        return nullptr;
    auto list = std::dynamic_pointer_cast<TNQXListView>(backward ? start->previousValidKeyView() : start->nextValidKeyView());
    if (!list)
        return nullptr;
    // Forward the step enters the list from outside; backward it leaves from inside.
    if (isInside(start.get(), *list) != backward || list->rowTabStops().empty())
        return nullptr;
    auto past = backward ? list->previousValidKeyView() : list->nextValidKeyView();
    if (!past || past == start || past == list || isInside(past.get(), *list) == backward)
        return nullptr;
    return past;
}

std::shared_ptr<View> QXWindowListKeyViews::nextKeyViewFromListRow(Window& window, bool backward)
{
    auto first = window.firstResponder();
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<View> row;
    if (auto rowView = std::dynamic_pointer_cast<QXListAccessibilityRowView>(first)) {
        list = std::dynamic_pointer_cast<TNQXListView>(rowView->superview());
        row = list ? rowView : nullptr;
    } else if ((list = std::dynamic_pointer_cast<TNQXListView>(first))) {
        row = list->keyboardAnchorRow();
    }
    if (!list || !row)
        return keyViewAcrossListBoundary(first, backward);

    const auto loop = loopFrom(*list);
    const CGFloat y = minY(*row);
    auto rowTop = [&](const View& view) { return list->rowMinY(view); };
    if (backward) {
        auto found = std::find_if(loop.rbegin(), loop.rend(), [&](const auto& view) {
            auto top = rowTop(*view);
            return top && *top < y - TNQXListView::kTolerance;
        });
        if (found != loop.rend())
            return *found;
        if (first == list)
            return nullptr;
        return list->rowTabStops().empty() ? std::static_pointer_cast<View>(list) : list->previousValidKeyView();
    }
    auto found = std::find_if(loop.begin(), loop.end(), [&](const auto& view) {
        auto top = rowTop(*view);
        return !top || *top >= y - TNQXListView::kTolerance;
    });
    return found == loop.end() ? nullptr : *found;
}

bool QXWindowListKeyViews::revealNeighbourRowForFirstResponder(Window& window, bool backward)
{
    auto first = std::dynamic_pointer_cast<View>(window.firstResponder());
    for (auto view = first; view; view = view->superview()) {
        auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(view);
        auto list = row ? std::dynamic_pointer_cast<TNQXListView>(row->superview()) : nullptr;
        if (list && isScrolledDocument(*list))
            return list->revealNeighbourRow(*row, first.get(), backward);
    }
    return false;
}
