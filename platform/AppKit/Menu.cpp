// platform::appkit::Menu: its items and the menus they tie, automatic enabling and the key equivalents of its items.
#include "platform/AppKit/Menu.h"

#include <algorithm>

#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/Responder.h"
#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Check.h"

namespace platform::appkit {

namespace {

// Keeps a menu's list of items and each item's link back to its menu, decides which items are
// enabled, and turns key-down events into actions. Every insertion passes through take() and every
// removal through letGo(), so the list and the back links change together. performKeyEquivalent()
// runs update() first, which lets the delegate change the items and then validates them, and goes
// down into submenus before sending an action. MenuImpl holds the window of an open menu and
// places a submenu beside its parent's row. Process-wide switches can make some of its members,
// and highlightItem, act as missing.
constexpr EventModifierFlags kKeyEquivalentModifiers = kEventModifierFlagShift | kEventModifierFlagControl
    | kEventModifierFlagOption | kEventModifierFlagCommand;

bool isUpperCaseLetter(const std::string& key)
{
    return key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z';
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged, so non-ASCII keys
// must match exactly.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return lowered(x) == lowered(y);
    });
}

// An upper-case letter stands for itself with shift held, as a person types it.
bool matchesKeyEquivalent(const MenuItemObject& item, const Event& event)
{
    const std::string& key = item.keyEquivalent();
    // An empty key means no equivalent; without this test it would match an event that carries no
    // characters.
    if (key.empty() || !sameIgnoringCase(key, event.charactersIgnoringModifiers))
        return false;
    EventModifierFlags wanted = item.keyEquivalentModifierMask() & kKeyEquivalentModifiers;
    if (isUpperCaseLetter(key))
        wanted |= kEventModifierFlagShift;
    // The four modifiers must match exactly, while flags outside the mask are ignored. Key "Z"
    // with a Command mask needs Shift and Command; key "z" with the same mask is refused while
    // Shift is held.
    return (event.modifierFlags & kKeyEquivalentModifiers) == wanted;
}

// The menu-specific interface is asked first, and a target that has both is not asked through the
// general one. A target with neither accepts the item.
bool validates(Responder& target, const MenuItem& sender)
{
    if (auto* validation = dynamic_cast<MenuItemValidation*>(&target))
        return validation->validateMenuItem(sender);
    if (auto* validation = dynamic_cast<UserInterfaceValidations*>(&target))
        return validation->validateUserInterfaceItem(sender);
    return true;
}

} // namespace

std::shared_ptr<Menu> Menu::create(std::string title)
{
    // The constructor is protected, out of reach of std::make_shared. A shared owner is needed
    // because take() stores weak_from_this() in the items.
    return std::shared_ptr<Menu>(new Menu(std::move(title)));
}

Menu::Menu(std::string title)
    : m_title(std::move(title))
{
}

Menu::~Menu()
{
    // Items others still hold must not name a menu that is gone.
    for (const auto& item : m_items)
        item->m_menu.reset();
}

std::shared_ptr<MenuItemObject> Menu::itemAtIndex(int index) const
{
    platform::check(index >= 0 && index < numberOfItems(), "menu item index out of range");
    return m_items[size_t(index)];
}

// Compares identity, not title, so two items that look alike stay distinct.
int Menu::indexOfItem(const MenuItemObject& item) const
{
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].get() == &item)
            return int(index);
    }
    return -1;
}

std::shared_ptr<MenuItemObject> Menu::itemWithTitle(std::string_view title) const
{
    for (const auto& item : m_items) {
        if (item->title() == title)
            return item;
    }
    return nullptr;
}

void Menu::addItem(std::shared_ptr<MenuItemObject> item)
{
    // Goes through the virtual insertItem, so a subclass that overrides only that one also sees
    // appended items.
    insertItem(std::move(item), numberOfItems());
}

