// MenuStorageTests: component storage made by a first read, replaced by writes, carried by id(), kept while items
// carry it and purged after top-level steps; placeholder identities store nothing and stop the process when written.
#include "MenuTestWorld.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuItemObjectStorage.h"
#include "MenuPlatformItem.h"
#include "MenuSeparator.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

#include <gtest/gtest.h>

namespace {

// A composite menu of the application: no identity of its own.
class CompositeMenu : public MenuComponent<CompositeMenu> {
public:
    AnyMenuView body() const override { return MenuGroup::build({MenuItem("Inner").view()}); }
};

} // namespace

TEST(MenuStorage, AFirstReadCreatesStorageWithTheCurrentEnvironment)
{
    MenuTestWorld world;
    auto menu = platform::appkit::Menu::create("Top");
    MenuViewEnvironment::current() = MenuViewEnvironment(menu);
    const MenuItem item("Speakers");
    // The read stores an entry under the item's identity, made of that identity and the
    // environment current at this moment, hence size 2.
    MenuComponentStorage storage = MenuStorage::read(item);
    EXPECT_EQ(storage.size(), 2u);
    ASSERT_NE(menuStorageValue<MenuIdentity>(storage, MenuStorageKey::mID), nullptr);
    EXPECT_EQ(*menuStorageValue<MenuIdentity>(storage, MenuStorageKey::mID), item.mID());
    EXPECT_EQ(item.environment().menu(), menu) << "the environment of the storage's creation";
    EXPECT_EQ(item.environment().buildUUID, MenuViewEnvironment::current().buildUUID);

    // From here the current environment no longer refers to menu, so the next check fails if the
    // item looks there instead of in its storage.
    MenuViewEnvironment::current() = MenuViewEnvironment();
    EXPECT_EQ(item.environment().menu(), menu) << "kept, not the current one";
    // The later reads found the first entry and added none.
    EXPECT_EQ(MenuStorage::values().size(), 1u);
}

TEST(MenuStorage, PlaceholdersReadEmptyAndStoreNothing)
{
    MenuTestWorld world;
    const CompositeMenu composite;
    EXPECT_NE(composite.mID(), composite.mID()) << "a new placeholder at every read";
    // A placeholder differs at each read of mID(), so an entry stored under one could not be found
    // again; the read therefore gives an empty storage and leaves values() alone.
    EXPECT_TRUE(MenuStorage::read(composite).empty());
    EXPECT_TRUE(MenuStorage::read(Builder()).empty());
    EXPECT_TRUE(MenuStorage::values().empty());
    EXPECT_FALSE(composite.isSelected());
}

TEST(MenuStorage, WritesReplaceAndIdCarriesStorageToTheNewIdentity)
{
    MenuTestWorld world;
    const MenuItem item = MenuItem("Headphones").id("A");
    // Modifiers work on a const item because they change the storage kept under its identity, not
    // the object.
    item.selected(true);
    item.keyEquivalent("⌘H");
    MenuComponentStorage replaced = MenuStorage::read(item);
    // Changes the local copy; the stored entry still has the key equivalent until the write below.
    replaced.erase(MenuStorageKey::keyEquivalent);
    MenuStorage::write(replaced, item.mID());
    EXPECT_EQ(item.keyEquivalentString(), "") << "the write replaced the whole storage";
    EXPECT_TRUE(item.isSelected());

    // Copies what is stored under "A" to "B", so the selection comes along and both entries exist
    // for now.
    const MenuItem renamed = item.id("B");
    EXPECT_EQ(renamed.mID(), MenuIdentity("B"));
    EXPECT_EQ(item.mID(), MenuIdentity("A")) << "id() returns a copy";
    EXPECT_TRUE(renamed.isSelected());
    EXPECT_TRUE(MenuStorage::values().contains(MenuIdentity("A"))) << "the old entry stays until purged";
    // No live item was made from either value, so the registry is empty and both entries go.
    MenuStorage::purgeUnregistered();
    EXPECT_TRUE(MenuStorage::values().empty()) << "no item carries either identity";
}

TEST(MenuStorage, StorageLeavesOneMainQueueTurnAfterItsLastItem)
{
    MenuTestWorld world;
    const MenuItem value = MenuItem("Output").id("output").selected(true);
    // Each call makes another live item under the same identity, so the registry lists two
    // carriers for one storage entry.
    auto first = value.makeMenuItems();
    auto second = value.makeMenuItems();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(MenuStorage::registry().at(MenuIdentity("output")).size(), 2u);
    EXPECT_EQ(menuItemID(*first[0]), MenuIdentity("output"));
    EXPECT_TRUE(menuStorageIsTrue(menuStorage(*first[0]), MenuStorageKey::isSelected)) << "the item carries a copy";

    // The entry must survive this step: the registry loses one of its two carriers, and second
    // still holds the other.
    first.clear();
    world.world.runUntilIdle();
    EXPECT_TRUE(MenuStorage::values().contains(MenuIdentity("output"))) << "another item still carries it";
    // Releasing the last carrier does not drop the entry itself; that waits for the queue to run,
    // and then the registry entry goes as well.
    second.clear();
    EXPECT_TRUE(MenuStorage::values().contains(MenuIdentity("output"))) << "not before the main queue's turn";
    world.world.runUntilIdle();
    EXPECT_FALSE(MenuStorage::values().contains(MenuIdentity("output")));
    EXPECT_FALSE(MenuStorage::registry().contains(MenuIdentity("output")));
}

