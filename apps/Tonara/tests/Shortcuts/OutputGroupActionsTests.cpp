// OutputGroupActionsTests: a member's volume through its group, groups created and deleted by exact name, members
// replaced (a deleted group refused, the placeholder left alone), and Vedid Uvazods loaded, refused or resolved by name.
#include "OutputGroupActions.h"

#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "ConfigActions.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"

using platform::concurrency::runTask;

namespace {

// Actions on output groups work on one list shared by the process, so the fixture empties it
// before and after each test. The final reset is followed by a run until idle, so that work it set
// off ends while the test world is still there.
class GroupActions : public shortcuts_test::ActionTest {
protected:
    GroupActions() { list->reset(); }
    ~GroupActions() override
    {
        list->reset();
        world.runUntilIdle();
    }
    // A listed group played through `deviceUID` (standing for its virtual device), with these members.
    std::shared_ptr<TNOutputGroup> listedGroup(const char* name, const char* deviceUID, std::vector<const char*> members)
    {
        auto group = TNOutputGroup::make(device(deviceUID));
        group->setName(name);
        TNOutputGroup::Members devices;
        for (const char* uid : members)
            devices.push_back(device(uid));
        group->setDevices(devices);
        // The current groups are read, extended and set again as a whole, so repeated calls add
        // up: a second group goes after the first and does not replace it.
        std::vector<std::shared_ptr<TNOutputGroup>> groups = list->groups();
        groups.push_back(group);
        list->setGroups(groups);
        world.runUntilIdle();
        return group;
    }
    std::vector<std::string> groupNames() const
    {
        std::vector<std::string> names;
        for (const auto& group : list->groups())
            names.push_back(group->name());
        return names;
    }
    // Returns the failure, or nothing on success. The identifier of the group is written only on
    // success and only if the caller asked for it, so after an error the caller's string is
    // unchanged.
    std::optional<platform::Error> created(const char* name, std::string* entityName = nullptr)
    {
        CreateOutputGroup intent;
        intent.name.value = name;
        // The intent is passed as an argument and not captured, so the running task works on its
        // own copy.
        auto task = runTask([](CreateOutputGroup asked) { return asked.perform(); }, intent);
        // Creation may need time to pass in the test world, so the clock is moved until the task
        // ends, for ten seconds at most. The outcome is read only after that.
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(10)));
        std::optional<platform::Error> error = failureOf(task);
        if (!error && entityName)
            *entityName = task.result().value.id;
        return error;
    }

    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
};

} // namespace

TEST_F(GroupActions, AMemberVolumeGoesThroughTheGroupsControllerAndOnlyForMembers)
{
    auto group = listedGroup("Living Room", "Plain", {"Speakers", "Studio"});
    SetGroupDeviceVolume intent;
    intent.group.value = OutputGroupAppEntity(*group);
    intent.device.value = DeviceAppEntity(*device("Studio"));
    // The intent takes a percentage while the controller works from 0 to 1, so 50 becomes 0.5.
    intent.volume.value = 50;
    EXPECT_FALSE(failure(intent));
    EXPECT_DOUBLE_EQ(group->volumeControllerWithDevice(device("Studio"))->volume(), 0.5);
    EXPECT_NEAR(device("Studio")->volume(), 0.2, 1e-6) << "the device's own volume is not the group's";

    // The provider is made while Studio is still a member. The options come from the group entity,
    // which recorded both members, so the picker goes on offering two after one has left.
    const SetGroupDeviceVolume::GroupDeviceOptionsProvider offered = intent.deviceOptions();
    group->setDevices({device("Speakers")});
    world.runUntilIdle();
    EXPECT_EQ(settled(runTask([](SetGroupDeviceVolume::GroupDeviceOptionsProvider provider) { return provider.results(); }, offered)).size(), 2u)
        << "the picker shows the members the entity recorded";
    // The action checks the live group, not the recorded members. A device that the picker still
    // shows can therefore be refused when the action runs.
    std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error) << "the device left the group since";
    EXPECT_EQ(error->message, "The device is not a member of the selected group.");

    list->setGroups({});
    world.runUntilIdle();
    // Speakers was still a member until the group was deleted, so this refusal can only come from
    // the missing group and not from the device.
    intent.device.value = DeviceAppEntity(*device("Speakers"));
    error = failure(intent);
    ASSERT_TRUE(error) << "a deleted group has no members";
    EXPECT_EQ(error->message, "The device is not a member of the selected group.");
}

