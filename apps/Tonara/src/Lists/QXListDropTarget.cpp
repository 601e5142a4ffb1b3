// QXListDropTarget: row heights from the models, the gap walk, the marker, and the choice among lists under a point.
#include "QXListDropTarget.h"

#include <cmath>

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"

#include "QXListDropRegistration.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "TNQXListView.h"

using platform::appkit::View;

namespace {

// The list's items when every one is a model; none otherwise.
TNQXListView::Items modelItems(const TNQXListView& list)
{
    // A missing item array and a single null entry both give an empty result, since leaving out
    // just the null would shift the indices that gaps are counted in. Such a list gets gap 0 and a
    // marker at the top.
    if (!list.items())
        return {};
    for (const auto& item : *list.items()) {
        if (!item)
            return {};
    }
    return *list.items();
}

// The scroll view the list is the document of, when it is.
std::shared_ptr<platform::appkit::ScrollView> documentScrollView(const TNQXListView& list)
{
    auto scroll = list.enclosingScrollView();
    // A list nested deeper inside the document view also has an enclosing scroll view, but must
    // not be measured by it.
    if (!scroll || scroll->documentView().get() != &list)
        return nullptr;
    return scroll;
}

} // namespace

CGFloat QXListDropTarget::rowHeight(const std::shared_ptr<QXModelBase>& item, const TNQXListView& list)
{
    const auto* provider = dynamic_cast<const QXListItemHeightProviding*>(item.get());
    if (!provider)
        return list.defaultItemHeight();
    const auto& insets = list.contentInsets();
    // Insets wider than the list would make the width negative; the model is then asked for its
    // height at 0.
    const CGFloat width = std::max<CGFloat>(0, list.bounds().size.width - insets.left - insets.right);
    const CGFloat height = provider->qxListItemHeightForWidth(width);
    // NaN needs its own test because it compares false with everything. A height of 0 passes
    // through, which is how a model hides its row.
    if (std::isnan(height) || height < 0)
        return list.defaultItemHeight();
    return height;
}

// Stops at the first visible row whose midpoint lies below y. With three rows of 20, spacing 4 and
// no top offset, the midpoints are 10, 34 and 58: y 30 gives gap 1, y 34 gives 2 and y 70 gives 3.
long QXListDropTarget::gapIndexIn(const TNQXListView& list, CGFloat y)
{
    const TNQXListView::Items items = modelItems(list);
    CGFloat top = list.topHeight() + list.contentInsets().top;
    bool first = true;
    for (size_t i = 0; i < items.size(); ++i) {
        const CGFloat height = rowHeight(items[i], list);
        // Hidden rows still count in the index: with item 1 hidden between two visible rows, a
        // point just past item 0's midpoint gives gap 2.
        if (height <= 0)
            continue;
        if (!first)
            top += list.interItemHeight();
        first = false;
        if (top + height * 0.5 > y)
            return long(i);
        top += height;
    }
    return long(items.size());
}

CGFloat QXListDropTarget::markerYIn(const TNQXListView& list, long gapIndex)
{
    const CGFloat start = list.topHeight() + list.contentInsets().top;
    // Has to precede the casts to size_t below, where a negative gap would wrap to a huge index
    // and put the line at the bottom.
    if (gapIndex <= 0)
        return start;
    const TNQXListView::Items items = modelItems(list);
    const size_t end = std::min(size_t(gapIndex), items.size());
    CGFloat y = start;
    bool first = true;
    // Adds up heights and spacing as gapIndexIn does; the two must stay in step or the line leaves
    // the gap. For three rows of 20 with spacing 4, gap 1 gives 22 and gap 3 gives 68.
    for (size_t i = 0; i < end; ++i) {
        const CGFloat height = rowHeight(items[i], list);
        if (height <= 0)
            continue;
        if (!first)
            y += list.interItemHeight();
        first = false;
        y += height;
    }
    if (size_t(gapIndex) >= items.size())
        return y;
    return y + list.interItemHeight() * 0.5;
}

CGRect QXListDropTarget::visibleRect(const View& view)
{
    CGRect rect = view.bounds();
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        rect = CGRectIntersection(rect, ancestor->convertRectToView(ancestor->bounds(), &view));
        if (CGRectIsEmpty(rect))
            break;
    }
    return rect;
}

bool QXListDropTarget::listShowsScreenPoint(const TNQXListView& list, CGPoint screenPoint)
{
    // For a scrolling list the scroll view's whole bounds count, so the blank area below a few
    // short rows still belongs to the list.
    if (auto scroll = documentScrollView(list)) {
        if (auto window = scroll->window()) {
            const CGPoint inScroll = scroll->convertPointFromView(window->convertPointFromScreen(screenPoint), nullptr);
            return CGRectContainsPoint(scroll->bounds(), inScroll);
        }
    }
    auto window = list.window();
    if (!window || list.isHiddenOrHasHiddenAncestor())
        return false;
    const CGPoint inList = list.convertPointFromView(window->convertPointFromScreen(screenPoint), nullptr);
    return CGRectContainsPoint(visibleRect(list), inList);
}

std::shared_ptr<TNQXListView> QXListDropTarget::targetList(
    const std::vector<std::string>& offeredTypes, const TNQXListView* localSource, CGPoint screenPoint)
{
    std::vector<std::shared_ptr<TNQXListView>> candidates;
    for (const auto& registration : QXListDropRegistration::liveRegistrations()) {
        auto list = registration->listView();
        if (list && listShowsScreenPoint(*list, screenPoint) && registration->accepts(offeredTypes, localSource))
            candidates.push_back(list);
    }
    return preferredList(candidates);
}

std::shared_ptr<TNQXListView> QXListDropTarget::preferredList(const std::vector<std::shared_ptr<TNQXListView>>& candidates)
{
    if (candidates.size() <= 1)
        return candidates.empty() ? nullptr : candidates.front();
    std::vector<std::shared_ptr<TNQXListView>> innermost;
    for (const auto& candidate : candidates) {
        const bool holdsAnother = std::any_of(candidates.begin(), candidates.end(), [&](const auto& other) {
            return other != candidate && other->isDescendantOf(*candidate);
        });
        if (!holdsAnother)
            innermost.push_back(candidate);
    }
    // Keeps the front() below valid should the filter leave nothing.
    if (innermost.empty())
        innermost = candidates;
    auto area = [](const TNQXListView& list) {
        auto scroll = documentScrollView(list);
        // A long document in a 300 by 200 scroll view counts as 60000, not by its full length.
        const CGRect bounds = scroll ? scroll->bounds() : list.bounds();
        return bounds.size.width * bounds.size.height;
    };
    std::shared_ptr<TNQXListView> chosen = innermost.front();
    CGFloat smallest = area(*chosen);
    for (size_t i = 1; i < innermost.size(); ++i) {
        const CGFloat each = area(*innermost[i]);
        if (each < smallest) {
            chosen = innermost[i];
            smallest = each;
        }
    }
    return chosen;
}
