// TNMenuDelegate: opening, closing and highlighting, child delegates of submenus, the Option-key watch, and the
// class-wide picture of tracking.
#include "TNMenuDelegate.h"

#include <algorithm>
#include <chrono>

#include "MenuItem.h"
#include "MenuItemEmphasis.h"
#include "MenuItemTeardown.h"
#include "MenuKeyEquivalentColumn.h"
#include "MenuMetrics.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "ModifierFlagMonitor.h"
#include "NSBackingMenu.h"
#include "NSMenuTrackingSessionInterceptor.h"
#include "OneShotNotification.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Queue.h"

namespace {

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using namespace std::chrono_literals;

// Follows menus from opening to closing and keeps the tracking state that all delegates share.
// openMenu() prepares a menu and listens for its direct submenus, each of which gets a child
// delegate that goes through openMenu() in turn. Events are also passed to the delegate that was
// replaced, if any. Opening and closing edit one shared list, and openMenusDidChange() acts when
// that list starts or stops being empty. menuWillHighlightItem() records the highlighted row and
// refreshes the emphasis of the old and new ones.
constexpr auto kCloseCleanupDelay = 300ms;
constexpr auto kOptionPollInterval = 100ms;
// Bit 19, 0x80000, is the Option flag among AppKit's modifier flags.
constexpr uint64_t kOptionKeyMask = uint64_t(1) << 19;

// Items are held weakly, so this state never keeps a row alive; open menus are held strongly until
// they close.
struct ClassState {
    std::weak_ptr<MenuItemObject> lastMenuItem;
    std::weak_ptr<MenuItemObject> lastMenuItemHighlightedWithKeyboard;
    std::weak_ptr<MenuItemObject> highlightedItem;
    std::weak_ptr<MenuItemObject> actionAnimationItem;
    bool actionAnimationUnhighlighting = false;
    std::vector<std::shared_ptr<Menu>> openMenus;
    // Set while handleTrackingEvent is registered, which keeps it from being added twice.
    std::optional<platform::foundation::UUID> trackingHandlerToken;
    // Taken when the list of open menus stops being empty; it keeps its value after the menus
    // close.
    double firstOpenUptime = 0;
    std::function<void()> invalidateFilterCaches;
};

ClassState& state()
{
    // Never deleted, so the state stays usable while other statics are destroyed at exit.
    static auto& shared = *new ClassState;
    return shared;
}

double uptimeNow()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

bool isArrowKeyDown(const std::optional<platform::appkit::Event>& event)
{
    if (!event || event->type != platform::appkit::EventType::KeyDown)
        return false;
    switch (event->keyCode) {
    case platform::appkit::kMenuKeyCodeLeftArrow:
    case platform::appkit::kMenuKeyCodeRightArrow:
    case platform::appkit::kMenuKeyCodeDownArrow:
    case platform::appkit::kMenuKeyCodeUpArrow:
        return true;
    default:
        return false;
    }
}

void updateEmphasisOf(const std::shared_ptr<MenuItemObject>& item)
{
    if (item)
        updateEmphasis(*item);
}

// The emphasis of the row whose submenu this menu is.
void updateParentEmphasis(Menu& menu)
{
    // The parent row is reached through the highlighted row, so with nothing highlighted there is
    // nothing to update.
    if (auto highlighted = menu.highlightedItem())
        updateEmphasisOf(highlighted->parentItem());
}

void runStoredCallbacks(Menu& menu, MenuStorageKey key)
{
    // A local copy, so a callback that adds or removes rows does not disturb the loop.
    const auto items = menu.items();
    for (const auto& item : items) {
        const MenuComponentStorage storage = MenuStorage::readForItem(*item);
        if (const auto* callback = menuStorageValue<MenuCallback>(storage, key); callback && *callback)
            (*callback)();
    }
}

bool optionDown()
{
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & kOptionKeyMask) != 0;
}

