// platform::appkit::MenuTrackingSession: opening, highlighting and closing a tracked menu and its submenus, the slot of
// its event handling, and the platform's own handling behind it.
#include "platform/AppKit/MenuTrackingSession.h"

#include <algorithm>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {

namespace {

// Entries are weak, so being listed here keeps no session alive; readers lock each entry and skip
// those that have expired.
std::vector<std::weak_ptr<MenuTrackingSession>>& sessions()
{
    // Allocated once and not destroyed at exit, so code that runs during static teardown can still
    // use the list.
    static auto& all = *new std::vector<std::weak_ptr<MenuTrackingSession>>;
    return all;
}

// Innermost last: a delegate call may start another session's handling.
std::vector<Event>& currentEvents()
{
    static auto& events = *new std::vector<Event>;
    return events;
}

void postNotice(const char* name, const std::shared_ptr<Menu>& menu)
{
    observation::NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<void>(menu));
}

// Separators get a test of their own because setEnabled() could turn one on after separatorItem()
// made it disabled.
bool canBeHighlighted(const MenuItemObject& item)
{
    return item.isEnabled() && !item.isHidden() && !item.isSeparatorItem();
}

bool opensSubmenu(const MenuItemObject& item)
{
    return item.hasSubmenu() && canBeHighlighted(item);
}

} // namespace

std::shared_ptr<MenuTrackingSession> MenuTrackingSession::create(std::shared_ptr<Menu> menu)
{
    auto session = std::shared_ptr<MenuTrackingSession>(new MenuTrackingSession(std::move(menu)));
    // Expired entries are dropped whenever a session is made, so the list doesn't grow with every
    // menu ever tracked.
    std::erase_if(sessions(), [](const auto& weak) { return weak.expired(); });
    sessions().push_back(session);
    return session;
}

MenuTrackingSession::~MenuTrackingSession() = default;

// Finds a session through any menu it has open, submenus included. A session not yet opened, or
// already closed, has no open menus and so is not found.
std::shared_ptr<MenuTrackingSession> MenuTrackingSession::sessionTracking(const Menu& menu)
{
    for (const auto& weak : sessions()) {
        auto session = weak.lock();
        if (!session)
            continue;
        for (const auto& open : session->m_openMenus) {
            if (open.get() == &menu)
                return session;
        }
    }
    return nullptr;
}

std::optional<Event> MenuTrackingSession::currentEvent()
{
    if (currentEvents().empty())
        return std::nullopt;
    return currentEvents().back();
}

void MenuTrackingSession::open()
{
    if (m_ended || isTracking() || !m_menu)
        return;
    // Delegate calls and notice observers may let go of the caller's last reference; this one
    // keeps the session alive until open() is done.
    auto keepAlive = shared_from_this();
    openMenu(m_menu);
    // The delegate may cancel tracking while the menu opens; the begin notice is then skipped.
    if (isTracking())
        postNotice(kMenuDidBeginTrackingNotification, m_menu);
}

void MenuTrackingSession::cancel()
{
    close(nullptr);
}

void MenuTrackingSession::run(dispatch::Duration duration)
{
    dispatch::RunLoop::main().runInMode(dispatch::RunLoop::kEventTrackingMode, dispatch::MonotonicClock::now() + duration);
}

bool MenuTrackingSession::handleEvent(const MenuTrackingEvent& event)
{
    auto keepAlive = shared_from_this();
    // The push and the pop test the same condition, so the stack stays balanced. A wrapper without
    // an event pushes nothing, which leaves an outer event, if there is one, as the current one.
    if (event.originalEvent())
        currentEvents().push_back(*event.originalEvent());
    const bool handled = handleEventHook()(*this, event);
    if (event.originalEvent())
        currentEvents().pop_back();
    return handled;
}

runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>& MenuTrackingSession::handleEventHook()
{
    // The slot's default implementation forwards to handleByPlatform(), so the session's own key
    // and pointer handling runs only when the slot's call reaches it.
    static auto* slot = new runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>("handleEvent:",
        [](MenuTrackingSession& session, const MenuTrackingEvent& event) { return session.handleByPlatform(event); });
    return *slot;
}