TEST(MenuStorage, TheTopLevelStepPurgesWhatNoItemCarries)
{
    MenuTestWorld world;
    // Not read again, but it must stay alive: its item is what keeps "shown" registered through
    // the purge.
    auto shown = MenuItem("Shown").id("shown").makeMenuItems();
    const MenuItem readOnly = MenuItem("Read").id("read");
    (void)MenuStorage::read(readOnly);
    // Built outside any other group, this is a top-level step and queues a purge. The entry "read"
    // was made by a read alone, with no live item, so that purge takes it.
    auto group = MenuGroup::build({});
    EXPECT_TRUE(MenuStorage::values().contains(MenuIdentity("read"))) << "the purge waits for the main queue";
    world.world.runUntilIdle();
    EXPECT_FALSE(MenuStorage::values().contains(MenuIdentity("read")));
    EXPECT_TRUE(MenuStorage::values().contains(MenuIdentity("shown")));

    // The item in shown is still alive here, which shows that the purge goes by the registry and
    // not by living objects.
    MenuStorage::registry().clear();
    MenuStorage::purgeUnregistered();
    EXPECT_TRUE(MenuStorage::values().empty()) << "an empty registry keeps nothing";
}

TEST(MenuStorage, LiveItemsGetAnIdentityOnceAndModifiersStoreUnderIt)
{
    MenuTestWorld world;
    auto item = platform::appkit::MenuItemObject::create("Quit", "terminate:");
    const MenuPlatformItem component(item);
    // The first read gives the live item an identity and registers the item's address under it;
    // the next read returns the same one.
    const MenuIdentity identity = component.mID();
    EXPECT_EQ(component.mID(), identity);
    EXPECT_TRUE(MenuStorage::registry().at(identity).contains(item.get()));
    component.disabled(true);
    EXPECT_TRUE(menuStorageIsTrue(MenuStorage::readForItem(*item), MenuStorageKey::isDisabled));

    // Replaces the whole entry, including the disabled flag set above. Making items then returns
    // the wrapped item itself, with the stored values applied to it.
    MenuStorage::write({{MenuStorageKey::isHidden, true}}, identity);
    EXPECT_EQ(component.makeMenuItems(), MenuItemObjects {item});
    EXPECT_TRUE(item->isHidden());

    EXPECT_FALSE(menuItemOnEventHandler(*item));
    // Puts a handler into the item's own copy of the storage. The lookup goes from the item to its
    // identity and reads the entry there, which has no handler yet.
    setMenuStorage(*item, {{MenuStorageKey::mID, identity}, {MenuStorageKey::onEvent, MenuEventCallback([](const auto&) { return true; })}});
    EXPECT_FALSE(menuItemOnEventHandler(*item)) << "the storage of the identity, not the item's own";
    // The component is a temporary, but what it writes stays under the shared identity, so the
    // live item finds the handler afterwards.
    MenuItem("Events", {}).id(identity).onEvent([](const platform::appkit::Event&) { return true; });
    ASSERT_TRUE(menuItemOnEventHandler(*item));
    EXPECT_TRUE(menuItemOnEventHandler(*item)(platform::appkit::Event {}));
}

// GoogleTest runs suites whose names end in DeathTest before the others. The dying statements run
// in a child process, so the state here is unchanged from one check to the next.
TEST(MenuStorageDeathTest, WritingForAPlaceholderStopsTheProcess)
{
    MenuTestWorld world;
    const CompositeMenu composite;
    EXPECT_DEATH(composite.selected(true), "Fatal error");
    EXPECT_DEATH(Builder().disabled(true), "Fatal error");
    // The container has no identity of its own either, even though it holds a separator.
    EXPECT_DEATH(MenuComponents(std::vector<AnyMenuView> {MenuSeparator().view()}).showStateColumn(true), "Fatal error");
    // Giving an item a placeholder identity would carry its storage there, which counts as a
    // write.
    EXPECT_DEATH(MenuItem("Item").id(MenuIdentity::placeholder()), "Fatal error");
    EXPECT_DEATH(MenuStorage::setHighlightable(composite, false), "Fatal error");
}