// Polls: a change shorter than one interval can go unseen.
platform::concurrency::Async<void> watchOptionKey(std::shared_ptr<bool> box, std::weak_ptr<Menu> weakMenu)
{
    // Only cancellation ends this loop, arriving as an error from the sleep. A menu that has gone
    // away merely leaves nothing to redraw, so whoever starts the watch must also cancel it.
    while (true) {
        const bool option = optionDown();
        if (option != *box) {
            *box = option;
            if (auto menu = weakMenu.lock()) {
                // Rows of submenus are included, not just those of the watched menu.
                for (const auto& item : allMenuItemsRecursively(menu->items()))
                    redrawWithFlagsChanging(*item, true);
            }
        }
        try {
            co_await platform::concurrency::sleep(kOptionPollInterval);
        } catch (const platform::concurrency::CancellationError&) {
            co_return;
        }
    }
}

} // namespace

TNMenuDelegate::~TNMenuDelegate()
{
    // The watch holds no reference to this delegate and would keep polling after it.
    if (m_optionObserver)
        m_optionObserver->cancel();
}

void TNMenuDelegate::wrappingDelegateWithMenu(Menu& menu)
{
    // The current delegate must be read before it is replaced. A second call on the same menu
    // would store this delegate as its own wrapped one.
    m_wrappedDelegate = menu.delegate();
    menu.setDelegate(weak_from_this());
}

void TNMenuDelegate::menuNeedsUpdate(Menu& menu)
{
    if (auto wrapped = wrappedDelegate())
        wrapped->menuNeedsUpdate(menu);
}

void TNMenuDelegate::menuWillOpen(Menu& menu)
{
    openMenu(menu);
}

void TNMenuDelegate::openMenu(Menu& menu)
{
    m_menuOpen = true;
    // With automatic enabling AppKit decides the enabled state itself and would override what the
    // items were given.
    menu.setAutoenablesItems(false);
    // The rebuild log's cycle and the filter caches are handled once for a whole menu tree, not
    // again for each submenu.
    const bool topLevel = !menu.supermenu();
    if (topLevel)
        MenuRebuildLog::startCycle(menu);
    // A missing or zero height leaves the row height as it was, and one below the standard is
    // raised to the standard.
    if (auto* impl = menu.menuImplIfExists()) {
        if (auto lineHeight = impl->lineHeight(); lineHeight && *lineHeight > 0)
            MenuMetrics::rowHeight() = std::max(MenuMetrics::standardItemHeight(), *lineHeight);
    }
    if (topLevel && state().invalidateFilterCaches)
        state().invalidateFilterCaches();
    // The placeholder a backing menu holds until its first open.
    if (menu.numberOfItems() == 1 && menu.itemAtIndex(0)->isSeparatorItem())
        rebuild(menu);
    // Comes after the rebuild so that the column is laid out for the real rows and not for the
    // placeholder.
    layoutKeyEquivalentColumn(menu);

    // A delegate that serves a second menu while the first is open: the
    // first watch would otherwise poll for the life of the process.
    if (m_optionObserver)
        m_optionObserver->cancel();
    // The box starts with the present key state, so opening a menu with Option already held does
    // not count as a change.
    m_optionObserver = platform::concurrency::runTask(watchOptionKey, std::make_shared<bool>(optionDown()),
        std::weak_ptr<Menu>(menu.shared_from_this()));
    updateParentEmphasis(menu);
    if (auto wrapped = wrappedDelegate())
        wrapped->menuWillOpen(menu);
    runStoredCallbacks(menu, MenuStorageKey::onOpen);

    std::weak_ptr<Menu> weakMenu = menu.shared_from_this();
    std::weak_ptr<TNMenuDelegate> weakSelf = weak_from_this();
    // No object is given, so every menu's opening arrives here and submenuWillOpen picks out the
    // direct submenus. The captures are weak because the observer would otherwise keep the menu
    // and this delegate alive until it is removed.
    m_menuOpenObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kMenuWillOpenNotification, nullptr, nullptr,
        [weakMenu, weakSelf](const platform::observation::Notification& notice) {
            submenuWillOpen(notice, weakMenu, weakSelf);
        });

    // Read before the list changes, since openMenusDidChange needs the state from before to tell a
    // first opening from a further one.
    const bool wereOpen = !state().openMenus.empty();
    auto shared = menu.shared_from_this();
    // A menu can pass through openMenu more than once, as submenuWillOpen calls it directly; it is
    // still listed only once.
    if (std::find(state().openMenus.begin(), state().openMenus.end(), shared) == state().openMenus.end())
        state().openMenus.push_back(shared);
    openMenusDidChange(wereOpen);
}

