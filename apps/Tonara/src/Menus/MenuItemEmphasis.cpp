// A row's emphasis and redraw, an item tree in order, and the highlight put back.
#include "MenuItemEmphasis.h"

#include "MenuItemHostingView.h"
#include "ModifierFlagMonitor.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace {


// Brings menu rows up to date while a menu tracks, and restores the highlight. Work on a single
// row goes through hostedRow, which gives null for an item with no view or another kind of view,
// so plain rows fall through untouched. A modifier change can also make redrawWithFlagsChanging
// tell the menu's delegate about an alternate row.
MenuItemHostingView* hostedRow(platform::appkit::MenuItemObject& item)
{
    return dynamic_cast<MenuItemHostingView*>(item.view().get());
}

} // namespace

void updateEmphasis(platform::appkit::MenuItemObject& item)
{
    if (auto* row = hostedRow(item))
        row->updateFromItem();
}

void redrawWithFlagsChanging(platform::appkit::MenuItemObject& item, bool flagsChanged)
{
    if (auto* row = hostedRow(item)) {
        item.view()->setNeedsDisplay(true);
        row->updateFromItem();
    }
    if (!flagsChanged || !item.isAlternate())
        return;
    auto menu = item.menu();
    auto highlighted = menu ? menu->highlightedItem() : nullptr;
    if (!highlighted)
        return;
    const int index = menu->indexOfItem(item);
    // The alternate must directly follow the highlighted row: with the highlight at index 2, only
    // an alternate at index 3 goes on. Index 0 has no row before it, and a negative index means
    // the menu does not hold the item.
    if (index < 1 || menu->itemAtIndex(index - 1) != highlighted)
        return;
    // The platform swaps an alternate in for the row before it while Option
    // is held; its delegate hears which of the two is the highlighted one now.
    const bool option = ModifierFlagMonitor::shared().optionKeyDown();
    if (auto delegate = menu->delegate())
        delegate->menuWillHighlightItem(*menu, option ? &item : highlighted.get());
}

std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> allMenuItemsRecursively(
    const std::vector<std::shared_ptr<platform::appkit::MenuItemObject>>& items)
{
    std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> all = items;
    for (const auto& item : items) {
        if (item->hasSubmenu()) {
            // A submenu's items come after the whole current level: A (holding A1 and A2) and B
            // give A, B, A1, A2.
            auto nested = allMenuItemsRecursively(item->submenu()->items());
            all.insert(all.end(), nested.begin(), nested.end());
        }
    }
    return all;
}

void rehighlight(platform::appkit::Menu& menu, const std::shared_ptr<platform::appkit::MenuItemObject>& item)
{
    if (item && item->view()) {
        if (auto window = item->view()->window()) {
            window->makeFirstResponder(item->view());
            return;
        }
    }
    if (!item) {
        menu.highlightItem(nullptr);
        return;
    }
    // An empty menu has no row 0 to ask for, so it gets null. An item the menu does not hold
    // leaves the first row highlighted.
    menu.highlightItem(menu.numberOfItems() > 0 ? menu.itemAtIndex(0) : nullptr);
    if (menu.indexOfItem(*item) >= 0)
        menu.highlightItem(item);
}
