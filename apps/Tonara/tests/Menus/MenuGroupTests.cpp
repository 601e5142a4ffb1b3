// MenuGroupTests: the column flags a group's items raise, only ever raised, from selections, stored switches,
// key equivalents, submenus and the environment; absent and mistyped values read as defaults.
#include "MenuTestWorld.h"

#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "TNMenu.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The two column flags of the environment as one value, so a row can state them before and after
// and compare both at once.
struct Flags {
    bool state = false;
    bool key = false;
    bool operator==(const Flags&) const = default;
};

// GoogleTest finds this by argument lookup and prints the flags by name when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Flags& flags)
{
    return out << "{state " << flags.state << ", key " << flags.key << "}";
}

} // namespace

TEST(MenuGroup, ItemsRaiseTheColumnFlagsOfTheCurrentEnvironment)
{
    struct Row {
        const char* name;
        // A function and not a finished view, because items keep their values in storage: the
        // component has to be made inside the loop, after that row's world exists.
        std::function<AnyMenuView()> component;
        Flags before;
        Flags after;
    };
    // The two "off" switches are not alike: showStateColumn(false) does not hold back the flag of
    // a selected item, while showKeyEquivalentColumn(false) does hold back that of an item with a
    // key equivalent. Submenus raise the key column even without a key equivalent.
    const Row rows[] = {
        {"a plain item raises nothing", [] { return MenuItem("Plain").view(); }, {}, {}},
        {"flags are only raised", [] { return MenuItem("Plain").showStateColumn(false).view(); }, {true, true},
            {true, true}},
        {"a selected item, though its storage says no state column",
            [] { return MenuItem("Chosen").showStateColumn(false).selected(true).view(); }, {}, {true, false}},
        {"a stored state column", [] { return MenuItem("Column").showStateColumn(true).view(); }, {}, {true, false}},
        {"a selected header never raises the state column", [] { return MenuHeader("Devices").selected(true).view(); },
            {}, {}},
        {"a header's key equivalent raises the key column",
            [] {
                MenuHeader header("Devices");
                header.keyEquivalent("⌘D");
                return header.view();
            },
            {}, {false, true}},
        {"a key equivalent", [] {
             MenuItem item("Keyed");
             item.keyEquivalent("⌥⌘K");
             return item.view();
         },
            {}, {false, true}},
        {"a key equivalent with the column switched off",
            [] {
                MenuItem item = MenuItem("Keyed").showKeyEquivalentColumn(false);
                item.keyEquivalent("⌥⌘K");
                return item.view();
            },
            {}, {}},
        {"a submenu without a key equivalent",
            [] { return MenuItem(MenuItemFields {.title = "More", .subMenu = [] { return Builder().view(); }}).view(); },
            {}, {false, true}},
        {"a menu value's submenu", [] { return TNMenu("Sub", [] { return Builder().view(); }).view(); }, {},
            {false, true}},
        {"mistyped values read as absent",
            [] {
                const MenuItem item("Odd");
                // Written straight into storage, past the typed setters: a string and the integer
                // 1 where booleans are read, and an integer where a string is read. None is
                // converted, so neither flag rises.
                item.storeInStorage(MenuStorageKey::isSelected, std::string("yes"), platform::SourceLocation::current());
                item.storeInStorage(MenuStorageKey::showStateColumn, 1, platform::SourceLocation::current());
                item.storeInStorage(MenuStorageKey::keyEquivalent, 42, platform::SourceLocation::current());
                return item.view();
            },
            {}, {}},
        {"the flag of the environment the storage was made in",
            [] {
                MenuViewEnvironment earlier;
                earlier.stateColumnShowing = true;
                const MenuItem item("Earlier");
                // Puts another environment under the item's identifier. Its state flag is already
                // up, and making the item carries that over to the current environment, although
                // the item itself asks for no column.
                MenuStorage::write({{MenuStorageKey::enviroment, earlier}}, item.mID());
                return item.view();
            },
            {}, {true, false}},
        {"a separator raises nothing", [] { return MenuSeparator().view(); }, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world for each row, so that stored values and raised flags do not carry over to
        // the next.
        MenuTestWorld world;
        const MenuGroup group({row.component()});
        // Set after the component is made and just before the items are, so the difference read
        // afterwards comes from makeMenuItems() alone.
        MenuViewEnvironment::current().stateColumnShowing = row.before.state;
        MenuViewEnvironment::current().keyEquivalentShowing = row.before.key;
        const MenuItemObjects items = group.makeMenuItems();
        EXPECT_EQ(items.size(), 1u);
        // Read only now, because the flags rise as a side effect of making the items and not when
        // the group is built.
        const Flags after {MenuViewEnvironment::current().stateColumnShowing,
            MenuViewEnvironment::current().keyEquivalentShowing};
        EXPECT_EQ(after, row.after);
    }
}

// The first half reads an item with nothing extra stored; the second stores a value of the wrong
// type, which has to be treated like an absent one.
TEST(MenuGroup, ReadersGiveDefaultsForAbsentAndMistypedValues)
{
    MenuTestWorld world;
    const MenuItem item("Item");
    EXPECT_FALSE(item.isSelected());
    EXPECT_EQ(item.keyEquivalentString(), "");
    EXPECT_FALSE(item.showsStateColumn());
    EXPECT_FALSE(item.showsKeyEquivalentColumn());
    EXPECT_EQ(item.selectorTarget(), nullptr);
    item.storeInStorage(MenuStorageKey::enviroment, std::string("not an environment"), platform::SourceLocation::current());
    // The build identifier serves to tell environments apart: equal ones show that the reader fell
    // back to the current environment.
    EXPECT_EQ(item.environment().buildUUID, MenuViewEnvironment::current().buildUUID) << "the current one instead";
}
