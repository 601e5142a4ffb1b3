// NSBackingMenuTests: the placeholder and the first build; reconciliation by identity (kept, removed, inserted,
// appended, reused at a place, replaced, the old order kept, no phantom row); the update of a kept item; the column
// pass and the width layout; clean-up, deferred teardown, coalesced rebuilds, rebuildAll and the environment restored.
#include "MenuTestWorld.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuItemHostingView.h"
#include "MenuItemObjectStorage.h"
#include "MenuSeparator.h"
#include "MenuState.h"
#include "NSBackingMenu.h"
#include "TNMenu.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Responder.h"
#include "platform/AppKit/View.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using namespace std::chrono_literals;

namespace {

// The co_return makes this a coroutine that finishes without work. Rows need some action to be
// enabled: the row that loses its action below also becomes disabled.
platform::concurrency::Async<void> nothing()
{
    co_return;
}

// A view of a hosted row, as the width layout reads it.
class HostedView : public platform::appkit::View, public MenuItemHostingView {
public:
    // The frame is empty, so the width can reach the layout through contentWidth() alone.
    explicit HostedView(double width) : View(CGRectZero), m_width(width) { }
    double contentWidth() const override { return m_width; }
    bool showsStateColumn() const override { return false; }
    bool showsKeyEquivalentColumn() const override { return false; }
    // Not part of the widths expected below, where 180 gives 210 and 300 gives 330.
    double keyColumnWidth() const override { return 20; }
    bool showsSubmenuArrow() const override { return false; }
    bool showsKeyEquivalentLabel() const override { return false; }
    void updateFromItem() override { ++updates; }
    int updates = 0;

private:
    double m_width;
};

// A row showing a view, with the fresh identity of every evaluation unless given one.
class HostedRow : public MenuComponent<HostedRow> {
public:
    HostedRow(std::string title, double width = 100, std::optional<MenuIdentity> identity = std::nullopt)
        : m_title(std::move(title)), m_width(width), m_identity(std::move(identity))
    {
    }
    MenuItemObjects makeMenuItems() const override
    {
        auto item = TNNSMenuItem::create(m_title);
        // Without a given identity, two evaluations never match by identity, and the row must be
        // matched by its place or replaced.
        setMenuItemID(*item, m_identity ? *m_identity : MenuIdentity::fresh());
        // A new view at every evaluation, so comparing view pointers tells whether an item kept
        // its own view or took the new one.
        item->setView(std::make_shared<HostedView>(m_width));
        return {item};
    }

private:
    std::string m_title;
    double m_width;
    std::optional<MenuIdentity> m_identity;
};

// A menu whose removals are counted: a submenu's clean-up removes all its items.
class CountingMenu : public Menu {
public:
    // The constructor is private and std::make_shared could not call it, hence the plain new.
    static std::shared_ptr<CountingMenu> create() { return std::shared_ptr<CountingMenu>(new CountingMenu); }
    void removeAllItems() override
    {
        // Counts calls and not removed items, so a clean-up shows even though the counted menus
        // are empty.
        ++removals;
        Menu::removeAllItems();
    }
    int removals = 0;

private:
    CountingMenu() : Menu("Counted") { }
};

// A row with a submenu given by the test, under a stable identity.
class RowWithSubmenu : public MenuComponent<RowWithSubmenu> {
public:
    explicit RowWithSubmenu(std::shared_ptr<Menu> submenu) : m_submenu(std::move(submenu)) { }
    MenuItemObjects makeMenuItems() const override
    {
        auto item = TNNSMenuItem::create("More");
        // The fixed identity keeps the item across rebuilds, so a test can swap the submenu alone.
        setMenuItemID(*item, MenuIdentity("more"));
        item->setSubmenu(m_submenu);
        return {item};
    }

private:
    std::shared_ptr<Menu> m_submenu;
};

// Accepts any action name, so the reuse cases using it differ in the target object or in the name
// and in nothing else.
class Target : public platform::appkit::Responder, public platform::appkit::ActionResponder {
public:
    bool respondsToAction(std::string_view) const override { return true; }
    void performAction(std::string_view, const platform::appkit::MenuItem&) override { }
};

using Values = std::function<std::vector<AnyMenuView>()>;

// The function itself is copied into the menu's content, but the tests' lambdas refer to local
// variables, which must live until the last rebuild. The cast is unchecked and relies on
// makeBackingMenu returning an NSBackingMenu.
std::shared_ptr<NSBackingMenu> backing(Values values, std::string title = "Devices")
{
    return std::static_pointer_cast<NSBackingMenu>(
        TNMenu::makeBackingMenu(std::move(title), [values] { return MenuGroup::build(values()); }));
}

std::vector<std::string> titles(const Menu& menu)
{
    std::vector<std::string> shown;
    for (const auto& item : menu.items())
        shown.push_back(item->isSeparatorItem() ? "---" : item->title());
    return shown;
}

// A fixed identity and an action: such a row is matched by identity across rebuilds even when its
// title changes.
AnyMenuView row(const char* title, const char* identity)
{
    return MenuItem(title, nothing).id(identity).view();
}

} // namespace

