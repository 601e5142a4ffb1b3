// TNQXListView keyboard: type-select over the selection order.
#include "TNQXListView.h"

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "TNQXListTypeSelect.h"

void TNQXListView::keyDown(const platform::appkit::Event& event)
{
    const std::optional<std::string> typed = typeSelectText(event);
    if (!typed || !typeSelect(appendTypeSelectText(*typed, event)))
        QXDrawView::keyDown(event);
}

std::optional<std::string> TNQXListView::typeSelectLabel(const Item& model) const
{
    if (!model)
        return std::nullopt;
    // The items are the models themselves, so the model's own label is the item's too.
    if (auto* selectable = dynamic_cast<const QXTypeSelectable*>(model.get())) {
        if (auto label = selectable->qxTypeSelectLabel())
            return label;
    }
    if (auto row = rowViewForKey(rowKey(model)))
        return row->accessibilityLabel();
    return std::nullopt;
}

bool TNQXListView::typeSelect(const std::string& text)
{
    const Items order = selectionOrder();
    auto selection = order.empty() ? nullptr : order.front()->selection();
    if (!selection)
        return false;
    std::optional<size_t> anchor;
    const std::string& anchorUID = selection->anchorUID();
    if (!anchorUID.empty() && selection->isSelectedUID(anchorUID)) {
        for (size_t i = 0; i < order.size() && !anchor; ++i) {
            if (order[i]->uid() == anchorUID)
                anchor = i;
        }
    }
    const auto found = typeSelectMatch(text, order.size(), anchor, [&](size_t index) { return typeSelectLabel(order[index]); });
    if (!found)
        return false;
    const std::string uid = order[*found]->uid();
    selection->selectOnlyUID(uid);
    selection->setRevealUID(uid);
    keyboardRevealUID() = selection->revealUID();
    placeRows(false);
    return true;
}