void Menu::insertItem(std::shared_ptr<MenuItemObject> item, int index)
{
    platform::check(item != nullptr, "a menu takes an item, not none");
    platform::check(index >= 0 && index <= numberOfItems(), "menu item index out of range");
    // Claimed before the list changes. An item already in this menu is refused as well, so the
    // list holds no duplicates.
    take(*item);
    m_items.insert(m_items.begin() + index, std::move(item));
}

void Menu::removeItem(const std::shared_ptr<MenuItemObject>& item)
{
    if (!item)
        return;
    int index = indexOfItem(*item);
    if (index >= 0)
        removeItemAtIndex(index);
}

void Menu::removeItemAtIndex(int index)
{
    platform::check(index >= 0 && index < numberOfItems(), "menu item index out of range");
    // Kept until the list is consistent: its teardown may look at this menu.
    auto item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    letGo(*item);
}

void Menu::removeAllItems()
{
    // The list is emptied before any item is let go, and the local vector keeps the items alive
    // until all their links are cleared. removeItemAtIndex is not called, so a subclass following
    // removals must override this method too.
    auto items = std::move(m_items);
    m_items.clear();
    for (const auto& item : items)
        letGo(*item);
}

void Menu::take(MenuItemObject& item)
{
    auto holder = item.m_menu.lock();
    platform::check(!holder, "a menu item is in one menu at a time");
    item.m_menu = weak_from_this();
}

void Menu::letGo(MenuItemObject& item)
{
    item.m_menu.reset();
    // A removed item may live on elsewhere, so the weak link would not clear by itself and the
    // highlight would name an item of no menu.
    if (m_highlightedItem.lock().get() == &item)
        m_highlightedItem.reset();
}

std::shared_ptr<Menu> Menu::supermenu() const
{
    auto parent = m_parentItem.lock();
    return parent ? parent->menu() : nullptr;
}

void Menu::cancelTracking()
{
    // Counted even when no session tracks this menu; the highlight is cleared before the session
    // is told to cancel.
    ++m_cancelTrackingCount;
    m_highlightedItem.reset();
    if (auto session = MenuTrackingSession::sessionTracking(*this))
        session->cancel();
}

namespace {

// One switch for the whole process, shared by all menus.
bool& highlightItemMissing()
{
    static bool missing = false;
    return missing;
}

} // namespace

bool Menu::highlightItem(const std::shared_ptr<MenuItemObject>& item)
{
    if (highlightItemMissing())
        return false;
    m_highlightedItem = item;
    return true;
}

void Menu::setHighlightItemMissing(bool missing)
{
    highlightItemMissing() = missing;
}

MenuImpl* Menu::menuImplIfExists()
{
    if (MenuImpl::isMissing(MenuImpl::kMenuImplMember))
        return nullptr;
    return m_impl.get();
}

namespace {

struct MenuImplMissing {
    bool impl = false;
    bool lineHeight = false;
    bool setIgnoresMouseEvents = false;
};

MenuImplMissing& menuImplMissing()
{
    static MenuImplMissing missing;
    return missing;
}

// Returns the live flag itself, so setMissing can write through it; null for a name that is none
// of the three.
bool* menuImplSwitch(std::string_view member)
{
    MenuImplMissing& missing = menuImplMissing();
    if (member == MenuImpl::kMenuImplMember)
        return &missing.impl;
    if (member == MenuImpl::kLineHeightMember)
        return &missing.lineHeight;
    if (member == MenuImpl::kSetIgnoresMouseEventsMember)
        return &missing.setIgnoresMouseEvents;
    return nullptr;
}

} // namespace

MenuImpl::MenuImpl() = default;

MenuImpl::~MenuImpl()
{
    // The window is dismissed explicitly, as others may share ownership of it.
    if (m_window)
        m_window->dismiss();
}

