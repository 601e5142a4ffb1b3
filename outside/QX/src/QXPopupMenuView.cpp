// QXPopupMenuView: the menu made from the info, the shown row, the pop-up and the choice written back.
#include "QXPopupMenuView.h"

#include <algorithm>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"

#include "QXElement.h"
#include "QXInfo.h"

using platform::appkit::MenuItemObject;
using platform::appkit::MenuItemState;
using platform::foundation::Value;

namespace {

// Builds the rows from code-given items or the info, keeps the menu's items matching them, and
// carries a choice back to the model. Both click paths end in popUpOwnMenu, which updates the menu
// before it looks for the row that is on. That order matters: menuNeedsUpdate remakes and marks
// the rows, so a search made earlier could find an outdated one. The marks follow the view's shown
// value and are set again after a menu update and after a value change.
struct Row {
    std::string title;
    Value value;
};

// A text "48000" becomes a row with that title and the entry itself as value. {"title": "48 kHz",
// "value": 48000} shows the title and later writes the number; without "value" the title serves as
// both. A dictionary whose title is missing or no text gives no row, and the caller skips it.
std::optional<Row> rowOf(const Value& entry)
{
    if (const std::string* text = entry.string())
        return Row{*text, entry};
    const auto* dictionary = entry.dictionary();
    if (!dictionary)
        return std::nullopt;
    const Value* title = dictionary->find("title");
    const Value* value = dictionary->find("value");
    if (!title || !title->string())
        return std::nullopt;
    return Row{*title->string(), value ? *value : *title};
}

} // namespace

QXPopupMenuView::QXPopupMenuView(CGRect frame, bool pullsDown)
    : QXButtonView(frame)
    , m_pullsDown(pullsDown)
    , m_menu(platform::appkit::Menu::create())
{
    // The rows' states are the shown value's; nothing else may enable or check them.
    m_menu->setAutoenablesItems(false);
}

// The delegate is set here and not in the constructor, because weak_from_this() yields nothing
// until a shared_ptr owns the view. Before that the menu comes back without a delegate, and a
// later call tries again.
const std::shared_ptr<platform::appkit::Menu>& QXPopupMenuView::menu()
{
    if (!m_menu->delegate()) {
        if (auto self = std::dynamic_pointer_cast<QXPopupMenuView>(weak_from_this().lock()))
            m_menu->setDelegate(std::static_pointer_cast<platform::appkit::MenuDelegate>(self));
    }
    return m_menu;
}

bool QXPopupMenuView::vlSetViewValue(const std::optional<Value>& value)
{
    if (!QXButtonView::vlSetViewValue(value))
        return false;
    markShownValue();
    vlSetNeedsDisplay();
    return true;
}

std::string QXPopupMenuView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityPopUpButtonRole;
}

void QXPopupMenuView::menuNeedsUpdate(platform::appkit::Menu& menu)
{
    if (&menu != m_menu.get())
        return;
    const auto& info = vlInfo();
    const Value* entries = info ? info->objectForKey("qxMenuItems") : nullptr;
    const auto* array = entries ? entries->array() : nullptr;
    std::vector<Row> rows;
    // The info is read only when m_menuItems is empty, so a list of nothing but separators gives
    // an empty menu, not the info's rows.
    if (!m_menuItems.empty()) {
        for (const auto& item : m_menuItems) {
            if (item && !item->isSeparatorItem())
                rows.push_back(Row{item->title(), item->representedObject()});
        }
    } else if (array) {
        for (const Value& entry : *array) {
            if (auto row = rowOf(entry))
                rows.push_back(std::move(*row));
        }
    }
    // The rows stay the same objects while the info lists the same ones, so
    // a row handed out before the open (the one lined up) is still the menu's.
    const auto& present = menu.items();
    // The size test must come first: this form of std::equal takes no end for the second range and
    // would read past present if it were shorter than rows.
    const bool same = present.size() == rows.size()
        && std::equal(rows.begin(), rows.end(), present.begin(), [](const Row& row, const auto& item) {
               return item->title() == row.title && item->representedObject() == row.value;
           });
    if (!same) {
        menu.removeAllItems();
        auto self = std::static_pointer_cast<platform::appkit::Responder>(weak_from_this().lock());
        for (Row& row : rows) {
            auto item = MenuItemObject::create(row.title, kChooseAction);
            item->setRepresentedObject(std::move(row.value));
            item->setTarget(self);
            menu.addItem(item);
        }
    }
    markShownValue();
}

void QXPopupMenuView::markShownValue()
{
    // Without a shown value every row goes off. Rows with equal values are all marked on, and
    // popUpOwnMenu then lines up the first.
    const auto shown = vlViewValue();
    for (const auto& item : m_menu->items())
        item->setState(shown && item->representedObject() == *shown ? MenuItemState::On : MenuItemState::Off);
}

void QXPopupMenuView::mouseDown(const platform::appkit::Event&)
{
    if (!isEnabled() || vlHelper().locked())
        return;
    popUpOwnMenu();
}

void QXPopupMenuView::performClick(const std::shared_ptr<platform::appkit::Responder>&)
{
    if (!isEnabled() || vlHelper().locked())
        return;
    popUpOwnMenu();
}

void QXPopupMenuView::popUpOwnMenu()
{
    // Held: a choice may take the view out of its tree while the menu tracks.
    auto self = std::static_pointer_cast<platform::appkit::View>(shared_from_this());
    // menu() has to run before update(), so that the delegate is in place when the rows are asked
    // for.
    auto ownMenu = menu();
    ownMenu->update();
    std::shared_ptr<MenuItemObject> shownRow;
    for (const auto& item : ownMenu->items()) {
        if (item->state() == MenuItemState::On) {
            shownRow = item;
            break;
        }
    }
    const CGRect area = bounds();
    // With bounds of 120 by 20 at the origin, a pull-down opens at (0, 20) in a flipped view and
    // at (0, 0) in an unflipped one, the bottom edge both times; a pop-up uses (0, 10).
    const CGPoint location = m_pullsDown
        ? CGPointMake(0, isFlipped() ? CGRectGetMaxY(area) : CGRectGetMinY(area))
        : CGPointMake(0, CGRectGetMidY(area));
    platform::appkit::popUpMenuPositioningItem(ownMenu, m_pullsDown ? nullptr : shownRow, location, self);
}

void QXPopupMenuView::performAction(std::string_view, const platform::appkit::MenuItem& sender)
{
    auto item = sender.item.lock();
    if (!item)
        return;
    const Value chosen = item->representedObject();
    if (!vlHelper().editModelValue(chosen, true))
        vlSetViewValue(chosen);
}
