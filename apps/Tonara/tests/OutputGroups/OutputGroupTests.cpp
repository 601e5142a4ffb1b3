// OutputGroupTests: a group's identity, name and icon, selection and styles by uuid, its members with their pending
// connections and reachability, the folding of update requests into one task, the observers' first values and
// what a queued delivery does once the group is gone.
#include "TNOutputGroup.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "OutputGroupTesting.h"
#include "RLYNetworkDevice.h"
#include "TNAudio.h"
#include "TNDeviceVolumeController.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/Observation/NotificationCenter.h"

using namespace std::chrono_literals;
using groups_test::CommitCounter;
using groups_test::DevicePtr;
using groups_test::kKitchen;
using platform::concurrency::Async;
using platform::concurrency::Task;

namespace {

// The tests change a group, its members or the shared engine, let queued work run with
// world.runUntilIdle(), then read the group's state. Two counters carry much of the checking:
// updateRequests() grows with each request, updateRequestGeneration() with each task started, so
// folded requests show as the first rising while the second stands still. Counts are compared with
// a baseline read after settledGroup(), because creating a group makes requests of its own. The
// engine, the table of pending connections and the installed links are reached through shared
// accessors, so a change left there can reach a later test.
class OutputGroup : public groups_test::OutputGroupTest { };

TEST_F(OutputGroup, ANewGroupIsNamedAfterItsDeviceWhoseUIDIsItsIdentity)
{
    auto group = settledGroup();
    ASSERT_TRUE(group->device());
    EXPECT_EQ(group->name(), "New Device");
    EXPECT_EQ(group->device()->name(), "New Device");
    // A missing UID becomes an empty string, which then fails the prefix check below with a
    // readable message.
    const std::string uid = group->device()->deviceUID().value_or("");
    EXPECT_TRUE(uid.starts_with("TNOutputGroup::")) << uid;
    // Something must follow the prefix; the bare prefix would be the same for two groups.
    EXPECT_GT(uid.size(), std::string("TNOutputGroup::").size());
    EXPECT_EQ(group->uuid(), uid);
    EXPECT_EQ(group->id(), uid);
    // The world does not run between this group's creation and the comparison, so its UUID has to
    // be there from the start and not come from the first update.
    EXPECT_NE(TNOutputGroup::make()->uuid(), uid) << "every group has a UUID of its own";
    const platform::observation::AnyValue configChanged = group->device()->valueForKey("deviceConfigChanged");
    // The first half guards the second: a value that holds no bool fails the check instead of
    // being dereferenced.
    EXPECT_TRUE(configChanged.get<bool>() && *configChanged.get<bool>()) << "it always reads true";
}

TEST_F(OutputGroup, AnEmptyNameBecomesTheDefaultAndEveryRenameAsksForAnUpdate)
{
    auto group = settledGroup();
    // Read after settling, so that the requests of the creation are not counted with those of the
    // renames.
    const uint64_t before = group->updateRequests();
    group->setName("Living Room");
    EXPECT_EQ(group->name(), "Living Room");
    EXPECT_EQ(group->qxTypeSelectLabel(), "Living Room");
    group->setName("");
    EXPECT_EQ(group->name(), "Output Group");
    // One request for "Living Room" and one for the empty name make two. A setter that stored the
    // empty name and then called itself with the default would reach before + 3.
    EXPECT_EQ(group->updateRequests(), before + 2) << "the default name asks once, not twice";
    world.runUntilIdle();
}

TEST_F(OutputGroup, TheIconRuleKeepsANameAndFillsAnEmptyOneWithTheDefault)
{
    // `before` is the icon name already on the device and `given` the argument of setIcon(). Both
    // are optional because a missing name and an empty one are separate inputs, though both lead
    // to the default.
    struct Row {
        const char* name;
        std::optional<std::string> before;
        std::optional<std::string> given;
        std::string expected;
    };
    const Row rows[] = {
        {"no icon name gets the default", std::nullopt, std::nullopt, "hifispeaker.and.homepod.fill"},
        {"an icon name is kept", "tv.fill", std::nullopt, "tv.fill"},
        {"an empty icon name gets the default", "", std::nullopt, "hifispeaker.and.homepod.fill"},
        {"a given name wins", "tv.fill", "homepod.fill", "homepod.fill"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a group of its own, so no icon name set by an earlier row can be mistaken
        // for this row's result.
        auto group = settledGroup();
        group->device()->setDeviceIconName(row.before);
        group->setIcon(row.given);
        // The placeholder keeps a missing name apart from an empty one in the comparison and in
        // the failure message.
        EXPECT_EQ(group->device()->deviceIconName().value_or("(none)"), row.expected);
        // The default symbol depends on the device and not on the icon name it holds: it stays the
        // same in the rows where "tv.fill" or "homepod.fill" is set.
        EXPECT_EQ(defaultSymbolName(*group->device()).value_or("(none)"), "hifispeaker.and.homepod.fill");
        world.runUntilIdle();
    }
}

TEST_F(OutputGroup, SelectionAndStylesCompareUUIDs)
{
    auto group = settledGroup();
    auto other = settledGroup();
    std::optional<std::string> selected;
    // The link plays the part of the list. Both functions work on the local `selected`, so
    // setSelected(true) ends up storing the group's uuid there and selected() compares against it.
    // The fixture's destructor installs an empty link again.
    TNOutputGroupListLink link;
    link.selectedUUID = [&] { return selected; };
    link.select = [&](const std::shared_ptr<TNOutputGroup>& chosen) { selected = chosen->uuid(); };
    TNOutputGroupListLink::install(link);

    EXPECT_FALSE(group->selected());
    EXPECT_TRUE(group->styles().empty());
    group->setSelected(true);
    EXPECT_TRUE(group->selected());
    EXPECT_EQ(group->styles(), std::vector<std::string>{"selected"});
    EXPECT_FALSE(other->selected());

    // `other` was not the selected group, so deselecting it must not clear a selection that
    // belongs to `group`.
    other->setSelected(false);
    EXPECT_TRUE(group->selected()) << "deselecting leaves the selection alone";

    // Only the uuid of `other` changes here; `selected` is not written. That both groups now count
    // as selected shows that objects are not compared.
    other->setUuid(group->uuid());
    EXPECT_TRUE(other->selected()) << "another object with the selected uuid counts as selected";
    EXPECT_EQ(other->styles(), std::vector<std::string>{"selected"});
}

// Stands in for a connection attempt in progress. The hour outlasts the checks made on it, so the
// tests can tell cancellation from a normal end; left to finish, it would yield no device.
Async<DevicePtr> pendingConnection()
{
    co_await platform::concurrency::sleep(1h);
    co_return nullptr;
}

TEST_F(OutputGroup, ARemovedMembersPendingConnectionIsCancelled)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    const DevicePtr pods = device("Pods");
    const DevicePtr kitchen = device(kKitchen);
    group->setDevices({speakers, pods});
    // A reference to the shared table, keyed by device. The test enters its tasks by hand, and
    // setDevices() looks them up there.
    TNConnectionTasks& pending = connectionTasks();
    const Task<DevicePtr> podsConnection = platform::concurrency::runTask(&pendingConnection);
    const Task<DevicePtr> kitchenConnection = platform::concurrency::runTask(&pendingConnection);
    pending.emplace(pods, podsConnection);
    pending.emplace(kitchen, kitchenConnection);

    // The new set contains both devices with a pending task, so neither may be touched.
    group->setDevices({speakers, pods, kitchen});
    EXPECT_FALSE(podsConnection.isCancelled()) << "adding members cancels nothing";
    EXPECT_FALSE(kitchenConnection.isCancelled());

    // Only the earbuds drop out. Their task is cancelled and their entry erased, so a later
    // connection can be entered under the same key; the kitchen stays a member and keeps both task
    // and entry.
    group->setDevices({speakers, kitchen});
    EXPECT_TRUE(podsConnection.isCancelled());
    EXPECT_EQ(pending.count(pods), 0u);
    EXPECT_FALSE(kitchenConnection.isCancelled());
    EXPECT_EQ(pending.count(kitchen), 1u);

    // Clearing the table only drops its handles. The kitchen's task still sleeps, so it is
    // cancelled first and then gets to end in runUntilIdle().
    kitchenConnection.cancel();
    pending.clear();
    world.runUntilIdle();
}

TEST_F(OutputGroup, TheUsersMembersAreSetBeforeTheUpdateAndItsOutcomeIsTold)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    const DevicePtr kitchen = device(kKitchen);
    int completions = 0;
    // Starts out holding an error, so that finding it empty later proves the completion ran and
    // reported success, which an initially empty optional could not show.
    std::optional<platform::Error> failure{platform::Error{"unset", 1, "unset"}};
    group->userSetDevices({speakers, kitchen}, [&](std::optional<platform::Error> error) {
        ++completions;
        failure = std::move(error);
    });
    world.runUntilIdle();
    // The completion has to come exactly once, neither skipped nor repeated by a further pass of
    // the update.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(failure) << (failure ? failure->message : "");
    EXPECT_EQ(group->devices(), (TNOutputGroup::Members{speakers, kitchen}));
}

