// NSBackingMenu: the build pass and its reconciliation, the column restamp, the width layout and the clean-up.
#include "NSBackingMenu.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "MenuDelayedPerform.h"
#include "MenuGroup.h"
#include "MenuItemActionHandler.h"
#include "MenuItemHostingView.h"
#include "MenuItemObjectStorage.h"
#include "MenuItemTeardown.h"
#include "MenuKeyEquivalentColumn.h"
#include "MenuLog.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "TNMenuDelegate.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"
#include "platform/QuartzCore/MediaTime.h"

namespace {

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using namespace std::chrono_literals;

// Both names serve as keys for coalesced calls: install and repeat requests for one object must
// use the same name to be merged into a single call.
constexpr const char* kRebuildSelector = "rebuild";
constexpr const char* kReallyCleanupSelector = "reallyCleanup";
constexpr auto kTeardownDelay = 10ms;
constexpr auto kCoalescedRebuildDelay = 100ms;

void scheduleReallyCleanup(const std::shared_ptr<MenuItemObject>& item)
{
    // The block holds the item weakly, so it adds no ownership of its own and does nothing once
    // the item has gone.
    std::weak_ptr<MenuItemObject> weak = item;
    coalescePerformSelector(item, kReallyCleanupSelector, kTeardownDelay, [weak] {
        if (auto alive = weak.lock())
            reallyCleanup(*alive);
    });
}

bool sameTarget(const MenuItemObject& a, const MenuItemObject& b)
{
    return a.target() == b.target();
}

} // namespace

std::shared_ptr<NSBackingMenu> NSBackingMenu::create(std::string title, MenuContent content)
{
    auto menu = std::shared_ptr<NSBackingMenu>(new NSBackingMenu(std::move(title), std::move(content)));
    menu->setAutoenablesItems(false);
    // The first build treats this placeholder as a stale row: it is removed, unless the value's
    // first item is a separator too, in which case it stays and stands for that one.
    menu->addItem(MenuItemObject::separatorItem());
    menu->setShowsStateColumn(false);
    return menu;
}

NSBackingMenu::NSBackingMenu(std::string title, MenuContent content)
    : Menu(std::move(title))
    , m_content(std::move(content))
{
}

MenuViewEnvironment& NSBackingMenu::environemnt()
{
    // Cannot be done in the constructor: shared_from_this needs an owning shared_ptr, which exists
    // only once create() has wrapped the object.
    if (!m_environment)
        m_environment = MenuViewEnvironment(std::static_pointer_cast<Menu>(shared_from_this()));
    return *m_environment;
}

void NSBackingMenu::rebuild()
{
    const MenuViewEnvironment saved = MenuViewEnvironment::current();
    // A copy that the build leaves as it was. Flags raised during the pass land in the current
    // environment, so comparing the two afterwards shows what this build turned on.
    MenuViewEnvironment environment = environemnt();
    const double started = CACurrentMediaTime();
    std::optional<double> restampMilliseconds;
    buildMenu(environment);
    const MenuViewEnvironment& built = MenuViewEnvironment::current();
    if (built.stateColumnShowing != environment.stateColumnShowing
        || built.keyEquivalentShowing != environment.keyEquivalentShowing) {
        environment.stateColumnShowing = built.stateColumnShowing;
        environment.keyEquivalentShowing = built.keyEquivalentShowing;
        environment.minimumWidth = minimumWidth();
        const double restampStarted = CACurrentMediaTime();
        restampColumns(environment);
        restampMilliseconds = (CACurrentMediaTime() - restampStarted) * 1000;
    }
    // The copy is stored, not the environment the pass ended with, whose component index has
    // advanced. Starting from the same index, the next build gives unchanged views the same scope
    // paths.
    m_environment = environment;
    MenuRebuildLog::record(*this, restampMilliseconds, (CACurrentMediaTime() - started) * 1000);
    // Plain assignment, unlike setCurrent: a rebuild is not a component of the interrupted scope
    // and must not advance its index.
    MenuViewEnvironment::current() = saved;
    // A rebuild may show or drop a hot key's shortcut.
    if (auto* ours = dynamic_cast<TNMenuDelegate*>(delegate().get()); ours && ours->menuOpen())
        TNMenuDelegate::syncSuspendedHotkeys();
}

