// MemberVolumeTests: one volume controller per member for callers racing each other, a change asking for one update
// and one commit, a returning member getting its old controller, and the controllers in the order of their UIDs.
#include "TNOutputGroup.h"

#include <gtest/gtest.h>

#include <thread>

#include "OutputGroupTesting.h"
#include "TNDeviceVolumeController.h"

using groups_test::CommitCounter;
using groups_test::DevicePtr;
using groups_test::kKitchen;

namespace {

class MemberVolume : public groups_test::OutputGroupTest { };

TEST_F(MemberVolume, TwoCallersAtOnceGetOneController)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    // One round may well run the two threads one after the other, so the race is tried twenty
    // times, alternating between two devices.
    for (int round = 0; round < 20; ++round) {
        const DevicePtr member = round % 2 ? speakers : device(kKitchen);
        // The race is over the first creation, so every round needs a group that has no controller
        // for the member yet.
        auto fresh = settledGroup();
        std::shared_ptr<TNDeviceVolumeController> first, second;
        std::thread a([&] { first = fresh->volumeControllerWithDevice(member); });
        std::thread b([&] { second = fresh->volumeControllerWithDevice(member); });
        // Both threads must have ended before first and second are read, since nothing else orders
        // their writes with this thread.
        a.join();
        b.join();
        ASSERT_TRUE(first);
        EXPECT_EQ(first, second);
        EXPECT_EQ(fresh->volumeControllerWithDevice(member), first);
        EXPECT_EQ(fresh->sortedVolumeControllers().size(), 1u);
        world.runUntilIdle();
    }
}

TEST_F(MemberVolume, AChangeAsksForOneUpdateAndOneCommit)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    group->setDevices({speakers});
    CommitCounter counter;
    group->addCommitObserver(counter);

    const auto controller = group->volumeControllerWithDevice(speakers);
    // Making the controller causes a commit of its own. It has to be over before the rows start,
    // or it would be counted as part of the first change.
    world.runUntilIdle();
    EXPECT_EQ(counter.commits, 1) << "a new controller's first value";
    uint64_t requests = group->updateRequests();

    struct Row {
        const char* name;
        std::function<void()> change;
    };
    // The order matters: the unmute is a change only because the row before it left the controller
    // muted.
    const Row rows[] = {
        {"the volume", [&] { controller->setVolume(0.5); }},
        {"the mute", [&] { controller->setMuted(true); }},
        {"the unmute", [&] { controller->setMuted(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int commits = counter.commits;
        row.change();
        world.runUntilIdle();
        EXPECT_EQ(counter.commits, commits + 1);
        // Both counters are compared with their values just before this change, so a surplus in
        // one row does not carry over into the next.
        EXPECT_EQ(group->updateRequests(), requests + 1);
        requests = group->updateRequests();
        EXPECT_FALSE(group->hasUpdateRequest());
    }
}

TEST_F(MemberVolume, AReturningMemberGetsItsOldController)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    const DevicePtr kitchen = device(kKitchen);
    group->setDevices({speakers, kitchen});
    const auto controller = group->volumeControllerWithDevice(kitchen);
    controller->setVolume(0.25);
    controller->setMuted(true);
    world.runUntilIdle();

    // The kitchen leaves and the world runs until idle, so the removal has been fully handled
    // before the same device is added again.
    group->setDevices({speakers});
    world.runUntilIdle();
    group->setDevices({speakers, kitchen});
    const auto back = group->volumeControllerWithDevice(kitchen);
    EXPECT_EQ(back, controller);
    EXPECT_DOUBLE_EQ(back->volume(), 0.25);
    EXPECT_TRUE(back->muted());
    // Muting brings the effective volume to 0 but leaves the stored 0.25 alone, so an unmute can
    // return to it.
    EXPECT_EQ(back->effectiveVolume(), 0);
    world.runUntilIdle();
}

TEST_F(MemberVolume, ControllersComeInTheOrderOfTheirDevicesUIDs)
{
    auto group = settledGroup();
    // The controllers are made in an order that differs from the expected one, so a list in order
    // of creation would fail.
    for (const char* uid : {"Speakers", kKitchen, "Desk", "Pods"})
        (void)group->volumeControllerWithDevice(device(uid));
    std::vector<std::string> uids;
    for (const auto& controller : group->sortedVolumeControllers())
        uids.push_back(controller->device()->deviceUID().value_or(""));
    EXPECT_EQ(uids, (std::vector<std::string>{"Desk", "Pods", "Speakers", kKitchen}));
    world.runUntilIdle();
}

} // namespace