TEST_F(OutputGroup, WritesByKeyFollowTheSettersRules)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    TNConnectionTasks& pending = connectionTasks();
    // The earbuds become a member before their task is entered, so that the write by key below is
    // the step that removes them.
    group->setDevices({speakers, device("Pods")});
    const Task<DevicePtr> podsConnection = platform::concurrency::runTask(&pendingConnection);
    pending.emplace(device("Pods"), podsConnection);

    using platform::observation::AnyValue;
    // An empty string written by key gets the same default name as one passed to setName().
    EXPECT_TRUE(group->setValueForKey(AnyValue(std::string()), "name"));
    EXPECT_EQ(group->name(), "Output Group");
    EXPECT_TRUE(group->setValueForKey(AnyValue(HDXDeviceSet{speakers}), "devices"));
    EXPECT_EQ(group->devices(), TNOutputGroup::Members{speakers});
    EXPECT_TRUE(podsConnection.isCancelled()) << "the removed member's connection ends as through the setter";
    // A number is no name: the write reports false and the next check finds the old name
    // untouched.
    EXPECT_FALSE(group->setValueForKey(AnyValue(1.5), "name"));
    EXPECT_EQ(group->name(), "Output Group");
    pending.clear();
    world.runUntilIdle();
}

TEST_F(OutputGroup, TheMemberSetKeepsItsOrderWithoutRepeats)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    const DevicePtr kitchen = device(kKitchen);
    // The second kitchen and the null are dropped, and the first occurrence decides the position:
    // kitchen, speakers, kitchen, null becomes kitchen, speakers.
    group->setDevices({kitchen, speakers, kitchen, nullptr});
    EXPECT_EQ(group->devices(), (TNOutputGroup::Members{kitchen, speakers}));
    world.runUntilIdle();
}