// The leading :: is needed, since the unqualified name would find this member, which takes no
// argument.
void NSBackingMenu::rebuildCoealesced()
{
    ::rebuildCoealesced(*this);
}

// Evaluates the value, then matches in two rounds: by identity, and for rows whose identity
// vanished, by place and likeness. What is left over on the present side is removed, what is left
// over on the made side is inserted. Leaves the pass's environment current, because rebuild()
// reads the raised flags from it.
void NSBackingMenu::buildMenu(MenuViewEnvironment& environment)
{
    MenuSignposter::Interval interval = menuSignposter().beginInterval("Build Menu");
    setMinimumWidth(std::max(minimumWidth(), environment.minimumWidth));
    MenuViewEnvironment::current() = environment;
    // A missing block or a null value passes through orEmptyGroup, as the next line dereferences
    // the result.
    const AnyMenuView value = orEmptyGroup(m_content ? m_content() : nullptr);
    const MenuItemObjects made = value->resolvedBody()->makeMenuItems();

    std::unordered_map<MenuIdentity, size_t> madeByIdentity;
    // With duplicate identities emplace keeps the first index; the stale check below asks only
    // whether the identity occurs.
    for (size_t index = 0; index < made.size(); ++index)
        madeByIdentity.emplace(menuItemID(*made[index]), index);

    std::vector<std::shared_ptr<MenuItemObject>> stale;
    for (const auto& present : items()) {
        if (!madeByIdentity.contains(menuItemID(*present)))
            stale.push_back(present);
    }
    // A present item kept to stand for the new item of the same place.
    std::vector<std::pair<std::shared_ptr<MenuItemObject>, MenuIdentity>> kept;
    // From the end, so a removal shifts only rows already handled. With stale rows at 1 and 3,
    // removing 3 leaves the other at 1, and its position can still be compared with made[1].
    for (auto it = stale.rbegin(); it != stale.rend(); ++it) {
        const int position = indexOfItem(**it);
        if (position < 0)
            continue;
        // The bound matters when the menu shrinks: with three made items, a stale row at 4 has no
        // counterpart and is removed.
        if (size_t(position) < made.size() && isEquivalentForReuse(*made[size_t(position)], **it))
            kept.emplace_back(*it, menuItemID(*made[size_t(position)]));
        else
            removeItemAtIndex(position);
    }

    std::unordered_map<MenuIdentity, std::shared_ptr<MenuItemObject>> present;
    for (const auto& item : items())
        present.emplace(menuItemID(*item), item);
    for (const auto& [item, standsFor] : kept) {
        // Another present item carries the identity itself and is the one
        // updated: the kept one would stay as a row the value does not have.
        if (present.contains(standsFor)) {
            if (const int position = indexOfItem(*item); position >= 0)
                removeItemAtIndex(position);
            continue;
        }
        // Filed under the new identity as well, so the loop below updates this row instead of
        // inserting a second one beside it.
        present.emplace(standsFor, item);
    }

    // Runs in value order so that earlier rows are settled before an insertion. With a, c present
    // and a, b, c made, a is updated, b goes in at 1, and c is found and updated at 2.
    for (size_t index = 0; index < made.size(); ++index) {
        auto found = present.find(menuItemID(*made[index]));
        if (found != present.end()) {
            updateMenuItem(*found->second, *made[index]);
            continue;
        }
        // Items can number fewer than the index when duplicate identities were made, so anything
        // at or past the end is appended.
        if (int(index) < numberOfItems())
            insertItem(made[index], int(index));
        else
            addItem(made[index]);
    }
    layout(*this);
    update();
    menuSignposter().endInterval(interval);
}

