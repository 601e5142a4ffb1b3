// TNQXListView keyboard move: Option-arrow and VoiceOver's Move Up and Move Down step the selected rows past their
// neighbour. The list only works out which models move and where to; the owner model moves them through the drop
// session, exactly as it carries out a reorder by dragging, so the two can never disagree.
#include "TNQXListView.h"

#include <algorithm>

#include "platform/AppKit/Application.h"

#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXListDropProtocols.h"
#include "QXListDropRegistration.h"
#include "QXListDropSession.h"
#include "QXListModelProtocols.h"
#include "QXListReorder.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "ReorderAnnouncements.h"
#include "TNQXListServices.h"

namespace {

constexpr platform::appkit::EventModifierFlags kReorderModifiers = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption
    | platform::appkit::kEventModifierFlagCommand;

bool isSelectable(const QXModelBase& model)
{
    auto* selectable = dynamic_cast<const QXListSelectable*>(&model);
    return !selectable || selectable->isSelectable();
}

bool holds(const TNQXListView::Items& models, const QXModelBase* model)
{
    return std::any_of(models.begin(), models.end(), [&](const auto& held) { return held.get() == model; });
}

bool reorderable(const TNQXListView& list)
{
    auto registration = QXListDropRegistration::registration(list);
    return registration && registration->reorderable();
}

// The new position is spoken by the row VoiceOver is on when it shows one of the moved models, else by `row`;
// models that have no position say nothing.
void announceKeyboardMove(const TNQXListView::Items& moved, QXListAccessibilityRowView& row)
{
    auto sentence = reorderAnnouncement(moved);
    if (!sentence)
        return;
    QXListAccessibilityRowView* speaking = &row;
    if (auto window = row.window()) {
        if (auto focused = QXListAccessibilityRowView::voiceOverFocusedRow(*window)) {
            const QXElement* element = vlHelperMaybe(*focused);
            if (element && holds(moved, element->baseModel().get()))
                speaking = focused.get();
        }
    }
    speaking->announceAfterMove(*sentence);
}

} // namespace

bool TNQXListView::reorderModifierHeld() const
{
    const auto event = platform::appkit::Application::shared().currentEvent();
    return event && (event->modifierFlags & kReorderModifiers) == platform::appkit::kEventModifierFlagOption
        && reorderable(*this);
}

bool TNQXListView::moveSelectedRows(bool forward, const Item& model)
{
    auto registration = QXListDropRegistration::registration(*this);
    if (!registration || !registration->reorderable())
        return false;
    const std::shared_ptr<QXModelBase> own = vlHelper().baseModel();
    if (!dynamic_cast<QXListDropOwner*>(own.get()))
        return false;
    if (!m_storedItems || m_heights.size() != m_storedItems->size())
        return false;
    const Items& rows = *m_storedItems;
    if (std::any_of(rows.begin(), rows.end(), [](const Item& item) { return !item; }))
        return false;

    Items moving;
    if (model) {
        if (!holds(rows, model.get()) || !isSelectable(*model))
            return false;
        auto selection = model->selection();
        if (selection && selection->isSelectedUID(model->uid())) {
            for (const auto& row : rows) {
                if (selection->isSelectedUID(row->uid()) && isSelectable(*row))
                    moving.push_back(row);
            }
            if (moving.empty())
                moving.push_back(model);
        } else {
            // VoiceOver acts on the row it is on: that row becomes the selection, even should it then not move.
            if (selection)
                selection->selectOnlyUID(model->uid());
            moving.push_back(model);
        }
    } else {
        moving = selectedModels();
    }
    if (moving.empty())
        return false;
    // Only siblings move together: the owner moves children of one parent.
    const std::shared_ptr<QXModelBase> parent = moving.front()->superModel();
    if (!parent)
        return false;
    if (std::any_of(moving.begin(), moving.end(), [&](const Item& item) { return item->superModel() != parent; }))
        return false;
    if (!registration->accepts(registration->contentTypes(), this))
        return false;

    std::vector<long> candidates;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (m_heights[i] > 0 && isSelectable(*rows[i]))
            candidates.push_back(static_cast<long>(i));
    }
    const std::optional<long> destination = stepDestination(rows, candidates, moving, forward);
    if (!destination)
        return false;
    if (reorderedMovingObjects(rows, moving, *destination) == rows)
        return false;

    QXListDropSession::shared().commit(moving, parent, false, *this, *destination, false);

    Item revealed = model ? model : moving.front();
    auto selection = moving.front()->selection();
    if (!model && selection) {
        const std::string& anchor = selection->anchorUID();
        auto anchored = std::find_if(moving.begin(), moving.end(), [&](const Item& item) { return item->uid() == anchor; });
        if (!anchor.empty() && anchored != moving.end())
            revealed = *anchored;
    }
    if (selection)
        selection->setRevealUID(revealed->uid());
    keyboardRevealUID() = revealed->uid();
    placeRows(false);

    if (TNQXListServices::shared().voiceOverActive()) {
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(rowViewForKey(rowKey(revealed))))
            announceKeyboardMove(moving, *row);
    }
    return true;
}