TEST_F(OutputGroup, RegainingReachabilityAsksForAnUpdateWithTheMembersChanged)
{
    auto group = settledGroup();
    const DevicePtr desk = device("Desk");
    group->setDevices({device("Speakers"), desk});
    world.runUntilIdle();
    // A running update would take the flags and clear them before the test could read them.
    // Holding the task comes first and clearing the flags second, so that nothing of the setup
    // remains in them.
    TNOutputGroupTesting::holdUpdateTask(*group);
    TNOutputGroupTesting::clearFlags(*group);
    const uint64_t generation = group->updateRequestGeneration();

    // What the application's device observers do when a device comes or goes: announce its reachability.
    const auto announceReachability = [&] {
        // The pair changes no value itself; it makes observers of the key read isReachable again,
        // so the device must already have been removed or added when this runs.
        desk->willChangeValueForKey("isReachable");
        desk->didChangeValueForKey("isReachable");
        world.advance(500ms);
    };
    // The world's description is read a second time to have the desk speaker's entry at hand for
    // plugging it back in.
    const auto description = platform::coreaudio::AudioWorldReader::read(groups_test::kGroupWorld);
    ASSERT_TRUE(description);
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Desk")));
    world.advance(500ms);
    ASSERT_FALSE(desk->isConnected());
    announceReachability();
    // Its connection state asks for a plain update; losing its reachability asks for nothing more.
    EXPECT_FALSE(group->devicesChanged());
    // The loss has asked for a plain update, so needsVADUpdate() may be set. Cleared here, both
    // flags checked below can only come from the device's return.
    TNOutputGroupTesting::clearFlags(*group);

    // Index 1 is the second entry of kGroupWorld, the desk speaker. Added with the same
    // description, it is expected to connect the existing `desk` object again.
    ASSERT_NE(devices.hal->addDevice(description.value().devices.at(1)), 0u);
    world.advance(500ms);
    ASSERT_TRUE(desk->isConnected());
    announceReachability();
    EXPECT_TRUE(group->needsVADUpdate());
    EXPECT_TRUE(group->devicesChanged()) << "the members are connected again before the next update";
    // The held task counts as running, so the request only sets flags and the generation stays at
    // the value read before the unplugging.
    EXPECT_EQ(group->updateRequestGeneration(), generation) << "the running task takes the request";

    TNOutputGroupTesting::releaseUpdateTask(*group);
    world.runUntilIdle();
}