void MenuImpl::showWindow(const std::shared_ptr<Menu>& menu)
{
    // A second call while a window is held does nothing, so one object shows at most one window.
    if (m_window || !menu)
        return;
    CGPoint topLeft = CGPointMake(0, 0);
    if (auto screen = Screen::mainScreen()) {
        const CGRect visible = screen->visibleFrame();
        // y grows upwards, so the top edge is the largest y: a visible frame at (0, 0) of 1440 ×
        // 875 gives (0, 875).
        topLeft = CGPointMake(visible.origin.x, CGRectGetMaxY(visible));
    }
    auto parent = menu->parentItem();
    auto supermenu = menu->supermenu();
    // Uses menuImpl(), which ignores the missing switch, so submenus are placed alike either way.
    // If the parent menu has no window or no frame for the row, the corner chosen above stands.
    if (MenuImpl* above = supermenu ? supermenu->menuImpl() : nullptr; above && above->m_window && parent) {
        if (auto row = above->m_window->screenFrameOfItem(*parent)) {
            // The submenu's first row beside its item's row.
            topLeft = CGPointMake(CGRectGetMaxX(above->m_window->frame()), CGRectGetMaxY(*row) + kMenuVerticalMargin);
        }
    }
    m_window = MenuWindow::show(menu, topLeft);
}

std::optional<double> MenuImpl::lineHeight() const
{
    if (isMissing(kLineHeightMember))
        return std::nullopt;
    return m_lineHeight;
}

bool MenuImpl::setIgnoresMouseEvents(bool ignores)
{
    if (isMissing(kSetIgnoresMouseEventsMember))
        return false;
    m_ignoresMouseEvents = ignores;
    return true;
}

void MenuImpl::setMissing(std::string_view member, bool missing)
{
    bool* found = menuImplSwitch(member);
    platform::check(found != nullptr, "not a member of the menu's drawing object");
    *found = missing;
}

// An unknown name counts as present here, whereas setMissing treats it as the caller's fault.
bool MenuImpl::isMissing(std::string_view member)
{
    const bool* found = menuImplSwitch(member);
    return found && *found;
}

void Menu::update()
{
    // The delegate goes first because it may add or change items, which the pass below then
    // validates.
    if (auto delegate = m_delegate.lock())
        delegate->menuNeedsUpdate(*this);
    if (!m_autoenablesItems)
        return;
    // A copy: validation is the receiver's code and may change the menu.
    auto items = m_items;
    for (const auto& item : items) {
        if (item->isSeparatorItem())
            continue;
        if (item->action().empty()) {
            // Nothing to send: only an item that opens a submenu has a use.
            item->setEnabled(item->hasSubmenu());
            continue;
        }
        // The same sender serves both the search for a target and its validation, so both judge
        // the same item.
        const MenuItem sender = item->sender();
        auto target = targetForAction(item->action(), item->target(), sender);
        item->setEnabled(target && validates(*target, sender));
    }
}

bool Menu::performKeyEquivalent(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return false;
    update();
    // A copy, because updating a submenu runs delegate and validation code that may change this
    // list during the loop.
    auto items = m_items;
    for (const auto& item : items) {
        if (item->isHidden())
            continue;
        // An item with a submenu is searched through, and its own key equivalent is not tried.
        // When it is disabled, its whole submenu is passed over.
        if (item->hasSubmenu()) {
            if (item->isEnabled() && item->submenu()->performKeyEquivalent(event))
                return true;
            continue;
        }
        if (!item->isEnabled() || !matchesKeyEquivalent(*item, event))
            continue;
        // Looked up again in the live list, since the copy may hold an item that has been removed
        // meanwhile; the search then ends with nothing sent.
        int index = indexOfItem(*item);
        if (index < 0)
            return false;
        performActionForItemAtIndex(index);
        return true;
    }
    return false;
}

void Menu::performActionForItemAtIndex(int index)
{
    // This reference keeps the item alive even if its action removes it from the menu. The enabled
    // state is taken as it stands, without an update first.
    auto item = itemAtIndex(index);
    if (!item->isEnabled() || item->action().empty())
        return;
    sendAction(item->action(), item->target(), item->sender());
}

} // namespace platform::appkit
