// OutputGroupStorageTests: a group's record for each reason it is written, an arrangement's record changing the
// member volumes alone, the members and volumes by UID, what a record without a key keeps, the header's errors, and
// which loads start a user-driven update.
#include "TNOutputGroup.h"

#include <gtest/gtest.h>

#include "HDXDeviceManager.h"
#include "OutputGroupTesting.h"
#include "StorableModelError.h"
#include "TNDeviceVolumeController.h"
#include "platform/Foundation/Data.h"

using groups_test::DevicePtr;
using groups_test::kKitchen;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// These tests write and read single groups through plist(), decode() and StorableModel::make,
// without the list.
class OutputGroupStorage : public groups_test::OutputGroupTest {
protected:
    // A record names its class as text in "type", so the class has to be registered before make
    // can turn such a record into a group.
    OutputGroupStorage() { TNOutputGroup::registerStorableClass(); }

    // Sorted, so that comparing keys does not depend on the order in which a dictionary gives
    // them. Expected key lists must be written in sorted order too.
    std::vector<std::string> keys(const Dictionary& record) const
    {
        std::vector<std::string> names;
        for (const Value& key : record.keys())
            names.push_back(*key.string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Living Room: Speakers and the kitchen receiver, the receiver at half volume, open in the menu.
    std::shared_ptr<TNOutputGroup> livingRoom()
    {
        auto group = settledGroup();
        group->setName("Living Room");
        // Given with the kitchen first, the reverse of the stored order, so that the tests can see
        // the writer sort them.
        group->setDevices({device(kKitchen), device("Speakers")});
        group->volumeControllerWithDevice(device(kKitchen))->setVolume(0.5);
        // Only asked for, not changed: that is enough to create the controller, so a record of
        // this group has two volume entries.
        group->volumeControllerWithDevice(device("Speakers"));
        group->setExpandedInMenu(true);
        group->setIcon(std::string("tv"));
        world.runUntilIdle();
        return group;
    }
    // Keeps the group's own member order, so it can show a reorder. A member without a UID appears
    // as an empty string, while a null member would be dereferenced, so devices() must not hold
    // any.
    std::vector<std::string> memberUIDs(const TNOutputGroup& group) const
    {
        std::vector<std::string> uids;
        for (const DevicePtr& member : group.devices())
            uids.push_back(member->deviceUID().value_or(""));
        return uids;
    }
};

// Searches a value to its full depth, since a null may sit inside a member list or a volume entry.
// Empty containers count as holding none.
bool holdsNull(const Value& value)
{
    if (value.isNull())
        return true;
    if (const Array* array = value.array())
        return std::any_of(array->begin(), array->end(), holdsNull);
    if (const Dictionary* dictionary = value.dictionary()) {
        // Kept in a local so that begin and end come from the same vector.
        const std::vector<Value> values = dictionary->values();
        return std::any_of(values.begin(), values.end(), holdsNull);
    }
    return false;
}

TEST_F(OutputGroupStorage, EachReasonWritesTheFullRecordButAnArrangementKeepsTheVolumesAlone)
{
    auto group = livingRoom();
    // Already in alphabetical order, as keys() returns them.
    const std::vector<std::string> full{"device", "deviceIcon", "devices", "expandedInMenu", "name", "type", "uuid", "version", "volumes"};
    struct Row {
        const char* name;
        StorageContext context;
        std::vector<std::string> keys;
    };
    // Every reason but the arrangement writes all nine keys. The arrangement leaves out name,
    // icon, device, members and menu state, and keeps just what identifies the group plus its
    // volumes.
    const Row rows[] = {
        {"store", StorageContext::store(), full},
        {"undo", StorageContext::undo(), full},
        {"defaults", StorageContext::defaults(), full},
        {"drag and drop", StorageContext::dragndrop(), full},
        {"modified check", StorageContext::isModifiedCheck({}), full},
        {"arrangement", StorageContext::quickConfig(nullptr), {"type", "uuid", "version", "volumes"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same group is written for each row, so any difference in keys comes from the context
        // alone.
        const Dictionary record = group->plist({row.context});
        EXPECT_EQ(keys(record), row.keys);
        EXPECT_EQ(*record.find("type")->string(), "TNOutputGroup");
        EXPECT_EQ(record.find("version")->intValue(), 1);
        EXPECT_EQ(record.find("volumes")->array()->size(), 2u);
    }
    const Dictionary record = group->plist({StorageContext::store()});
    EXPECT_EQ(*record.find("name")->string(), "Living Room");
    EXPECT_EQ(*record.find("deviceIcon")->string(), "tv");
    EXPECT_EQ(record.find("expandedInMenu")->boolean(), true);
    EXPECT_EQ(*record.find("uuid")->string(), group->uuid());
}

// Sorting makes the record independent of the order in which members were added, so equal groups
// give the same member order. The comparison is by character code: "S" is 83 and "c" is 99, so the
// capital comes first.
TEST_F(OutputGroupStorage, MembersAndVolumesAreWrittenInTheOrderOfTheirUIDs)
{
    // Given in either order, "Speakers" sorts before the kitchen receiver's "com.velmora.Relaydock::Kitchen".
    auto first = livingRoom();
    auto second = settledGroup();
    // The opposite order to livingRoom(), for both the members and the controllers.
    second->setDevices({device("Speakers"), device(kKitchen)});
    second->volumeControllerWithDevice(device("Speakers"));
    second->volumeControllerWithDevice(device(kKitchen));
    for (const auto& group : {first, second}) {
        const Dictionary record = group->plist({StorageContext::store()});
        const Array& members = *record.find("devices")->array();
        ASSERT_EQ(members.size(), 2u);
        // The archive is resolved to a device through the manager, so the check rests on which
        // device it names and not on how the archive is laid out.
        EXPECT_EQ(HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(members[0].data()->asStringView()), device("Speakers"));
        EXPECT_EQ(HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(members[1].data()->asStringView()), device(kKitchen));
        const Array& volumes = *record.find("volumes")->array();
        ASSERT_EQ(volumes.size(), 2u);
        // Both arrays are sorted alike, so with a controller for each member, volume entry i
        // belongs to member i. Other tests here use index 1 for the kitchen on that basis.
        EXPECT_EQ(volumes[0].dictionary()->find("device")->data()->asStringView(), members[0].data()->asStringView());
        EXPECT_EQ(volumes[1].dictionary()->find("device")->data()->asStringView(), members[1].data()->asStringView());
    }
}

TEST_F(OutputGroupStorage, AGroupWithoutADeviceArchiveLeavesTheKeyOutAndRoundTrips)
{
    // A group over no device, and one whose device and a member give no archive: no null is written, so the
    // defaults can hold the record.
    auto bare = TNOutputGroup::make(nullptr);
    bare->setName("Bare");
    auto unarchivable = livingRoom();
    unarchivable->setDevice(nullptr);
    // The null stands for a member that gives no archive. Reading back must yield the same members
    // as the group reports, which is Speakers alone.
    unarchivable->setDevices({device("Speakers"), nullptr});
    for (const auto& group : {bare, unarchivable}) {
        const Dictionary record = group->plist({StorageContext::store()});
        // The key is absent, not present with a null value: find() returns a null pointer only
        // when there is no entry.
        EXPECT_EQ(record.find("device"), nullptr);
        EXPECT_FALSE(holdsNull(Value(record)));
        platform::Result<std::shared_ptr<TNOutputGroup>> loaded = StorableModel::make<TNOutputGroup>(Value(record), {LoadContext::newProfile()});
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ((*loaded)->name(), group->name());
        // For the bare group both sides are empty, so a group without members is also read back as
        // one.
        EXPECT_EQ(memberUIDs(**loaded), memberUIDs(*group));
    }
    world.runUntilIdle();
}

TEST_F(OutputGroupStorage, ARecordRoundTripsIntoANewGroup)
{
    auto group = livingRoom();
    const Dictionary record = group->plist({StorageContext::store()});
    // Made from nothing but the record, so each value compared below must have passed through it.
    platform::Result<std::shared_ptr<TNOutputGroup>> loaded = StorableModel::make<TNOutputGroup>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& copy = *loaded;
    EXPECT_EQ(copy->uuid(), group->uuid());
    // The same pointer, not an equal device: the archive leads back to the device that already
    // exists.
    EXPECT_EQ(copy->device(), group->device()) << "the stored device is the group's own";
    EXPECT_EQ(copy->name(), "Living Room");
    EXPECT_TRUE(copy->expandedInMenu());
    EXPECT_EQ(copy->device()->deviceIconName(), "tv");
    EXPECT_EQ(memberUIDs(*copy), (std::vector<std::string>{"Speakers", kKitchen})) << "read back in the stored order";
    EXPECT_DOUBLE_EQ(copy->volumeControllerWithDevice(device(kKitchen))->volume(), 0.5);
    // The group keeps the record it was loaded from, and it equals the input with nothing added or
    // dropped.
    EXPECT_EQ(copy->loadPlist(), record);
    world.runUntilIdle();
}

TEST_F(OutputGroupStorage, AnArrangementsRecordChangesTheMemberVolumesAloneAndStillAsksForAnUpdate)
{
    auto group = livingRoom();
    const Dictionary arrangement = group->plist({StorageContext::quickConfig(nullptr)});
    Dictionary changed = arrangement;
    Array volumes = *arrangement.find("volumes")->array();
    // Index 1 is the kitchen, because Speakers sorts first.
    Dictionary kitchen = *volumes[1].dictionary();
    // Neither the group's current 0.5 nor the starting 1.0, so the result can only come from the
    // edited record.
    kitchen.set("volume", Value(0.25));
    volumes.replace(1, Value(kitchen));
    changed.set("volumes", Value(volumes));

    // The kitchen is no longer a member when the record is applied. Its volume is still set, and
    // the record does not bring it back as a member.
    group->setDevices({device("Desk")});
    group->setName("Den");
    world.runUntilIdle();
    // Holding the task keeps the request count still until decode() raises it.
    TNOutputGroupTesting::holdUpdateTask(*group);
    const uint64_t requests = group->updateRequests();
    ASSERT_TRUE(group->decode(changed, {LoadContext::quickConfig()}));
    EXPECT_DOUBLE_EQ(group->volumeControllerWithDevice(device(kKitchen))->volume(), 0.25);
    EXPECT_EQ(group->name(), "Den");
    EXPECT_EQ(memberUIDs(*group), std::vector<std::string>{"Desk"});
    EXPECT_EQ(group->device()->deviceIconName(), "tv");
    EXPECT_TRUE(group->expandedInMenu());
    EXPECT_GT(group->updateRequests(), requests);
    // The held task has to be released and run first. Checked earlier, the restore count would be
    // 0 simply because nothing had run yet.
    TNOutputGroupTesting::releaseUpdateTask(*group);
    world.runUntilIdle();
    EXPECT_EQ(TNOutputGroupTesting::restoreUpdates(*group), 0u) << "an arrangement starts no restore";
}

// Each row takes something out of a good record, or makes it unreadable, decodes it into a group
// with the member Desk, and checks which value the group falls back to.
TEST_F(OutputGroupStorage, WhatARecordLacksKeepsTheGroupsOwn)
{
    struct Row {
        const char* name;
        std::function<void(Dictionary&)> edit;
        std::function<void(const TNOutputGroup&)> check;
    };
    const Row rows[] = {
        {"no icon: the device's own", [](Dictionary& record) { record.remove("deviceIcon"); },
            [](const TNOutputGroup& group) { EXPECT_EQ(group.device()->deviceIconName(), "tv"); }},
        {"no icon on a device without one: the default", [](Dictionary& record) { record.remove("deviceIcon"); },
            [](const TNOutputGroup& group) { EXPECT_EQ(group.device()->deviceIconName(), TNOutputGroup::kDefaultIcon); }},
        {"an empty name: the default", [](Dictionary& record) { record.set("name", Value("")); },
            [](const TNOutputGroup& group) { EXPECT_EQ(group.name(), "Output Group"); }},
        {"no members: the current ones", [](Dictionary& record) { record.remove("devices"); },
            [this](const TNOutputGroup& group) { EXPECT_EQ(memberUIDs(group), std::vector<std::string>{"Desk"}); }},
        {"an unreadable device: the current one", [](Dictionary& record) { record.set("device", Value(Data::fromString("junk"))); },
            [](const TNOutputGroup& group) { EXPECT_EQ(group.device()->deviceUID(), group.uuid()); }},
    };
    const Dictionary stored = livingRoom()->plist({StorageContext::store()});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto group = settledGroup();
        group->setDevices({device("Desk")});
        // The set-up is picked by the text of the row's name: "without one" gives a device with no
        // icon, any other name gives it "tv". Rewording a row can therefore change what it tests.
        if (std::string(row.name).find("without one") == std::string::npos)
            group->device()->setDeviceIconName(std::string("tv"));
        else
            group->device()->setDeviceIconName(std::nullopt);
        Dictionary record = stored;
        // Removed before the row's own edit, so that each group keeps its own device. The last row
        // then puts an unreadable one back.
        record.remove("device");
        row.edit(record);
        ASSERT_TRUE(group->decode(record, {LoadContext::undoRedo()}));
        row.check(*group);
    }
    world.runUntilIdle();

    // A group whose device has no icon name is written without one.
    auto plain = settledGroup();
    plain->device()->setDeviceIconName(std::nullopt);
    EXPECT_EQ(plain->plist({StorageContext::store()}).find("deviceIcon"), nullptr);
}

// The group's UUID and its device's UID usually match, but not here: the UUID comes from the
// record, while the device is the one the new group made for itself. The stored name goes to the
// group and leaves the device's name alone.
TEST_F(OutputGroupStorage, AFreshGroupWhoseStoredDeviceCannotBeReadKeepsItsOwnUnderTheStoredUUID)
{
    Dictionary record = livingRoom()->plist({StorageContext::store()});
    record.set("uuid", Value("TNOutputGroup::stored"));
    record.set("device", Value(Data::fromString("no such device")));
    platform::Result<std::shared_ptr<TNOutputGroup>> loaded = StorableModel::make<TNOutputGroup>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ((*loaded)->uuid(), "TNOutputGroup::stored");
    ASSERT_TRUE((*loaded)->device());
    EXPECT_EQ((*loaded)->device()->name(), TNOutputGroup::kNewDeviceName);
    // The device is not renumbered to fit the stored UUID, so code must not take the two to be
    // equal after such a load.
    EXPECT_NE((*loaded)->device()->deviceUID(), "TNOutputGroup::stored");
    EXPECT_EQ((*loaded)->name(), "Living Room");
    world.runUntilIdle();
}

// Refusal is tested in three ways: making a new group, checking the record without a group, and
// decoding into an existing one. The first two must report the same error.
TEST_F(OutputGroupStorage, ARecordThatCannotBeReadIsRefusedAndChangesNothing)
{
    const Dictionary stored = livingRoom()->plist({StorageContext::store()});
    struct Row {
        const char* name;
        std::function<void(Dictionary&)> edit;
        std::string message;
        bool invalidType;
    };
    // Edits the second volume entry only. The first stays valid, so a reader that applied entries
    // as it went would already have changed something when the second fails.
    const auto volumeEntry = [](Dictionary& record, const std::function<void(Dictionary&)>& edit) {
        Array volumes = *record.find("volumes")->array();
        Dictionary entry = *volumes[1].dictionary();
        edit(entry);
        volumes.replace(1, Value(entry));
        record.set("volumes", Value(volumes));
    };
    // The first four rows break the group's own header, the last three a volume entry. A version
    // given as text is treated as missing and not converted, while a number that is too high has a
    // message of its own.
    const Row rows[] = {
        {"version 2", [](Dictionary& record) { record.set("version", Value(int64_t{2})); }, "Unsupported model version", false},
        {"no version", [](Dictionary& record) { record.remove("version"); }, "Missing model version", false},
        {"a text version", [](Dictionary& record) { record.set("version", Value("1")); }, "Missing model version", false},
        {"another type", [](Dictionary& record) { record.set("type", Value("TNDeviceVolumeController")); }, "", true},
        {"a volume entry without a type", [&](Dictionary& record) { volumeEntry(record, [](Dictionary& entry) { entry.remove("type"); }); }, "", true},
        {"a volume entry of another type", [&](Dictionary& record) { volumeEntry(record, [](Dictionary& entry) { entry.set("type", Value("TNOutputGroup")); }); }, "", true},
        {"a volume entry of a later version", [&](Dictionary& record) { volumeEntry(record, [](Dictionary& entry) { entry.set("version", Value(int64_t{9})); }); }, "Unsupported model version", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary record = stored;
        row.edit(record);
        // Values that differ from the existing group's wherever possible, so that a partly applied
        // record would show.
        record.set("name", Value("Changed"));
        record.set("expandedInMenu", Value(false));
        record.set("deviceIcon", Value("car"));
        // Also read from the row's name: rows with "volume entry" in it go on to the in-place
        // decode, the others stop after the error checks.
        const bool headerRow = std::string(row.name).find("volume entry") == std::string::npos;

        platform::Result<std::shared_ptr<TNOutputGroup>> made = StorableModel::make<TNOutputGroup>(Value(record), {LoadContext::load()});
        ASSERT_FALSE(made);
        platform::Result<void> checked = TNOutputGroup::checkRecord(Value(record), {LoadContext::undoRedo()});
        ASSERT_FALSE(checked);
        for (const platform::Error& error : {made.error(), checked.error()}) {
            // Wrong types are recognised by the error's kind, version errors by their exact
            // message.
            if (row.invalidType)
                EXPECT_TRUE(isStorableModelError(error, StorableModelError::invalidType)) << error.message;
            else
                EXPECT_EQ(error.message, row.message);
        }
        if (headerRow)
            continue;
        // Decoded into a group in place, the failing volumes leave everything as it was.
        auto group = settledGroup();
        group->setName("Kept");
        group->setDevices({device("Desk")});
        group->device()->setDeviceIconName(std::string("tv"));
        world.runUntilIdle();
        // Keeps the pending update from running, so the request count can change only through the
        // decode.
        TNOutputGroupTesting::holdUpdateTask(*group);
        TNOutputGroupTesting::clearFlags(*group);
        const uint64_t requests = group->updateRequests();
        // Kept as a pointer: the group must still have the same device object afterwards, not
        // merely one that looks the same.
        const DevicePtr before = group->device();
        platform::Result<void> decoded = group->decode(record, {LoadContext::undoRedo()});
        ASSERT_FALSE(decoded);
        EXPECT_EQ(group->name(), "Kept");
        EXPECT_EQ(group->device(), before);
        EXPECT_EQ(group->device()->deviceIconName(), "tv");
        EXPECT_FALSE(group->expandedInMenu());
        EXPECT_EQ(memberUIDs(*group), std::vector<std::string>{"Desk"});
        // No controller exists before the decode, so even the valid first entry must leave none
        // behind.
        EXPECT_TRUE(group->sortedVolumeControllers().empty());
        EXPECT_EQ(group->updateRequests(), requests) << "no update was asked for";
        TNOutputGroupTesting::releaseUpdateTask(*group);
    }
    world.runUntilIdle();
}

// The context decides whether loading also starts a restore. Undo, redo and a new profile start
// exactly one, while a start-up load and an arrangement start none, although the record is the
// same for all.
TEST_F(OutputGroupStorage, OnlyARestoreStartsAUserDrivenUpdate)
{
    const Dictionary record = livingRoom()->plist({StorageContext::store()});
    struct Row {
        const char* name;
        LoadContext context;
        uint64_t restores;
    };
    const Row rows[] = {
        {"start-up load", LoadContext::load(), 0},
        {"undo or redo", LoadContext::undoRedo(), 1},
        {"new profile", LoadContext::newProfile(), 1},
        {"arrangement", LoadContext::quickConfig(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new group for each row, so its restore count starts from zero and does not add up over
        // the rows.
        auto group = settledGroup();
        ASSERT_TRUE(group->decode(record, {row.context}));
        // Updates run as tasks, so the count means something only once they have had their turn,
        // above all in the rows that expect 0.
        world.runUntilIdle();
        EXPECT_EQ(TNOutputGroupTesting::restoreUpdates(*group), row.restores);
    }
}

} // namespace
