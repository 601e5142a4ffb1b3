// OutputGroupAppEntityTests: a group's members with their volume inside the group, saved groups found again or replaced.
#include "OutputGroupAppEntity.h"

#include <gtest/gtest.h>

#include "OutputGroupAppEntityQuery.h"
#include "ShortcutsTestWorld.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"

using platform::concurrency::runTask;

namespace {

// Drives group entities and their query against the shared group list. That list outlives a test,
// so the constructor empties it before the test body and the destructor empties it again, then
// runs the world until idle so that work queued by the reset doesn't reach the next test. Tests
// add groups with listedGroup() and read them back through suggested() or entities(), which both
// run their task to its end on the virtual clock.
class OutputGroupEntity : public shortcuts_test::ShortcutsTest {
protected:
    OutputGroupEntity() { list->reset(); }
    ~OutputGroupEntity() override
    {
        list->reset();
        world.runUntilIdle();
    }
    // A group of the list played through `device` (standing for its virtual device).
    std::shared_ptr<TNOutputGroup> listedGroup(const char* name, const char* deviceUID)
    {
        auto group = TNOutputGroup::make(device(deviceUID));
        group->setName(name);
        // setGroups() takes the whole list, so the groups already there are read first and the new
        // one is appended; passing the new group alone would drop the others.
        std::vector<std::shared_ptr<TNOutputGroup>> groups = list->groups();
        groups.push_back(group);
        list->setGroups(groups);
        world.runUntilIdle();
        return group;
    }
    std::vector<OutputGroupAppEntity> suggested()
    {
        return finished(runTask([](OutputGroupAppEntityQuery query) { return query.suggestedEntities(); }, OutputGroupAppEntityQuery()));
    }
    std::vector<OutputGroupAppEntity> entities(std::vector<std::string> ids)
    {
        return finished(runTask([](OutputGroupAppEntityQuery query, std::vector<std::string> asked) { return query.entities(std::move(asked)); },
            OutputGroupAppEntityQuery(), std::move(ids)));
    }

    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
};

} // namespace

TEST_F(OutputGroupEntity, MembersCarryTheirVolumeAndMuteInsideTheGroupAndAlwaysAVolume)
{
    auto group = listedGroup("Living Room", "Dock-output-Bridge");
    const shortcuts_test::DevicePtr speakers = device("Speakers");
    const shortcuts_test::DevicePtr headset = device("Headset");
    group->setDevices({speakers, headset});
    group->volumeControllerWithDevice(speakers)->setVolume(0.25);
    group->volumeControllerWithDevice(headset)->setMuted(true);
    world.runUntilIdle();
    // The world starts Speakers at 0.5 and the group sets 0.25, so an entity that read the device
    // instead of the group's controller would show 0.5 and fail below.
    ASSERT_DOUBLE_EQ(speakers->volume(), 0.5) << "the device's own volume differs from its volume in the group";

    const OutputGroupAppEntity entity(*group);
    EXPECT_EQ(entity.id, group->uuid());
    EXPECT_EQ(entity.displayRepresentation().title, "Living Room");
    EXPECT_EQ(entity.name, "Dock") << "the group device's name";
    ASSERT_EQ(entity.devices.size(), 2u);
    for (const DeviceAppEntity& member : entity.devices) {
        SCOPED_TRACE(member.name);
        // Looking the controller up through the member's own model keeps the check free of the
        // members' order.
        const auto controller = group->volumeControllerWithDevice(member.model());
        EXPECT_DOUBLE_EQ(member.volume, controller->volume());
        EXPECT_EQ(member.muted, controller->muted());
        // The shared world gives Headset no volume of its own, yet its entity must still report
        // one.
        EXPECT_TRUE(member.hasVolume);
    }
    EXPECT_EQ(entity.properties()[1].value.count(), 2u);
    EXPECT_EQ(OutputGroupAppEntity::typeDisplayRepresentation().name, "Output Group");
}

TEST_F(OutputGroupEntity, ADeletedGroupIsLeftOutAndResolvesToTheEmptyGroup)
{
    EXPECT_TRUE(suggested().empty()) << "no groups, no suggestions";
    auto kept = listedGroup("Kept", "Dock-output-Bridge");
    auto deleted = listedGroup("Deleted", "Headset");
    // Saved while the group is still listed. The local pointer keeps the deleted group's object
    // alive afterwards, so model() giving none() shows that the list decides, not the object's
    // lifetime.
    const OutputGroupAppEntity saved(*deleted);
    list->setGroups({kept});
    world.runUntilIdle();

    // The deleted UUID is asked for first: it is skipped without failing the query or leaving a
    // gap.
    const std::vector<OutputGroupAppEntity> found = entities({deleted->uuid(), kept->uuid()});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().id, kept->uuid());
    EXPECT_EQ(saved.model(), TNOutputGroup::none());
    EXPECT_EQ(OutputGroupAppEntity(*kept).model(), kept);
    ASSERT_EQ(suggested().size(), 1u);
}