bool MenuTrackingSession::pointAt(const std::shared_ptr<MenuItemObject>& item)
{
    // The mouse event made here doesn't say which row it is over, so the row travels beside it in
    // m_pointed and is cleared once handling returns.
    m_pointed = item;
    const bool handled = handleEvent(MenuTrackingEvent(Event::mouseEvent(EventType::MouseMoved, {}, 0, 0, 0, 0, 0)));
    m_pointed.reset();
    return handled;
}

bool MenuTrackingSession::click(const std::shared_ptr<MenuItemObject>& item)
{
    m_pointed = item;
    const bool handled = handleEvent(MenuTrackingEvent(Event::mouseEvent(EventType::LeftMouseUp, {}, 0, 0, 0, 1, 0)));
    m_pointed.reset();
    return handled;
}

bool MenuTrackingSession::handleByPlatform(const MenuTrackingEvent& event)
{
    // Recorded before the checks below, so events that are then ignored also appear in
    // handledEvents().
    m_handled.push_back(event);
    const auto& original = event.originalEvent();
    if (!original || !isTracking())
        return true;
    switch (original->type) {
    case EventType::KeyDown:
        handleKey(*original);
        break;
    case EventType::MouseMoved: {
        if (!m_pointed)
            break;
        const int depth = depthOf(*m_pointed);
        if (depth < 0)
            break;
        auto menu = m_openMenus[size_t(depth)];
        // With menus A and B open, B being the submenu of the pointed row in A (depth 0),
        // closeMenusAbove(1) keeps B and closes only what lies deeper. For another row of A,
        // closeMenusAbove(0) closes B too.
        const bool ownSubmenuOpen = size_t(depth) + 1 < m_openMenus.size()
            && m_openMenus[size_t(depth) + 1] == m_pointed->submenu();
        closeMenusAbove(size_t(depth) + (ownSubmenuOpen ? 1 : 0));
        // Pointing at a disabled row or a separator clears the highlight instead of leaving it on
        // the earlier row.
        highlight(menu, canBeHighlighted(*m_pointed) ? m_pointed : nullptr);
        if (!ownSubmenuOpen && opensSubmenu(*m_pointed))
            openMenu(m_pointed->submenu());
        break;
    }
    case EventType::LeftMouseUp:
        // A click on a row with a submenu chooses nothing, and neither does one on an item whose
        // menu isn't open.
        if (m_pointed && depthOf(*m_pointed) >= 0 && canBeHighlighted(*m_pointed) && !m_pointed->hasSubmenu())
            choose(m_pointed);
        break;
    default:
        break;
    }
    return true;
}

void MenuTrackingSession::handleKey(const Event& event)
{
    // Needs at least one open menu; handleByPlatform() checks isTracking() before calling.
    auto innermost = m_openMenus.back();
    switch (event.keyCode) {
    case kMenuKeyCodeDownArrow:
        moveHighlight(1);
        break;
    case kMenuKeyCodeUpArrow:
        moveHighlight(-1);
        break;
    case kMenuKeyCodeLeftArrow:
        // With three menus open this passes 1, leaving two. The size test keeps the top-level menu
        // open and the unsigned subtraction from wrapping.
        if (m_openMenus.size() > 1)
            closeMenusAbove(m_openMenus.size() - 2);
        break;
    case kMenuKeyCodeRightArrow:
    case kMenuKeyCodeReturn: {
        auto item = innermost->highlightedItem();
        if (!item || !canBeHighlighted(*item))
            break;
        if (item->hasSubmenu()) {
            auto submenu = item->submenu();
            openMenu(submenu);
            // Calls made during opening may have closed the submenu or ended tracking, so the
            // first row is highlighted only if the submenu is now innermost.
            if (isTracking() && m_openMenus.back() == submenu)
                moveHighlight(1);
        } else if (event.keyCode == kMenuKeyCodeReturn) {
            choose(item);
        }
        break;
    }
    case kMenuKeyCodeEscape:
        cancel();
        break;
    default:
        break;
    }
}