void TNMenuDelegate::menuDidClose(Menu& menu)
{
    const bool wereOpen = !state().openMenus.empty();
    std::erase_if(state().openMenus, [&](const auto& open) { return open.get() == &menu; });
    openMenusDidChange(wereOpen);
    MenuRebuildLog::writeReport(menu);

    if (m_optionObserver)
        m_optionObserver->cancel();
    m_menuOpen = false;
    if (auto wrapped = wrappedDelegate())
        wrapped->menuDidClose(menu);
    updateParentEmphasis(menu);
    runStoredCallbacks(menu, MenuStorageKey::onClose);
    // Without this a closed menu would go on answering submenu openings.
    if (m_menuOpenObserver) {
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_menuOpenObserver);
        m_menuOpenObserver.reset();
    }

    std::weak_ptr<Menu> weakMenu = menu.shared_from_this();
    // The rows stay for 300 ms after closing. A menu closed and reopened 200 ms later is found
    // open when the block runs and keeps them; a submenu is skipped here, and a menu destroyed
    // meanwhile is not revived.
    platform::dispatch::Queue::main()->after(kCloseCleanupDelay, [weakMenu] {
        auto closed = weakMenu.lock();
        if (!closed || closed->supermenu())
            return;
        // Open again meanwhile: its rows are on screen and must stay.
        if (auto* delegate = dynamic_cast<TNMenuDelegate*>(closed->delegate().get()); delegate && delegate->menuOpen())
            return;
        cleanup(*closed);
    });
}

void TNMenuDelegate::menuWillHighlightItem(Menu& menu, MenuItemObject* item)
{
    std::shared_ptr<MenuItemObject> shared = item ? item->shared_from_this() : nullptr;
    if (auto animating = state().actionAnimationItem.lock()) {
        // While the animation is in its unhighlighted phase, losing the highlight is part of it
        // and is not recorded.
        if (state().actionAnimationUnhighlighting && !shared)
            return;
        // If row A is animating and the highlight moves to B, B is not recorded and A is
        // highlighted again on a later turn. That call arrives with A itself and goes on to the
        // normal handling below.
        if (shared != animating) {
            std::weak_ptr<MenuItemObject> weakAnimating = animating;
            platform::dispatch::Queue::main()->async([weakAnimating] {
                auto still = weakAnimating.lock();
                // The animation may have ended or moved to another row before this turn came.
                if (!still || state().actionAnimationItem.lock() != still)
                    return;
                if (auto holder = still->menu())
                    rehighlight(*holder, still);
            });
            return;
        }
    }
    // Only an arrow key changes the keyboard row; moving the mouse leaves the earlier one in
    // place.
    if (isArrowKeyDown(platform::appkit::MenuTrackingSession::currentEvent()))
        setLastMenuItemHighlightedWithKeyboard(shared);
    // Stored before the updates so that they run with the new row already recorded. The last row
    // and the one the menu still reports are updated too, as either may have to lose its emphasis.
    state().highlightedItem = shared;
    updateEmphasisOf(state().lastMenuItem.lock());
    updateEmphasisOf(menu.highlightedItem());
    updateEmphasisOf(shared);
    // Losing the highlight does not clear the last row, so the next highlight can still update it.
    if (shared)
        state().lastMenuItem = shared;
    if (auto wrapped = wrappedDelegate())
        wrapped->menuWillHighlightItem(menu, item);
}