TEST(NSBackingMenu, APlaceholderUntilTheFirstBuild)
{
    MenuTestWorld world;
    int evaluations = 0;
    auto menu = backing([&] {
        ++evaluations;
        return std::vector<AnyMenuView> {row("Speakers", "a")};
    });
    // Before the first build the menu holds one separator, which the build then removes; the
    // content has not been evaluated yet.
    ASSERT_EQ(menu->numberOfItems(), 1);
    EXPECT_TRUE(menu->itemAtIndex(0)->isSeparatorItem());
    EXPECT_FALSE(menu->autoenablesItems());
    EXPECT_FALSE(menu->showsStateColumn());
    EXPECT_EQ(evaluations, 0) << "evaluated only when built";
    menu->rebuild();
    EXPECT_EQ(titles(*menu), std::vector<std::string> {"Speakers"});
    EXPECT_EQ(evaluations, 1);
}

TEST(NSBackingMenu, ItemsAreReconciledByIdentity)
{
    MenuTestWorld world;
    std::vector<AnyMenuView> value {row("Speakers", "a"), MenuSeparator("line").view(), row("Headset", "b")};
    // Reads value by reference, so assigning to it changes what the next rebuild sees.
    auto menu = backing([&] { return value; });
    menu->rebuild();
    // The objects are remembered because equal titles would not show whether an item was kept or
    // made anew.
    const auto speakers = menu->itemAtIndex(0);
    const auto headset = menu->itemAtIndex(2);

    // "c" goes in between two kept items and "d" after the last one, which moves the headset row
    // from index 2 to 3.
    value = {row("Speakers (on)", "a"), row("Display", "c"), MenuSeparator("line").view(), row("Headset", "b"),
        row("AirPlay", "d")};
    menu->rebuild();
    EXPECT_EQ(titles(*menu), (std::vector<std::string> {"Speakers (on)", "Display", "---", "Headset", "AirPlay"}));
    EXPECT_EQ(menu->itemAtIndex(0), speakers) << "kept, its title updated";
    EXPECT_EQ(menu->itemAtIndex(3), headset);

    // The separator, "c" and "d" are missing and go. The value now lists "b" before "a", yet the
    // menu still shows "a" first, since kept items are not moved.
    value = {row("Headset", "b"), row("Speakers", "a")};
    menu->rebuild();
    EXPECT_EQ(titles(*menu), (std::vector<std::string> {"Speakers", "Headset"}))
        << "vanished items removed; kept items keep their old order";
    EXPECT_EQ(menu->itemAtIndex(0), speakers);
    EXPECT_EQ(menu->itemAtIndex(1), headset);
}

