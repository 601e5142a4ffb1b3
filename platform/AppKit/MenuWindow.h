// platform::appkit::MenuWindow and MenuTableView: the window an open menu shows its rows in, as rows of a table.
#pragma once

// While a tracking session shows a menu, the menu's drawing object keeps a
// MenuWindow ordered in at the pop-up menu level: a borderless window
// whose content is a MenuTableView with a row for each item that is not
// hidden, top to bottom, over the menu's own light or dark material. An item with a view of its own shows that view as
// its row (the view enters the window then, and leaves it when the menu
// closes); the others show a plain row with their title. The rows' heights
// come from the table's delegate, which answers the menu geometry's row
// height for plain rows and separators and the view's own height for the
// others; the window is as wide as the menu's minimum width, its widest
// view and its widest plain row, and as high as its rows and margins. A
// submenu's window opens beside the row of its item. The private
// "menuItemForTableViewRow:" of the table can be switched to missing, as on
// a system without it. Main thread.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/AppKit/TableView.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

class Menu;
class MenuItemObject;

class MenuTableView : public TableView {
public:
    static constexpr const char* kMenuItemForTableViewRowMember = "menuItemForTableViewRow:";

    explicit MenuTableView(CGRect frame) : TableView(frame) { }

    // The item shown in `row`; none outside the rows, and none where the member is missing.
    std::shared_ptr<MenuItemObject> menuItemForTableViewRow(int row) const;
    static bool respondsToMenuItemForTableViewRow();
    static void setMenuItemForTableViewRowMissing(bool missing);

private:
    friend class MenuWindow;
    std::vector<std::weak_ptr<MenuItemObject>> m_items;   // One for each row.
};

class MenuWindow : public Window {
public:
    // A plain row is its title (and image, 5 points apart) with the state column before it (25 points wide
    // where the menu shows one, else 15), and after it a 10-point margin and the key or submenu column (75
    // points where the item has either, else 5).
    static double plainRowWidth(const Menu& menu, const MenuItemObject& item);

    // Ordered in at once, its rows in place, its top left at `topLeft` (screen coordinates, y upwards).
    static std::shared_ptr<MenuWindow> show(const std::shared_ptr<Menu>& menu, CGPoint topLeft);
    MenuWindow(Key key, CGRect contentRect);
    std::string className() const override { return "NSMenuWindowManagerWindow"; }
    // Key while a row of it is acted on, as the menus' own windows are; never main.
    bool canBecomeMainWindow() const override { return false; }

    std::shared_ptr<Menu> menu() const { return m_menu.lock(); }
    const std::shared_ptr<MenuTableView>& table() const { return m_table; }
    // The frame of `item`'s row on the screen; none for an item without a row here.
    std::optional<CGRect> screenFrameOfItem(const MenuItemObject& item) const;
    // Lays the rows out again, as their views' sizes may have changed, and fits the window to them.
    void tile();
    // Takes the rows out (views of items leave the window) and orders the window out.
    void dismiss();

private:
    class RowSizes;

    std::weak_ptr<Menu> m_menu;
    std::shared_ptr<MenuTableView> m_table;
    std::shared_ptr<View> m_background;
    std::shared_ptr<RowSizes> m_sizes;
};

} // namespace platform::appkit