TEST_F(OutputGroup, HidingAMemberAsksForAnUpdateWithTheMembersChanged)
{
    auto group = settledGroup();
    const DevicePtr desk = device("Desk");
    group->setDevices({device("Speakers"), desk});
    world.runUntilIdle();
    TNOutputGroupTesting::holdUpdateTask(*group);
    TNOutputGroupTesting::clearFlags(*group);

    setHiddenFromUI(*desk, true);
    world.runUntilIdle();
    EXPECT_TRUE(group->devicesChanged());

    // Released before the mark is taken back, so a request that this causes can start a real task,
    // which runUntilIdle() then lets finish.
    TNOutputGroupTesting::releaseUpdateTask(*group);
    setHiddenFromUI(*desk, false);
    world.runUntilIdle();
}

TEST_F(OutputGroup, TenRequestsDuringATaskStartNoSecondTask)
{
    auto group = settledGroup();
    ASSERT_FALSE(group->hasUpdateRequest());
    // A settled group has no task left, so the next request has to start one and raise this number
    // by exactly one.
    const uint64_t generation = group->updateRequestGeneration();

    group->vadNeedsUpdate(false);
    EXPECT_TRUE(group->hasUpdateRequest());
    EXPECT_EQ(group->updateRequestGeneration(), generation + 1);
    // Nine more requests follow without the world running, so the first task is still there to
    // take them. Only request 5 passes true; 6 to 9 pass false and must leave devicesChanged()
    // set.
    for (int request = 1; request < 10; ++request)
        group->vadNeedsUpdate(request == 5);
    EXPECT_EQ(group->updateRequestGeneration(), generation + 1);
    EXPECT_TRUE(group->devicesChanged()) << "a true request sets the flag, a false one never clears it";

    world.runUntilIdle();
    EXPECT_FALSE(group->hasUpdateRequest()) << "the task ends once it finds both flags clear";
    EXPECT_FALSE(group->needsVADUpdate());
    EXPECT_FALSE(group->devicesChanged());
    // Unchanged after the world has run, so the one task served all ten requests and no follow-up
    // was started.
    EXPECT_EQ(group->updateRequestGeneration(), generation + 1);
}

TEST_F(OutputGroup, InstallationAsksForOneUpdateAndCommitsOnce)
{
    // Declared before the group, so it is destroyed after it: the group is given the counter by
    // reference.
    CommitCounter counter;
    // Uses make() and not settledGroup(), because the observer has to be in place before the first
    // update runs and commits.
    auto group = TNOutputGroup::make();
    group->addCommitObserver(counter);
    world.runUntilIdle();
    EXPECT_EQ(group->updateRequestGeneration(), 1u) << "the first values fold into the creation's task";
    EXPECT_EQ(counter.commits, 1);
    // The name, the icon name and the engine's session, buffer and rate ask; the merged switches' five first
    // values, the system output and its effects latency do not.
    EXPECT_EQ(group->updateRequests(), 5u);
    EXPECT_FALSE(group->hasUpdateRequest());
}

TEST_F(OutputGroup, TheSwitchesAfterTheirFirstValuesAskForAnUpdate)
{
    auto group = settledGroup();
    const std::shared_ptr<TNAudio>& engine = TNAudio::shared();
    const bool taps = engine->tapsEnabled();
    const bool fanout = engine->directOutputGroupFanout();

    const uint64_t before = group->updateRequests();
    // Negating the current value makes this a change whatever the switch was set to before;
    // setting the same value would prove nothing.
    engine->setTapsEnabled(!taps);
    // The world runs between the two switches so that each one's request is delivered and counted
    // separately.
    world.runUntilIdle();
    EXPECT_EQ(group->updateRequests(), before + 1);
    engine->setDirectOutputGroupFanout(!fanout);
    world.runUntilIdle();
    EXPECT_EQ(group->updateRequests(), before + 2);

    // The engine is shared, so both switches go back to the values read at the start.
    engine->setTapsEnabled(taps);
    engine->setDirectOutputGroupFanout(fanout);
    world.runUntilIdle();
}

TEST_F(OutputGroup, TheSystemOutputsEffectsAskOnlyWhenTheirLatencyChanges)
{
    double latency = 0.01;
    TNOutputGroupGraphLink link;
    link.systemOutputEffectsLatency = [&] { return latency; };
    // Installed before the group is made, so that the first latency the group reads is 0.01.
    TNOutputGroupGraphLink::install(link);
    auto group = settledGroup();

    const uint64_t before = group->updateRequests();
    // The signal carries no value: the group reads the latency through the link and compares it
    // with the last one. 0.01 after 0.01 asks for nothing, while 0.02 below asks once.
    TNOutputGroup::systemOutputEffectsChanged().send(platform::combine::Void());
    world.runUntilIdle();
    EXPECT_EQ(group->updateRequests(), before) << "the same latency again";
    latency = 0.02;
    TNOutputGroup::systemOutputEffectsChanged().send(platform::combine::Void());
    world.runUntilIdle();
    EXPECT_EQ(group->updateRequests(), before + 1);

    // The link's function refers to the local `latency`, so it is taken out before that variable
    // ends.
    TNOutputGroupGraphLink::install({});
}