void NSBackingMenu::restampColumns(MenuViewEnvironment& environment)
{
    // Made current first, because an item without a stored environment takes the current one as
    // its base below.
    MenuViewEnvironment::current() = environment;
    for (const auto& item : items()) {
        const MenuIdentity identity = menuItemID(*item);
        MenuComponentStorage storage = MenuStorage::readByID(identity);
        const auto* stored = menuStorageValue<MenuViewEnvironment>(storage, MenuStorageKey::enviroment);
        MenuViewEnvironment itemEnvironment = stored ? *stored : MenuViewEnvironment::current();
        // Only the two flags are replaced; the item's scope path and its link to the shared state
        // stay those of its own environment.
        itemEnvironment.stateColumnShowing = environment.stateColumnShowing;
        itemEnvironment.keyEquivalentShowing = environment.keyEquivalentShowing;
        storage[MenuStorageKey::enviroment] = itemEnvironment;
        MenuStorage::write(std::move(storage), identity);
        // Refreshed after the write, so the hosted view can find the new flags in storage.
        if (auto* hosted = dynamic_cast<MenuItemHostingView*>(item->view().get()))
            hosted->updateFromItem();
    }
    layoutKeyEquivalentColumn(*this);
    layout(*this);
}

void NSBackingMenu::cleanup()
{
    cleanupMenuItems(*this);
    // Bound to this menu still: a reopened menu's state changes must reach it.
    m_environment = MenuViewEnvironment(std::static_pointer_cast<Menu>(shared_from_this()));
    Menu::addItem(MenuItemObject::separatorItem());
}

void NSBackingMenu::removeItemAtIndex(int index)
{
    // Fetched before the removal, since the index names another row afterwards, and held strongly
    // so the item lives until its teardown is scheduled. An index out of range gives null and
    // schedules nothing.
    std::shared_ptr<MenuItemObject> item = index >= 0 && index < numberOfItems() ? itemAtIndex(index) : nullptr;
    Menu::removeItemAtIndex(index);
    if (item)
        scheduleReallyCleanup(item);
}

void NSBackingMenu::removeAllItems()
{
    // Copied by value, as the list is empty after the removal.
    const auto former = items();
    Menu::removeAllItems();
    for (const auto& item : former)
        scheduleReallyCleanup(item);
}

void rebuild(Menu& menu)
{
    if (auto* rebuilding = dynamic_cast<MenuRebuilding*>(&menu))
        rebuilding->rebuild();
}

void rebuildAll(Menu& menu)
{
    rebuild(menu);
    // Recursion climbs one level at a time and ends at the menu without a supermenu.
    if (auto supermenu = menu.supermenu())
        rebuildAll(*supermenu);
}

void rebuildCoealesced(Menu& menu)
{
    // Done before the delay, so the width follows rows that have already changed while the rebuild
    // is still pending.
    layout(menu);
    std::weak_ptr<Menu> weak = menu.shared_from_this();
    coalescePerformSelector(menu.shared_from_this(), kRebuildSelector, kCoalescedRebuildDelay, [weak] {
        if (auto alive = weak.lock())
            rebuild(*alive);
    });
}