bool TNMenuDelegate::menuUpdateItem(Menu& menu, MenuItemObject& item, int index, bool shouldCancel)
{
    auto wrapped = wrappedDelegate();
    // To AppKit true means go on updating the remaining items, so a menu with no wrapped delegate
    // is updated in full.
    return wrapped ? wrapped->menuUpdateItem(menu, item, index, shouldCancel) : true;
}

bool TNMenuDelegate::menuHasKeyEquivalent(Menu& menu, const platform::appkit::Event& event,
    std::shared_ptr<platform::appkit::Responder>* target, std::string* action)
{
    auto wrapped = wrappedDelegate();
    // False tells the menu that no key equivalent was matched here.
    return wrapped ? wrapped->menuHasKeyEquivalent(menu, event, target, action) : false;
}

void TNMenuDelegate::submenuWillOpen(const platform::observation::Notification& notice,
    const std::weak_ptr<Menu>& parentMenu, const std::weak_ptr<TNMenuDelegate>& parentDelegate)
{
    auto parent = parentMenu.lock();
    auto delegate = parentDelegate.lock();
    if (!parent || !delegate || !notice.object)
        return;
    // Only the direct submenus of the parent: deeper ones are their own parent's.
    std::shared_ptr<Menu> submenu;
    for (const auto& item : parent->items()) {
        if (item->hasSubmenu() && item->submenu().get() == notice.object.get())
            submenu = item->submenu();
    }
    // Also turns away a submenu that hangs on a row of this parent but names another supermenu.
    if (!submenu || submenu->supermenu() != parent)
        return;
    delegate->m_subMenuOpen = true;
    auto child = std::make_shared<TNMenuDelegate>();
    // The earlier delegate is kept for forwarding and for submenuDidClose to put back.
    child->m_wrappedDelegate = submenu->delegate();
    submenu->setDelegate(child);
    // Called by hand because the submenu is already opening when the child is installed.
    child->openMenu(*submenu);
    // The completion holds the only strong reference to the child: it lives until its submenu closes.
    std::weak_ptr<Menu> weakSubmenu = submenu;
    oneShotNofication(platform::observation::NotificationCenter::defaultCenter(),
        platform::appkit::kMenuDidCloseNotification, submenu.get(),
        [child, parentDelegate, weakSubmenu, parentMenu] { submenuDidClose(child, parentDelegate, weakSubmenu, parentMenu); });
}

void TNMenuDelegate::submenuDidClose(const std::shared_ptr<TNMenuDelegate>& child,
    const std::weak_ptr<TNMenuDelegate>& parentDelegate, const std::weak_ptr<Menu>& submenu,
    const std::weak_ptr<Menu>& parentMenu)
{
    child->m_menuOpen = false;
    if (auto parent = parentDelegate.lock())
        parent->m_subMenuOpen = false;
    // Puts the earlier delegate back, so the next opening wraps that one and not a child that is
    // gone.
    if (auto closed = submenu.lock())
        closed->setDelegate(child->m_wrappedDelegate);
    auto parent = parentMenu.lock();
    if (!parent)
        return;
    // Gives the key status back to the parent's window, found through the first row whose view is
    // in one. Rows without a view cannot lead to it.
    for (const auto& item : parent->items()) {
        if (const auto& view = item->view()) {
            if (auto window = view->window()) {
                window->makeKeyWindow();
                return;
            }
        }
    }
}