TEST(NSBackingMenu, AStaleItemStandsForTheNewItemAtItsPlaceOnlyWhenEquivalent)
{
    // The two targets behave alike, so the case with another target can differ by the object
    // itself alone.
    auto target = std::make_shared<Target>();
    auto other = std::make_shared<Target>();
    struct Case {
        const char* name;
        // Functions and not finished views: a stored view would bring its identity to both builds
        // and be matched by it, and the comparison at the same place would never be reached.
        std::function<AnyMenuView()> before;
        std::function<AnyMenuView()> after;
        bool reused;
    };
    // Rows without identities of their own: a fresh one at every evaluation.
    const std::vector<Case> cases {
        {"separators", [] { return MenuSeparator().view(); }, [] { return MenuSeparator().view(); }, true},
        {"equal rows", [] { return MenuItem("Mute", nothing).view(); }, [] { return MenuItem("Mute", nothing).view(); },
            true},
        {"another title", [] { return MenuItem("Mute", nothing).view(); },
            [] { return MenuItem("Unmute", nothing).view(); }, false},
        {"another enabled state", [] { return MenuItem("Mute", nothing).view(); },
            [] { return MenuItem("Mute", nothing).disabled(true).view(); }, false},
        {"another key equivalent", [] { return MenuItem("Mute", nothing).view(); },
            [] {
                MenuItem item("Mute", nothing);
                item.keyEquivalent("M");
                return item.view();
            },
            false},
        {"another mask",
            [] {
                MenuItem item("Mute", nothing);
                item.keyEquivalent("m");
                return item.view();
            },
            [] {
                // Both sides have the key "m"; clearing the modifier flags leaves the mask as the
                // single difference.
                MenuItem item = MenuItem("Mute", nothing).modifierFlags(platform::appkit::EventModifierFlags(0));
                item.keyEquivalent("m");
                return item.view();
            },
            false},
        {"another target", [&] { return MenuItem("Mute").action("mute:", target).view(); },
            [&] { return MenuItem("Mute").action("mute:", other).view(); }, false},
        {"another action", [&] { return MenuItem("Mute").action("mute:", target).view(); },
            [&] { return MenuItem("Mute").action("toggle:", target).view(); }, false},
        {"hosted rows", [] { return HostedRow("Volume").view(); }, [] { return HostedRow("Volume").view(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so an identity registered by an earlier case cannot satisfy
        // the registry check. The menu is declared after it and so is destroyed before it.
        MenuTestWorld world;
        bool after = false;
        auto menu = backing([&] { return std::vector<AnyMenuView> {after ? c.after() : c.before()}; });
        menu->rebuild();
        const auto first = menu->itemAtIndex(0);
        after = true;
        menu->rebuild();
        // Whether reused or replaced, old and new item must not both remain.
        ASSERT_EQ(menu->numberOfItems(), 1);
        EXPECT_EQ(menu->itemAtIndex(0) == first, c.reused);
        MenuItemObject& shown = *menu->itemAtIndex(0);
        EXPECT_EQ(MenuStorage::registry().contains(menuItemID(shown)), true) << "carries the new item's identity";
    }
}

TEST(NSBackingMenu, AnItemKeptForAnIdentityAnotherItemCarriesIsRemoved)
{
    MenuTestWorld world;
    bool after = false;
    auto menu = backing([&] {
        // First "Same" carries "old" and "Other" carries "x"; then one row "Same" with "x" is
        // wanted. The stale first item looks like it and sits at its place, but the second already
        // carries "x". That second item is retitled and the first removed; keeping both would show
        // an extra row.
        if (!after)
            return std::vector<AnyMenuView> {row("Same", "old"), row("Other", "x")};
        return std::vector<AnyMenuView> {row("Same", "x")};
    });
    menu->rebuild();
    const auto carrier = menu->itemAtIndex(1);
    after = true;
    menu->rebuild();
    EXPECT_EQ(titles(*menu), std::vector<std::string> {"Same"}) << "no row the value does not have";
    EXPECT_EQ(menu->itemAtIndex(0), carrier) << "the item carrying the identity itself is the one updated";
}

TEST(NSBackingMenu, AKeptItemTakesTheNewItemsFieldsSubmenuActionAndView)
{
    MenuTestWorld world;
    auto firstSubmenu = CountingMenu::create();
    auto secondSubmenu = CountingMenu::create();
    std::shared_ptr<Menu> submenu = firstSubmenu;
    bool withAction = true;
    bool hosted = false;
    auto menu = backing([&] {
        // Dropping the action also changes the title and, below, turns the selection on, so one
        // rebuild changes several fields of the kept item.
        MenuItem mute = withAction ? MenuItem("Mute", nothing) : MenuItem("Mute (off)");
        std::vector<AnyMenuView> rows {mute.id("mute").selected(!withAction).view(), RowWithSubmenu(submenu).view()};
        // The hosted and the plain row share the identity "volume", so the same item is kept while
        // a view appears in it.
        rows.push_back(hosted ? HostedRow("Volume", 100, MenuIdentity("volume")).view()
                              : MenuItem("Volume", nothing).id("volume").view());
        return rows;
    });
    menu->rebuild();
    const auto mute = menu->itemAtIndex(0);
    const auto more = menu->itemAtIndex(1);
    const auto volume = menu->itemAtIndex(2);
    EXPECT_TRUE(MenuItemActionHandler::shared()->hasActionFor(*mute));
    EXPECT_EQ(more->submenu(), firstSubmenu);
    std::vector<std::string> announced;
    // The subscription lasts as long as watch. The title is read at the moment of the
    // announcement, so an announcement sent before the update would record "Mute" instead.
    auto watch = mute->objectWillChange.publisher().sink([&](const auto&) { announced.push_back(mute->title()); });

    withAction = false;
    submenu = secondSubmenu;
    hosted = true;
    menu->rebuild();
    EXPECT_EQ(announced, std::vector<std::string> {"Mute (off)"}) << "one announcement, once the update is made";
    EXPECT_EQ(mute->title(), "Mute (off)");
    EXPECT_EQ(mute->state(), platform::appkit::MenuItemState::On);
    EXPECT_FALSE(mute->isEnabled());
    EXPECT_FALSE(MenuItemActionHandler::shared()->hasActionFor(*mute)) << "the entry removed with the action";
    EXPECT_EQ(more->submenu(), secondSubmenu);
    // No virtual time has passed since the rebuild, so a replaced submenu is cleaned up at once,
    // unlike that of a removed item, which waits 10 ms.
    EXPECT_EQ(firstSubmenu->removals, 1) << "the replaced submenu cleaned up once";
    EXPECT_EQ(secondSubmenu->removals, 0);
    ASSERT_NE(volume->view(), nullptr) << "a view moved in where there was none";
    const auto view = volume->view();

    // The hosted row brings a new view again in this rebuild, but the kept item already has one
    // and does not exchange it, so its view pointer stays the same.
    submenu = CountingMenu::create();
    menu->rebuild();
    EXPECT_EQ(volume->view(), view) << "both had views: the kept item keeps its own";
    EXPECT_EQ(menu->itemAtIndex(2), volume);
}

TEST(NSBackingMenu, TheColumnPassRestampsItemsOnlyWhenAFlagTurnsOn)
{
    MenuTestWorld world;
    bool selected = true;
    auto menu = backing([&] {
        // One selected row is enough to turn the state column on for the whole menu.
        return std::vector<AnyMenuView> {MenuItem("Speakers", nothing).id("a").selected(selected).view(),
            MenuItem("Headset", nothing).id("b").view()};
    });
    menu->rebuild();
    EXPECT_TRUE(menu->environemnt().stateColumnShowing);
    // "b" is not selected itself, so its stored environment can show the flag only because the
    // column pass wrote it there.
    const MenuComponentStorage storage = MenuStorage::readByID(MenuIdentity("b"));
    const auto* stored = menuStorageValue<MenuViewEnvironment>(storage, MenuStorageKey::enviroment);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->stateColumnShowing) << "an item made before the flag rose is restamped";

    selected = false;
    // No row is selected any more, but the menu keeps the column it has once shown.
    menu->rebuild();
    EXPECT_TRUE(menu->environemnt().stateColumnShowing) << "flags only go from off to on until clean-up";
}

TEST(NSBackingMenu, TheWidestHostedRowWidensTheMenuAndNothingNarrowsIt)
{
    MenuTestWorld world;
    auto menu = backing([] {
        // The widest row stands in the middle, so taking the first or the last width would give a
        // wrong result. The plain row has no view to measure.
        return std::vector<AnyMenuView> {HostedRow("A", 100).view(), HostedRow("B", 180).view(),
            HostedRow("C", 150).view(), MenuItem("Plain", nothing).view()};
    });
    menu->rebuild();
    EXPECT_EQ(menu->minimumWidth(), 210) << "180 + 15 + 10 + 5";
    // Wider than the 210 the rows need, so the layout must leave it alone.
    menu->setMinimumWidth(400);
    layout(*menu);
    EXPECT_EQ(menu->minimumWidth(), 400);
    // A menu without rows has nothing to measure, and the layout still sets a width of 1.
    auto plain = Menu::create();
    layout(*plain);
    EXPECT_EQ(plain->minimumWidth(), 1) << "at least 1";
}

TEST(NSBackingMenu, CleanupTearsItemsDownLaterAndReturnsToThePlaceholder)
{
    MenuTestWorld world;
    auto submenu = CountingMenu::create();
    auto menu = backing([&] {
        // Not used by the rows; it is there so that the menu's environment has a stored state for
        // the clean-up to drop.
        MenuState<int> count(3);
        return std::vector<AnyMenuView> {RowWithSubmenu(submenu).view(), HostedRow("Volume", 100, MenuIdentity("v")).view()};
    });
    menu->rebuild();
    const auto more = menu->itemAtIndex(0);
    const auto volume = menu->itemAtIndex(1);
    const auto stateStorage = menu->environemnt().storage;
    EXPECT_FALSE(stateStorage->empty()) << "the value's state lives in the menu's environment";
    // This is the number of stored entries, checked to be above zero so that their disappearance
    // after the clean-up means something.
    const auto identity = MenuStorage::values().size();
    EXPECT_GT(identity, 0u);

    // Removed, put back and removed again without any virtual time passing, so both removals ask
    // for the teardown of the same item. At 9 ms nothing has happened; at 10 ms it runs once and
    // also takes the submenu off the item.
    menu->removeItem(more);
    menu->insertItem(more, 0);
    menu->removeItemAtIndex(0);
    world.world.advance(9ms);
    EXPECT_EQ(submenu->removals, 0) << "torn down later";
    world.world.advance(1ms);
    EXPECT_EQ(submenu->removals, 1) << "once, however often removed";
    EXPECT_EQ(more->submenu(), nullptr);

    // The placeholder, the dropped storage and the new environment are in place when the call
    // returns. The removed items themselves are torn down 10 ms later, so volume still has its
    // view until the clock moves.
    menu->cleanup();
    EXPECT_EQ(menu->numberOfItems(), 1);
    EXPECT_TRUE(menu->itemAtIndex(0)->isSeparatorItem());
    EXPECT_FALSE(MenuStorage::values().contains(MenuIdentity("v"))) << "what this menu built is dropped";
    EXPECT_TRUE(menu->environemnt().storage->empty()) << "a fresh environment";
    EXPECT_NE(menu->environemnt().storage, stateStorage);
    EXPECT_EQ(menu->environemnt().menu(), menu) << "still this menu's, so a reopened menu rebuilds on changes";
    EXPECT_NE(volume->view(), nullptr);
    world.world.advance(10ms);
    EXPECT_EQ(volume->view(), nullptr);
}

TEST(NSBackingMenu, CoalescedRebuildsMergeAndCleanupCancelsThem)
{
    MenuTestWorld world;
    int evaluations = 0;
    auto menu = backing([&] {
        ++evaluations;
        return std::vector<AnyMenuView> {HostedRow("Wide", 300).view()};
    });
    // Requests come at 0, 0 and 50 ms. Nothing runs at 99 ms and one rebuild runs at 100 ms, so
    // the third request neither delays the first to 150 ms nor adds a rebuild of its own.
    menu->rebuildCoealesced();
    menu->rebuildCoealesced();
    world.world.advance(50ms);
    menu->rebuildCoealesced();
    world.world.advance(49ms);
    EXPECT_EQ(evaluations, 0);
    world.world.advance(1ms);
    EXPECT_EQ(evaluations, 1) << "one rebuild 0.1 s after the first request";
    // A coalesced rebuild includes the width layout: 300 for the row plus 30.
    EXPECT_EQ(menu->minimumWidth(), 330);

    menu->rebuildCoealesced();
    menu->cleanup();
    // Twice the delay, so a rebuild that was still pending would have run by now.
    world.world.advance(200ms);
    EXPECT_EQ(evaluations, 1) << "cancelled by the clean-up";
}

TEST(NSBackingMenu, RebuildAllGoesInnermostFirstAndRebuildsRestoreTheEnvironment)
{
    MenuTestWorld world;
    std::vector<std::string> built;
    auto outer = backing([&] {
        built.push_back("outer");
        return std::vector<AnyMenuView> {MenuItem("Output", nothing).id("output").view()};
    }, "Outer");
    // The outer menu must be built first, because until then its single item is the placeholder
    // separator and not the row that gets the submenu.
    outer->rebuild();
    auto inner = backing([&] {
        built.push_back("inner");
        return std::vector<AnyMenuView> {};
    }, "Inner");
    outer->itemAtIndex(0)->setSubmenu(inner);
    // Forgets the outer menu's first build, so the list below holds the work of rebuildAll alone.
    built.clear();

    auto plain = Menu::create("Plain");
    MenuViewEnvironment outerPass(plain);
    // An index other than the starting 0, so that an environment made anew instead of restored
    // would be noticed.
    outerPass.componentID = 4;
    MenuViewEnvironment::current() = outerPass;
    // Starts at the submenu and goes up to the menu containing it. Both builds set their own
    // current environment, and the one set above must be back afterwards, with its index
    // untouched.
    rebuildAll(*inner);
    EXPECT_EQ(built, (std::vector<std::string> {"inner", "outer"}));
    EXPECT_EQ(MenuViewEnvironment::current().buildUUID, outerPass.buildUUID) << "the outer pass's environment is back";
    EXPECT_EQ(MenuViewEnvironment::current().componentID, 4);
    // A plain menu has no content to build; nothing is checked after this call, which just has to
    // return.
    rebuild(*plain);
}