void layout(Menu& menu)
{
    // Starting at 1, a menu without hosted rows keeps its present width if that is at least 1.
    double widest = 1;
    for (const auto& item : menu.items()) {
        const auto* hosted = dynamic_cast<const MenuItemHostingView*>(item->view().get());
        if (!hosted)
            continue;
        const double keyColumn = hosted->showsSubmenuArrow() || hosted->showsKeyEquivalentLabel()
            ? hosted->keyColumnWidth() + 5
            : 0;
        // For content 100.2 wide with both columns shown and a key column of 20: 100.2 + 25 + 10 +
        // 75 + 25 = 235.2, rounded up to 236. With no columns, arrow or label: 100.2 + 15 + 10 + 5
        // = 130.2, rounded up to 131.
        const double width = std::ceil(hosted->contentWidth() + (hosted->showsStateColumn() ? 25 : 15) + 10
            + (hosted->showsKeyEquivalentColumn() ? 75 : 5) + keyColumn);
        widest = std::max(widest, width);
    }
    if (widest > menu.minimumWidth())
        menu.setMinimumWidth(widest);
    layoutKeyEquivalentColumn(menu);
}

bool isEquivalentForReuse(const MenuItemObject& made, MenuItemObject& present)
{
    if (made.isSeparatorItem() && present.isSeparatorItem())
        return true;
    if (!made.title().empty() && !made.view() && !present.view()) {
        // A different target or action refuses at once, even for equal identities; a difference in
        // title, enabling or shortcut merely falls through to the identity comparison.
        if (!sameTarget(made, present) || made.action() != present.action())
            return false;
        if (made.title() == present.title() && made.isEnabled() == present.isEnabled()
            && made.keyEquivalent() == present.keyEquivalent()
            && made.keyEquivalentModifierMask() == present.keyEquivalentModifierMask())
            return true;
    }
    // For the stale rows buildMenu asks about this is false, as their identity is not among the
    // made ones.
    return menuItemID(const_cast<MenuItemObject&>(made)) == menuItemID(present);
}

// Moves the made item's content into the existing object so that references to that object stay
// valid. Storage is replaced before the registration and the view refresh, which depend on it.
void updateMenuItem(MenuItemObject& existing, MenuItemObject& made)
{
    existing.setTitle(made.title());
    existing.setAttributedTitle(made.attributedTitle());
    existing.setImage(made.image());
    existing.setState(made.state());
    existing.setEnabled(made.isEnabled());
    existing.setHidden(made.isHidden());
    existing.setAlternate(made.isAlternate());
    existing.setIndentationLevel(made.indentationLevel());
    existing.setKeyEquivalent(made.keyEquivalent());
    existing.setKeyEquivalentModifierMask(made.keyEquivalentModifierMask());
    existing.setToolTip(made.toolTip());

    std::shared_ptr<Menu> former = existing.submenu();
    std::shared_ptr<Menu> submenu = made.submenu();
    // A menu has one parent item at a time, so the submenu leaves the made item before the
    // existing one takes it; the local pointer keeps it alive in between.
    made.setSubmenu(nullptr);
    existing.setSubmenu(submenu);
    // A submenu that is the same object on both sides is still in use and must keep its items, so
    // only a replaced one is cleaned up.
    if (former && former != submenu)
        cleanup(*former);

    existing.setTarget(made.target());
    existing.setAction(made.action());

    // Read before the storage is replaced, because the same call can give a different identity
    // afterwards.
    const MenuIdentity formerIdentity = menuItemID(existing);
    setMenuStorage(existing, menuStorage(made));
    const MenuIdentity identity = menuItemID(existing);
    // A kept item that took another identity no longer keeps the old one's storage alive.
    if (!(formerIdentity == identity))
        MenuStorage::unregister(&existing, formerIdentity);
    MenuStorage::registerItem(existing);
    MenuItemActionHandler::shared()->updateActionFrom(made, existing);

    // Acts when a row gains or loses its view. If both items have one, the existing view stays and
    // is refreshed below; if the made item has none, the existing view is cleared.
    if (bool(existing.view()) != bool(made.view())) {
        existing.setView(made.view());
        made.setView(nullptr);
    }
    if (auto* hosted = dynamic_cast<MenuItemHostingView*>(existing.view().get()))
        hosted->updateFromItem();
    // Sent last, so a subscriber that reads the item from its callback finds the new values.
    existing.objectWillChange.send(platform::combine::Void {});
}