void TNMenuDelegate::openMenusDidChange(bool wereOpen)
{
    // When a submenu opens over its parent, the list was and stays non-empty, so the start time,
    // handler and metrics are left alone and only the hotkeys are synced.
    const bool open = !state().openMenus.empty();
    if (!wereOpen && open)
        state().firstOpenUptime = uptimeNow();
    auto& interceptor = NSMenuTrackingSessionInterceptor::shared();
    if (open && !state().trackingHandlerToken) {
        state().trackingHandlerToken = interceptor.addHandler(handleTrackingEvent);
    } else if (!open && state().trackingHandlerToken) {
        interceptor.removeHandler(*state().trackingHandlerToken);
        state().trackingHandlerToken.reset();
    }
    // Once the last menu is closed the measurements are dropped, so the next opening does not
    // reuse them.
    if (wereOpen && !open) {
        MenuMetrics::rowHeight().reset();
        MenuMetrics::measuredTableView().reset();
    }
    syncSuspendedHotkeys();
}

bool TNMenuDelegate::cancelTrackedMenus()
{
    if (state().openMenus.empty())
        return false;
    // A copy, because cancelling a menu can lead to menuDidClose, which erases from the shared
    // list.
    const auto open = state().openMenus;
    for (const auto& menu : open)
        menu->cancelTracking();
    return true;
}

std::shared_ptr<MenuItemObject> TNMenuDelegate::highlightedItem()
{
    return state().highlightedItem.lock();
}

void TNMenuDelegate::setHighlightedItem(const std::shared_ptr<MenuItemObject>& item)
{
    state().highlightedItem = item;
}

std::shared_ptr<MenuItemObject> TNMenuDelegate::lastMenuItem()
{
    return state().lastMenuItem.lock();
}

void TNMenuDelegate::setLastMenuItem(const std::shared_ptr<MenuItemObject>& item)
{
    state().lastMenuItem = item;
}

std::shared_ptr<MenuItemObject> TNMenuDelegate::lastMenuItemHighlightedWithKeyboard()
{
    return state().lastMenuItemHighlightedWithKeyboard.lock();
}

void TNMenuDelegate::setLastMenuItemHighlightedWithKeyboard(const std::shared_ptr<MenuItemObject>& item)
{
    // Taken before it is overwritten and updated afterwards, when it no longer counts as the
    // keyboard row. The new row is not updated here; menuWillHighlightItem does that itself.
    auto previous = state().lastMenuItemHighlightedWithKeyboard.lock();
    state().lastMenuItemHighlightedWithKeyboard = item;
    updateEmphasisOf(previous);
}

std::shared_ptr<MenuItemObject> TNMenuDelegate::actionAnimationItem()
{
    return state().actionAnimationItem.lock();
}

void TNMenuDelegate::setActionAnimationItem(const std::shared_ptr<MenuItemObject>& item)
{
    state().actionAnimationItem = item;
}

bool TNMenuDelegate::actionAnimationUnhighlighting()
{
    return state().actionAnimationUnhighlighting;
}

void TNMenuDelegate::setActionAnimationUnhighlighting(bool unhighlighting)
{
    state().actionAnimationUnhighlighting = unhighlighting;
}

const std::vector<std::shared_ptr<Menu>>& TNMenuDelegate::openMenus()
{
    // This is the live list, which changes as menus open and close; copy it before a loop that may
    // close one.
    return state().openMenus;
}

const std::optional<platform::foundation::UUID>& TNMenuDelegate::trackingHandlerToken()
{
    return state().trackingHandlerToken;
}

double TNMenuDelegate::firstOpenUptime()
{
    return state().firstOpenUptime;
}

void TNMenuDelegate::setInvalidateFilterCaches(std::function<void()> invalidate)
{
    // An empty function turns the step off, as openMenu tests it before calling.
    state().invalidateFilterCaches = std::move(invalidate);
}

void TNMenuDelegate::resetClassState()
{
    // Must come before the state is replaced, which loses the token needed to remove the handler.
    if (state().trackingHandlerToken)
        NSMenuTrackingSessionInterceptor::shared().removeHandler(*state().trackingHandlerToken);
    // Also lets go of the open menus and the filter-cache callback, which has to be set again
    // afterwards.
    state() = ClassState {};
    resetTrackingInputState();
    resetSuspendedHotkeys();
    MenuMetrics::rowHeight().reset();
    MenuMetrics::measuredTableView().reset();
}