TEST_F(OutputGroup, ADeliveryQueuedWhenTheGroupGoesDoesNothing)
{
    auto group = settledGroup();
    const std::weak_ptr<TNOutputGroup> weak = group;
    const std::shared_ptr<TNAudio>& engine = TNAudio::shared();
    const bool taps = engine->tapsEnabled();
    // Changes announced now reach the group's handlers on the main queue, after the group is gone.
    engine->setTapsEnabled(!taps);
    // Picks whichever of the two rates is not in use, so the setter always has a change to
    // announce.
    engine->setSampleRate(engine->sampleRate() == 48000 ? 44100 : 48000);
    group.reset();
    // The queued deliveries must not own the group: a strong reference in one of them would keep
    // it alive here.
    EXPECT_TRUE(weak.expired());
    // The deliveries run now, with no group behind them. No value is checked afterwards; getting
    // through this call is the result.
    world.runUntilIdle();

    engine->setTapsEnabled(taps);
    world.runUntilIdle();
}

TEST_F(OutputGroup, TheRouteHelpersReadTheMembersDevices)
{
    const DevicePtr speakers = device("Speakers");
    const DevicePtr pods = device("Pods");
    const DevicePtr kitchen = device(kKitchen);
    const DevicePtr desk = device("Desk");

    // No group is needed, since the helpers called on TNOutputGroup are static and take the
    // members as an argument.
    const TNOutputGroup::Members members{speakers, pods, kitchen};
    // There is one offset per member, in the members' order: index 0 is the speakers and index 1
    // the earbuds.
    const std::vector<double> offsets = TNOutputGroup::alignmentOffsets(members);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_DOUBLE_EQ(offsets[1] - offsets[0], 0.1) << "the Bluetooth member is 0.1 s later";
    EXPECT_EQ(TNOutputGroup::highestLatencyDevice({}), nullptr);
    // The desk speaker reports a latency of 960 against 480 for the speakers, so it wins although
    // it comes second.
    EXPECT_EQ(TNOutputGroup::highestLatencyDevice({speakers, desk}), desk);
    EXPECT_EQ(TNOutputGroup::highestLatencyDevice({speakers, speakers}), speakers);

    TNOutputGroupRoute route;
    // One network receiver and one local device, so that each query has a member to find and a
    // member to pass over.
    route.members = {{kitchen, 1, 0}, {desk, 1, 0}};
    EXPECT_TRUE(route.hasReachableLocalMember());
    ASSERT_EQ(route.networkMembers().size(), 1u);
    EXPECT_EQ(route.networkMembers()[0].device, kitchen);
    // With the desk speaker unplugged, only the kitchen is left to reach, and a network member
    // does not count as a local one.
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Desk")));
    world.advance(500ms);
    EXPECT_FALSE(route.hasReachableLocalMember()) << "an unplugged local member cannot be reached";
}

TEST_F(OutputGroup, TheRouteOfTheMembersLeavesHiddenOnesOutAndCarriesTheirVolumes)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    const DevicePtr desk = device("Desk");
    const DevicePtr kitchen = device(kKitchen);
    group->setDevices({speakers, desk, kitchen});
    // Volume and mute are set through the group's own controllers for these devices, which is
    // where the route takes them from.
    group->volumeControllerWithDevice(desk)->setVolume(0.5);
    group->volumeControllerWithDevice(kitchen)->setMuted(true);
    // Both marks are set explicitly, so the result does not rest on what the devices were marked
    // before.
    setHiddenFromUI(*desk, false);
    setHiddenFromUI(*speakers, true);
    world.runUntilIdle();

    // Of speakers, desk and kitchen the hidden speakers fall out, and the rest move up in order:
    // the desk becomes index 0 and the kitchen index 1.
    const TNOutputRouteFilling filling = group->fillRoute(group->devices(), 0);
    ASSERT_EQ(filling.route.members.size(), 2u);
    EXPECT_EQ(filling.route.members[0].device, desk);
    EXPECT_DOUBLE_EQ(filling.route.members[0].volume, 0.5);
    EXPECT_EQ(filling.route.members[1].device, kitchen);
    EXPECT_EQ(filling.route.members[1].volume, 0) << "a member muted in the group plays at 0";

    setHiddenFromUI(*speakers, false);
    world.runUntilIdle();
}

} // namespace
