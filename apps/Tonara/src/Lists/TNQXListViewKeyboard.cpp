// TNQXListView keyboard: type-select over the selection order, and Left and Right disclosing rows.
#include "TNQXListView.h"

#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXListAccessibilityRowView.h"

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "TNQXHPEQSearchField.h"
#include "TNQXListTypeSelect.h"

// Turns key input into selection changes, row moves and disclosure. Typed text is matched against
// row labels. Up and down move the selected rows while the reorder modifier is held, and otherwise
// the selection. Disclosure tries the row holding focus, then the anchor row, then the next
// responder. Type-select and anchor disclosure finish alike: they store a reveal UID on the
// selection, copy it to the process-wide keyboard request, and run a placement pass that consumes
// both.
void TNQXListView::keyDown(const platform::appkit::Event& event)
{
    const std::optional<std::string> typed = typeSelectText(event);
    // A key the list's element takes goes to the base handling and adds nothing to the typed text.
    auto* helper = vlHelperMaybe(*this);
    if (!typed || (helper && helper->handleKeyDown(event)) || !typeSelect(appendTypeSelectText(*typed, event)))
        QXDrawView::keyDown(event);
}

// A model without a label of its own falls back to its realised row's accessibility label. A row
// with no view then offers nothing to match.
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
    // The anchor counts while it is still selected. Otherwise the matcher gets no starting index.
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
    // Read back from the selection so that both strings agree: the pass treats a reveal as the
    // keyboard's when they are equal. Both must be set before placeRows.
    keyboardRevealUID() = selection->revealUID();
    placeRows(false);
    return true;
}

namespace {

// A model that does not implement QXListSelectable counts as selectable.
bool isSelectableModel(const QXModelBase& model)
{
    auto* selectable = dynamic_cast<const QXListSelectable*>(&model);
    return !selectable || selectable->isSelectable();
}

// VoiceOver's row wins over the first responder. Otherwise the climb through superviews finds the
// row even when focus sits in a control deep inside it.
std::shared_ptr<QXListAccessibilityRowView> rowHoldingFocus(const platform::appkit::Window& window)
{
    if (auto row = QXListAccessibilityRowView::voiceOverFocusedRow(window))
        return row;
    auto view = std::dynamic_pointer_cast<platform::appkit::View>(window.firstResponder());
    for (; view; view = view->superview()) {
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(view))
            return row;
    }
    return nullptr;
}

// Depth first, in subview order. The view must not be null, which is why handOffAtTopEdge tests
// the content view first.
std::shared_ptr<TNQXHPEQSearchField> firstSearchField(const std::shared_ptr<platform::appkit::View>& view)
{
    if (auto field = std::dynamic_pointer_cast<TNQXHPEQSearchField>(view))
        return field;
    for (const auto& subview : view->subviews()) {
        if (auto field = firstSearchField(subview))
            return field;
    }
    return nullptr;
}

} // namespace

void TNQXListView::moveUp()
{
    // Option alone moves the rows instead, whether or not they can go.
    if (reorderModifierHeld()) {
        (void)moveSelectedRows(false);
        return;
    }
    // The command carries no event, so Shift is read from the current one. With Shift down the
    // search field hand-off is skipped and moveSelection runs even at the top.
    const auto event = platform::appkit::Application::shared().currentEvent();
    const bool shift = event && (event->modifierFlags & platform::appkit::kEventModifierFlagShift);
    if (selectionStartsAtTop() && !shift && handOffAtTopEdge())
        return;
    (void)moveSelection(false);
}

void TNQXListView::moveDown()
{
    if (reorderModifierHeld()) {
        (void)moveSelectedRows(true);
        return;
    }
    (void)moveSelection(true);
}

// False for a missing piece or a refused first responder, and moveUp then goes on to
// moveSelection.
bool TNQXListView::handOffAtTopEdge()
{
    auto* helper = vlHelperMaybe(*this);
    const auto& model = helper ? helper->baseModel() : nullptr;
    if (!dynamic_cast<const QXListTopEdgeHandling*>(model.get()))
        return false;
    auto window = this->window();
    auto content = window ? window->contentView() : nullptr;
    auto field = content ? firstSearchField(content) : nullptr;
    return field && window->makeFirstResponder(field);
}

bool TNQXListView::discloseFocusedRow(bool expand)
{
    auto window = this->window();
    if (!window)
        return false;
    auto row = rowHoldingFocus(*window);
    // A row of a list nested inside this one has another superview and is left alone.
    if (!row || row->superview().get() != this)
        return false;
    auto* helper = vlHelperMaybe(*row);
    const auto model = helper ? helper->baseModel() : nullptr;
    // Selectable rows are left to discloseAnchorRow, which works from the selection instead of
    // focus.
    if (!model || isSelectableModel(*model))
        return false;
    auto* disclosing = dynamic_cast<QXListKeyboardDisclosing*>(model.get());
    return disclosing && disclosing->qxListDiscloseWithExpand(expand);
}

bool TNQXListView::discloseAnchorRow(bool expand)
{
    const Items order = selectionOrder();
    auto selection = order.empty() ? nullptr : order.front()->selection();
    if (!selection)
        return false;
    Item model;
    const std::string& anchorUID = selection->anchorUID();
    if (!anchorUID.empty() && selection->isSelectedUID(anchorUID)) {
        for (const auto& candidate : order) {
            if (candidate->uid() == anchorUID) {
                model = candidate;
                break;
            }
        }
    }
    // Without a selected anchor, the first selected item in selection order stands in.
    for (size_t i = 0; !model && i < order.size(); ++i) {
        if (selection->isSelectedUID(order[i]->uid()))
            model = order[i];
    }
    auto* disclosing = model ? dynamic_cast<QXListKeyboardDisclosing*>(model.get()) : nullptr;
    if (!disclosing)
        return false;
    const Item shown = disclosing->qxListDiscloseWithExpand(expand);
    if (!shown)
        return false;
    // When the model answers with itself the selection stays as it is, so other selected rows
    // remain selected. A different item becomes the sole selection.
    if (shown != model)
        selection->selectOnlyUID(shown->uid());
    selection->setRevealUID(shown->uid());
    keyboardRevealUID() = selection->revealUID();
    placeRows(false);
    return true;
}

void TNQXListView::disclose(bool expand, const platform::appkit::MenuItem& sender)
{
    if (discloseFocusedRow(expand) || discloseAnchorRow(expand))
        return;
    (void)platform::appkit::tryToPerform(nextResponder(), expand ? "moveRight:" : "moveLeft:", sender);
}