TEST_F(GroupActions, CreationMatchesNamesExactly)
{
    // Creating "Den" again must return this group's UUID and add nothing to the list.
    auto den = listedGroup("Den", "Plain", {});
    std::string id;
    EXPECT_FALSE(created("Den", &id));
    EXPECT_EQ(id, den->uuid()) << "an existing name gives its group back";
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Den"}));

    EXPECT_FALSE(created("den"));
    EXPECT_FALSE(created(" "));
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Den", "den", " "})) << "letter case differs, and a blank is a name";

    const std::optional<platform::Error> error = created("");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Name cannot be empty.");
    // The refused empty name left the three groups as they were.
    EXPECT_EQ(groupNames().size(), 3u);
}

TEST_F(GroupActions, DeletionFindsTheNameOrSaysItIsNotFound)
{
    auto kept = listedGroup("Kept", "Headset", {"Speakers"});
    auto gone = listedGroup("Gone", "Plain", {"Studio"});
    DeleteDeviceGroup intent;
    // The name differs from "Gone" only in its first letter's case, so this shows that deletion
    // matches as exactly as creation does. The message repeats the name as it was typed.
    intent.name.value = "gone";
    std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Output group 'gone' not found.");
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Kept", "Gone"})) << "nothing changed";

    intent.name.value = "Gone";
    EXPECT_FALSE(failure(intent));
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Kept"}));
    // The test still holds the deleted group, which lets it see that the members were removed from
    // the group itself and not just the group from the list.
    EXPECT_TRUE(gone->devices().empty()) << "the deleted group's device was taken down";
    EXPECT_EQ(kept->devices().size(), 1u);
}

TEST_F(GroupActions, MembersAreReplacedAndADeletedGroupIsRefusedWithoutTouchingThePlaceholder)
{
    auto group = listedGroup("Living Room", "Plain", {"Speakers"});
    SetGroupDevices intent;
    intent.group.value = OutputGroupAppEntity(*group);
    // Studio is chosen first and again last. The first occurrence sets its place, so the members
    // become Studio, then Headset.
    intent.devices.value = chosen({"Studio", "Headset", "Studio"});
    EXPECT_FALSE(failure(intent));
    EXPECT_EQ(group->devices(), (TNOutputGroup::Members {device("Studio"), device("Headset")})) << "a device chosen twice is one member";

    // An empty choice is valid and clears the group; it is not taken as a missing value.
    intent.devices.value = std::vector<DeviceAppEntity> {};
    EXPECT_FALSE(failure(intent)) << "no members, and the update still awaited";
    EXPECT_TRUE(group->devices().empty());

    // The entity is made before the deletion, as a saved shortcut would hold it. The error below
    // can then name the group although it no longer exists.
    const OutputGroupAppEntity saved(*group);
    list->setGroups({});
    world.runUntilIdle();
    intent.group.value = saved;
    intent.devices.value = chosen({"Speakers"});
    const std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Output group 'Living Room' not found.");
    // A deleted group resolves to a shared placeholder. Had the action set the members there,
    // Speakers would have become a member of every deleted group, and the volume action below
    // would have accepted it.
    EXPECT_TRUE(TNOutputGroup::none()->devices().empty()) << "the placeholder stands for every deleted group";

    SetGroupDeviceVolume member;
    member.group.value = saved;
    member.device.value = DeviceAppEntity(*device("Speakers"));
    EXPECT_EQ(failure(member)->message, "The device is not a member of the selected group.")
        << "so later actions on deleted groups find no members in it";
}

