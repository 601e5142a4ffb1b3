// TNMenuDelegate's tracking handler: presses that reach hosted controls, keys that reach rows, and key equivalents
// run with the row's blink while the platform tracks our menus.
#include "TNMenuDelegate.h"

#include <algorithm>

#include "MenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuItemEmphasis.h"
#include "MenuItemObjectStorage.h"
#include "MenuKeyEquivalentLookup.h"
#include "QXMenuItemHostingRow.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Uptime.h"

namespace {

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

// The raw type the platform's tracking hands over while a press is held
// over a menu; it has no name of its own.
constexpr uint32_t kHeldPressEventType = 21;
constexpr double kNoClickAfterFirstOpen = 0.25;
constexpr double kNoClickAfterRealPress = 0.5;
constexpr uint16_t kKeyCodeReturn = 36;
constexpr uint16_t kKeyCodeSpace = 49;

double s_lastMouseDownUptime = 0;

bool isKeyDownOrUp(const Event& event)
{
    return event.type == EventType::KeyDown || event.type == EventType::KeyUp;
}

bool delegateHasOpenSubmenu(const Menu& menu)
{
    auto* delegate = dynamic_cast<TNMenuDelegate*>(menu.delegate().get());
    return delegate && delegate->subMenuOpen();
}

// The window of the menu's hosted rows: that of its first item whose view is in one.
std::shared_ptr<platform::appkit::Window> hostedRowsWindow(const Menu& menu)
{
    for (const auto& item : menu.items()) {
        if (const auto& view = item->view()) {
            if (auto window = view->window())
                return window;
        }
    }
    return nullptr;
}

// A press and its release where the pointer is, so the control under it in
// the hosted rows' window takes a click of its own.
void postClick(const platform::appkit::Window& window)
{
    auto& application = platform::appkit::Application::shared();
    for (const auto& [type, pressure] : {std::pair {EventType::LeftMouseDown, 1.0f}, std::pair {EventType::LeftMouseUp, 0.0f}}) {
        const CGPoint location = window.convertPointFromScreen(Event::mouseLocation());
        application.postEvent(Event::mouseEvent(type, location, Event::modifierFlagsNow(),
                                  platform::dispatch::systemUptime(), window.windowNumber(), 1, pressure),
            false);
    }
}

// The highlighted item, unless the menu it is in has closed since (a
// submenu left with the arrow key leaves its row announced last): keys
// then belong to the row the platform shows highlighted, not to that one.
std::shared_ptr<MenuItemObject> shownHighlightedItem()
{
    auto highlighted = TNMenuDelegate::highlightedItem();
    if (!highlighted)
        return nullptr;
    auto menu = highlighted->menu();
    const auto& open = TNMenuDelegate::openMenus();
    return menu && std::find(open.begin(), open.end(), menu) != open.end() ? highlighted : nullptr;
}

// The row's blink, the close and the action, as a main-actor task; the row
// counts as animating from the moment it is chosen, before the task runs.
void startRowAction(const std::shared_ptr<MenuItemObject>& item, bool askAgain, bool allowingSubmenuRowAction)
{
    (void)platform::concurrency::runTask(
        [](std::shared_ptr<MenuItemObject> animated, bool again, bool allowing) -> platform::concurrency::Async<void> {
            co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
            if (again)
                allowing = MenuItemActionHandler::shared()->hasParentActionAlongsideSubmenuFor(*animated);
            co_await runRowActionAnimation(std::move(animated), allowing);
        },
        item, askAgain, allowingSubmenuRowAction);
}

} // namespace

bool TNMenuDelegate::handleTrackingEvent(const Event& event)
{
    if (handleMouseEvent(event))
        return true;
    const auto menus = openMenusInnermostFirst();
    if (event.type == EventType::LeftMouseDown) {
        // The platform stops an open menu taking the mouse while the keyboard
        // drives it; a press means the pointer is back in charge.
        for (const auto& menu : menus) {
            if (auto* impl = menu->menuImplIfExists())
                impl->setIgnoresMouseEvents(false);
        }
    }
    for (const auto& menu : menus) {
        if (handleKeyEvent(event, *menu))
            return true;
    }
    return false;
}

bool TNMenuDelegate::handleMouseEvent(const Event& event)
{
    const double now = platform::dispatch::systemUptime();
    if (event.type == EventType::LeftMouseDown)
        s_lastMouseDownUptime = now;
    if (uint32_t(event.type) != kHeldPressEventType || !(now - firstOpenUptime() > kNoClickAfterFirstOpen))
        return false;
    const CGPoint location = Event::mouseLocation();
    for (const auto& menu : openMenusInnermostFirst()) {
        auto window = hostedRowsWindow(*menu);
        if (!window || !window->isVisible() || !CGRectContainsPoint(window->frame(), location))
            continue;
        // A real press that recent already reached the row.
        if (now - s_lastMouseDownUptime > kNoClickAfterRealPress && (Event::pressedMouseButtons() & 1))
            postClick(*window);
        return true;
    }
    return false;
}

bool TNMenuDelegate::handleKeyEvent(const Event& event, Menu& menu)
{
    if (actionAnimationItem() && isKeyDownOrUp(event))
        return true;
    const auto& actions = *MenuItemActionHandler::shared();
    if (event.type == EventType::KeyDown) {
        if (auto item = itemForKeyEquivalentEvent(menu, event);
            item && item->isEnabled() && (!item->hasSubmenu() || actions.hasParentActionAlongsideSubmenuFor(*item))) {
            setActionAnimationItem(item);
            setHighlightedItem(item);
            rehighlight(menu, item);
            startRowAction(item, true, false);
            return true;
        }
        if (auto highlighted = shownHighlightedItem();
            highlighted && (event.keyCode == kKeyCodeReturn || event.keyCode == kKeyCodeSpace)) {
            if (deliverEvent(event, *highlighted))
                return true;
            const bool parentAction = actions.hasParentActionAlongsideSubmenuFor(*highlighted);
            // A submenu row that does nothing itself: the platform opens its submenu.
            if (highlighted->hasSubmenu() && !parentAction)
                return false;
            setActionAnimationItem(highlighted);
            startRowAction(highlighted, false, parentAction);
            return true;
        }
    }
    auto highlighted = shownHighlightedItem();
    return highlighted && deliverEvent(event, *highlighted);
}

bool TNMenuDelegate::deliverEvent(const Event& event, MenuItemObject& item)
{
    const MenuComponentStorage carried = menuStorage(item);
    if (const auto* callback = menuStorageValue<MenuEventCallback>(carried, MenuStorageKey::onEvent); callback && *callback)
        return (*callback)(event);
    if (auto handler = menuItemOnEventHandler(item))
        return handler(event);
    return false;
}

std::vector<std::shared_ptr<Menu>> TNMenuDelegate::openMenusInnermostFirst()
{
    auto menus = openMenus();
    std::stable_partition(menus.begin(), menus.end(), [](const auto& menu) { return !delegateHasOpenSubmenu(*menu); });
    return menus;
}

double TNMenuDelegate::lastMouseDownUptime()
{
    return s_lastMouseDownUptime;
}

void TNMenuDelegate::resetTrackingInputState()
{
    s_lastMouseDownUptime = 0;
}
