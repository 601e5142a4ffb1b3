// tn_vlSetChildren: where the runtime's children go among the foreign ones.
#include "TNSetChildren.h"

#include <algorithm>
#include <vector>

#include "QXElement.h"

using platform::appkit::View;

namespace {

// The children set last time, held weakly: they belong to the view's tree, not to this record.
struct LastChildren {
    std::vector<std::weak_ptr<View>> views;
    bool contains(const View* view) const
    {
        // A view that has gone locks to null, so its entry matches no live view.
        return std::any_of(views.begin(), views.end(), [&](const auto& held) { return held.lock().get() == view; });
    }
};

const char kLastChildrenKey = 0;

} // namespace

void tn_vlSetChildren(QXView& view, const QXChildren& children, const std::function<void(QXView&, const QXChildren&)>& original)
{
    auto* element = vlElement(view);
    if (!element || element->isHelper()) {
        original(view, children);
        return;
    }
    std::vector<std::shared_ptr<View>> fresh;
    for (const auto& child : children)
        if (auto childView = std::dynamic_pointer_cast<View>(child))
            fresh.push_back(std::move(childView));
    auto previous = std::static_pointer_cast<const LastChildren>(view.associatedObject(&kLastChildrenKey));

    QXChildren placed;
    std::optional<size_t> insertion;
    for (const auto& subview : view.subviews()) {
        // Both tests are needed: a child being dropped is known only from the last record, and a
        // child that is already a subview but was not recorded only from the fresh list.
        bool managed = (previous && previous->contains(subview.get())) || std::find(fresh.begin(), fresh.end(), subview) != fresh.end();
        if (managed) {
            // The place is counted in foreign views passed so far. With subviews F1, A, F2, B,
            // where A and B were set last time, and new children B, C, A is met when one view is
            // placed, so the result is F1, B, C, F2.
            if (!insertion)
                insertion = placed.size();
            continue;
        }
        placed.push_back(subview);
    }
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(insertion.value_or(placed.size())), fresh.begin(), fresh.end());

    auto last = std::make_shared<LastChildren>();
    for (const auto& child : fresh)
        last->views.push_back(child);
    // Only the runtime's own children are recorded; recording the merged list would make the
    // foreign views count as managed and drop them on the next call.
    view.setAssociatedObject(&kLastChildrenKey, std::move(last));
    original(view, placed);
}

bool TNInstallSetChildrenExchange()
{
    return QXView::vlSetChildrenSlot().install("tn_vlSetChildren:", [](const auto& original, QXView& view, const QXChildren& children) {
        tn_vlSetChildren(view, children, original);
    });
}