namespace {

// The two presets cover both kinds: one in the list of quick configs and one in an effect's group.
// The loader is replaced by one that only records what it is given, so a test can count the loads.
class ConfigActionsTest : public shortcuts_test::ActionTest {
protected:
    ConfigActionsTest()
    {
        TNPresetGroup::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(devices.settings.path());
        evening->setName("Evening");
        TNPresetGroupList::quickConfigs()->replacePresets({evening});
        effectGroup->replacePresets({warm});
        // The loader is static and captures this fixture, so the destructor has to clear it first.
        // Otherwise it would point at a fixture that no longer exists.
        SetConfig::setQuickConfigLoader([this](const std::shared_ptr<TNQuickConfig>& config) { loaded.push_back(config); });
    }
    ~ConfigActionsTest() override
    {
        SetConfig::setQuickConfigLoader(nullptr);
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    // Gives the entity for a text, or nothing if the text does not resolve, by running the
    // resolver to its end on the test world.
    std::optional<PresetAppEntity> resolved(std::string text)
    {
        return settled(runTask([](std::string asked) { return StringToQuickConfigResolver().resolve(std::move(asked)); }, std::move(text)));
    }

    std::shared_ptr<TNQuickConfig> evening = TNQuickConfig::create();
    std::shared_ptr<TNPresetGroup> effectGroup = TNPresetGroupList::group("com.example.effect");
    std::shared_ptr<TNPreset> warm = TNPreset::make("Warm", {});
    std::vector<std::shared_ptr<TNQuickConfig>> loaded;
};

} // namespace

TEST_F(ConfigActionsTest, AVedidUvazodIsLoadedAndAnythingElseRefused)
{
    SetConfig intent;
    intent.config.value = resolved("Evening");
    ASSERT_TRUE(intent.config.value) << "a text naming a Vedid Uvazod exactly resolves";
    EXPECT_FALSE(failure(intent));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front(), evening);
    EXPECT_EQ(intent.summary(), "Set Evening");

    EXPECT_FALSE(resolved("evening")) << "any other text does not resolve";
    EXPECT_FALSE(resolved("Warm")) << "nor an effect preset's name";

    // The entity is set directly and so skips the resolver, which would have turned the name down.
    // The action must therefore check for itself that the preset is of the right kind.
    intent.config.value = PresetAppEntity(*warm);
    std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Invalid config");

    // The entity is saved before the list is emptied, so it is well formed but names nothing that
    // exists.
    const PresetAppEntity saved(*evening);
    TNPresetGroupList::quickConfigs()->replacePresets({});
    intent.config.value = saved;
    error = failure(intent);
    ASSERT_TRUE(error) << "a deleted Vedid Uvazod is no Vedid Uvazod";
    EXPECT_EQ(error->message, "Invalid config");
    // The count is still one from the first run, so neither refusal reached the loader.
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(ConfigActionsTest, ThePickerOffersTheVedidUvazodsInTheirOrder)
{
    auto morning = TNQuickConfig::create();
    morning->setName("Morning");
    // The new one is put before the older one, so the order checked below is that of the list and
    // not of creation.
    TNPresetGroupList::quickConfigs()->replacePresets({morning, evening});
    const std::vector<PresetAppEntity> offered
        = settled(runTask([](SetConfig::ConfigOptions options) { return options.results(); }, SetConfig::configOptions()));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].name, "Morning");
    EXPECT_EQ(offered[1].name, "Evening");
    // Entities from the picker carry a full current identifier, with both UUIDs and not marked
    // legacy, so the choice does not depend on the name alone.
    EXPECT_EQ(offered[1].id.version, 1);
    EXPECT_EQ(offered[1].id.presetUUID, evening->uuid());
    EXPECT_EQ(offered[1].id.groupUID, evening->groupUUID());
    EXPECT_FALSE(offered[1].id.isLegacy);
}
