// QXListDropTarget: where a drag would land: the registered list under a screen point, the gap between its rows
// chosen by the pointer, and the height of the insertion line.
#pragma once

// Pure readings of the lists and their registrations; nothing changes.
// Heights come afresh from the models (the list's own cached ones may lag a
// change), a row of height 0 or less is hidden and takes no room and no
// spacing. Points come in screen coordinates; y values in a list are its
// own, from the top, as it lays its rows out. Main thread only.
//
//     auto list = QXListDropTarget::targetList(offered, nullptr, screenPoint);
//     long gap = QXListDropTarget::gapIndexIn(*list, y);
//     CGFloat line = QXListDropTarget::markerYIn(*list, gap);

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
class QXModelBase;
class TNQXListView;

struct QXListDropTarget {
    std::shared_ptr<TNQXListView> listView;
    // The item before which the drop lands; the item count means after the last row.
    long gapIndex = 0;
    CGFloat markerY = 0;
    bool operator==(const QXListDropTarget&) const = default;

    // The model's height at the list's content width; the default height for a model without one or with a
    // negative or not-a-number answer.
    static CGFloat rowHeight(const std::shared_ptr<QXModelBase>& item, const TNQXListView& list);
    // Above a row's midpoint the drop lands before it, at or below it after it.
    static long gapIndexIn(const TNQXListView& list, CGFloat y);
    // The top for gap 0, the bottom of the last row for the end, else half the spacing below the row before the gap.
    static CGFloat markerYIn(const TNQXListView& list, long gapIndex);
    // The view's bounds cut by every ancestor's, in its own coordinates.
    static CGRect visibleRect(const platform::appkit::View& view);
    // Whether the list, or the scroll view it is the document of, shows the point.
    static bool listShowsScreenPoint(const TNQXListView& list, CGPoint screenPoint);
    // The registered list under the point that accepts the drag (`localSource` null from outside), or none.
    static std::shared_ptr<TNQXListView> targetList(
        const std::vector<std::string>& offeredTypes, const TNQXListView* localSource, CGPoint screenPoint);
    // The innermost candidates, then the smallest (a scrolling list by its scroll view); the earlier of equals.
    static std::shared_ptr<TNQXListView> preferredList(const std::vector<std::shared_ptr<TNQXListView>>& candidates);
};