void MenuTrackingSession::openMenu(const std::shared_ptr<Menu>& menu)
{
    // A menu already in the open chain is not opened a second time.
    if (!menu || std::find(m_openMenus.begin(), m_openMenus.end(), menu) != m_openMenus.end())
        return;
    menu->update();
    m_openMenus.push_back(menu);
    // Set before the delegate is called, since closeMenu() clears it: finding none further down
    // means the menu was closed during those calls.
    menu->setMenuImpl(std::make_unique<MenuImpl>());
    if (auto delegate = menu->delegate())
        delegate->menuWillOpen(*menu);
    postNotice(kMenuWillOpenNotification, menu);
    // The rows are shown last, once the delegate had the menu ready; it may have been closed meanwhile.
    if (MenuImpl* impl = menu->menuImpl())
        impl->showWindow(menu);
}

void MenuTrackingSession::highlight(const std::shared_ptr<Menu>& menu, const std::shared_ptr<MenuItemObject>& item)
{
    // Moving within the same row tells the delegate nothing.
    if (menu->highlightedItem() == item)
        return;
    if (auto delegate = menu->delegate())
        delegate->menuWillHighlightItem(*menu, item.get());
    menu->setHighlightedItem(item);
}

void MenuTrackingSession::moveHighlight(int step)
{
    auto menu = m_openMenus.back();
    const auto& items = menu->items();
    const auto current = menu->highlightedItem();
    // Without a highlight the search starts just outside the list: Down from -1 tries row 0 first,
    // Up in a five-row menu starts at 5 and tries row 4. There is no wrapping, so Down on the last
    // usable row leaves the highlight alone.
    int index = current ? menu->indexOfItem(*current) : (step > 0 ? -1 : int(items.size()));
    for (int next = index + step; next >= 0 && next < int(items.size()); next += step) {
        if (canBeHighlighted(*items[size_t(next)])) {
            highlight(menu, items[size_t(next)]);
            return;
        }
    }
}

void MenuTrackingSession::closeMenusAbove(size_t depth)
{
    while (m_openMenus.size() > depth + 1)
        closeMenu(m_openMenus.back());
}

void MenuTrackingSession::closeMenu(const std::shared_ptr<Menu>& menu)
{
    // The argument may refer to the very element of m_openMenus that is erased next, so a copy
    // holds the menu until its notice is posted.
    auto keep = menu;
    std::erase(m_openMenus, keep);
    keep->setHighlightedItem(nullptr);
    keep->setMenuImpl(nullptr);
    if (auto delegate = keep->delegate())
        delegate->menuDidClose(*keep);
    postNotice(kMenuDidCloseNotification, keep);
}

void MenuTrackingSession::close(const std::shared_ptr<MenuItemObject>& chosen)
{
    // The flag stops a cancel() made from a notice or delegate call during closing from starting a
    // second round.
    if (m_closing || !isTracking())
        return;
    auto keepAlive = shared_from_this();
    m_closing = true;
    postNotice(kMenuDidEndTrackingNotification, m_menu);
    while (!m_openMenus.empty())
        closeMenu(m_openMenus.back());
    m_ended = true;
    m_closing = false;
    if (!chosen)
        return;
    // The action goes out only after every menu has closed. The index is looked up now because the
    // delegate may have changed the items meanwhile; an item no longer in its menu sends nothing.
    if (auto menu = chosen->menu()) {
        const int index = menu->indexOfItem(*chosen);
        if (index >= 0)
            menu->performActionForItemAtIndex(index);
    }
}

void MenuTrackingSession::choose(const std::shared_ptr<MenuItemObject>& item)
{
    close(item);
}

int MenuTrackingSession::depthOf(const MenuItemObject& item) const
{
    // An item in no menu gives a null pointer here, which matches nothing because openMenu()
    // refuses null menus; the result is then -1.
    auto menu = item.menu();
    for (size_t depth = 0; depth < m_openMenus.size(); ++depth) {
        if (m_openMenus[depth] == menu)
            return int(depth);
    }
    return -1;
}

} // namespace platform::appkit
