// QXMarkupDisclosureView: the process's clipping disclosures, held weakly and stepped under a view.
#include "QXMarkupDisclosureView.h"

#include <algorithm>

namespace {

std::vector<std::weak_ptr<QXMarkupDisclosureView>>& clippingDisclosures()
{
    static auto& table = *new std::vector<std::weak_ptr<QXMarkupDisclosureView>>;
    return table;
}

} // namespace

void QXMarkupDisclosureView::addClippingDisclosure(const std::shared_ptr<QXMarkupDisclosureView>& disclosure)
{
    auto& table = clippingDisclosures();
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

void QXMarkupDisclosureView::stepClippingDisclosures(platform::appkit::View& view)
{
    // A step may end a clip and take its disclosure out of the table: step a copy.
    std::vector<std::shared_ptr<QXMarkupDisclosureView>> due;
    for (const auto& held : clippingDisclosures()) {
        if (auto disclosure = held.lock(); disclosure && disclosure->isDescendantOf(view))
            due.push_back(disclosure);
    }
    for (const auto& disclosure : due)
        disclosure->clipStep();
}
