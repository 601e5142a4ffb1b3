// SystemDeviceSelectionsTests: the system roles' selections pushing their device to the device manager and taking the
// device it reports, the user's picks recorded per role, and the system-device switch through them.
#include "SystemDeviceSelections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HDXDevice+TNSystemDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "SelectionTestWorld.h"
#include "SystemDevicePicks.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Thread.h"

using namespace std::chrono_literals;
using namespace selection_test;
using platform::concurrency::Async;
using platform::concurrency::runTask;

namespace {

// Extends the shared selection fixture with live tracking of the system devices. The picks and the
// activation hook are shared by the process, so they are reset around the tests.
class SystemDeviceSelections : public SelectionTest {
protected:
    SystemDeviceSelections() { systemDevicePicks().clear(); }
    // Tracking is cancelled first, so that no report from the device manager arrives while the
    // rest is reset. The device world belongs to the base class and is still alive here.
    ~SystemDeviceSelections() override
    {
        tracking.cancel();
        systemDevicePicks().clear();
        setSystemDeviceActivation(nullptr);
    }

    // Creates a new binding for the list and drains the queues, so that the controller has settled
    // on the current system device before a test reads it.
    SystemSelectionBinding make(const std::shared_ptr<DeviceList>& list)
    {
        SystemSelectionBinding made = makeSystemSelectionController(list);
        world.runUntilIdle();
        return made;
    }
    DevicePtr currentOutput() const { return currentSystemOutput(*devices.manager); }

    // Starts before the constructor body and after the base class, whose device manager it needs.
    // Keeping the returned object keeps the tracking alive.
    platform::combine::AnyCancellable tracking = startSystemDeviceTracking(*devices.manager);
};

// Starts the user's way of selecting as a task, which the caller then finishes and checks for its
// outcome. The lambda captures nothing; the controller and the devices are handed over as
// arguments.
platform::concurrency::Task<void> pick(const std::shared_ptr<DeviceSelectionController>& selection, DeviceSet devices)
{
    return runTask([](std::shared_ptr<DeviceSelectionController> s, DeviceSet d) { return s->userSetSelectedDevices(std::move(d)); },
        selection, std::move(devices));
}

} // namespace

// The accessor returns the same controller on repeated calls, and looking it up by its list leads
// to that controller as well. The input role has a different one.
TEST_F(SystemDeviceSelections, OneControllerPerListForTheProcess)
{
    const auto& first = DeviceSelectionController::systemOutput();
    EXPECT_EQ(first, DeviceSelectionController::systemOutput());
    EXPECT_EQ(systemSelectionController(DeviceList::systemOutput()), first);
    EXPECT_NE(DeviceSelectionController::systemInput(), first);
    EXPECT_TRUE(first->isSystemSelection());
    // A controller over a list created on the spot does not count as a system selection, so the
    // property belongs to the lists of the system roles.
    EXPECT_FALSE(DeviceSelectionController::create(std::make_shared<DeviceList>(false), true)->isSystemSelection());
}

TEST_F(SystemDeviceSelections, SoundEffectsDefaultToTheSystemOutputPlaceholderWhileAlertsFollowIt)
{
    for (bool tracking : {true, false}) {
        SCOPED_TRACE(tracking ? "alerts follow the output" : "alerts on a device of their own");
        setAlertsTrackingSystem(*devices.manager, tracking);
        // Made after the tracking state is set and anew in each round, so that the default device
        // reflects that state.
        const SystemSelectionBinding effects = make(DeviceList::systemEffects());
        EXPECT_EQ(effects.controller->defaultDevice(), tracking ? trackSystemEffectsDevice() : device("Speakers"));
    }
}

TEST_F(SystemDeviceSelections, ANewSelectionIsPushedUnlessHiddenOrOfTwoDevices)
{
    const SystemSelectionBinding output = make(DeviceList::systemOutput());
    // Establishes the starting point: the system output is the speakers, so finding the headphones
    // below proves that the selection was pushed.
    ASSERT_EQ(currentOutput(), device("Speakers"));
    output.controller->setSelectedDevices({device("Headphones")});
    world.runUntilIdle();
    EXPECT_EQ(devices.hal->defaultDevice(platform::coreaudio::DefaultDevice::Output), devices.id("Headphones"));
    EXPECT_EQ(output.controller->selectedDevice(), device("Headphones"));

    const std::string secretUID = "Secret";
    ASSERT_TRUE(devices.manager->adoptHiddenDevice(&secretUID));
    world.runUntilIdle();
    const DevicePtr secret = device("Secret");
    // The device has to exist and really be hidden, or the missing push below would prove nothing.
    ASSERT_TRUE(secret && secret->isHidden());
    output.controller->setSelectedDevices({secret});
    world.runUntilIdle();
    // The selection accepts the hidden device while the system default stays on the headphones, so
    // the two may differ on purpose.
    EXPECT_EQ(output.controller->selectedDevice(), secret);
    EXPECT_EQ(devices.hal->defaultDevice(platform::coreaudio::DefaultDevice::Output), devices.id("Headphones")) << "a hidden device is not pushed";
}

// Covers the way back, from the system to the selection. The switch arrives from another thread,
// is applied on the main thread and is not recorded as a pick.
TEST_F(SystemDeviceSelections, ASwitchMadeElsewhereBecomesTheSelectionUnrecordedOnTheMainThread)
{
    const SystemSelectionBinding input = make(DeviceList::systemInput());
    const SystemSelectionBinding output = make(DeviceList::systemOutput());
    std::vector<bool> onMainThread;
    // The publisher sends its present value on subscribing, and dropFirst() leaves that one out,
    // so just real changes are noted. The returned object must be kept, or the subscription ends.
    auto watching = output.controller->selectedDevicePublisher().dropFirst().sink(
        [&](const DevicePtr&) { onMainThread.push_back(platform::dispatch::isMainThread()); });
    ASSERT_TRUE(devices.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, devices.id("Headphones")));
    // The manager announces from the thread its refresh runs on: here another one, while this
    // thread reads the selection as rows do.
    std::atomic<bool> refreshed{false};
    std::thread refresher([&] {
        refreshCurrentSystemDevices(*devices.manager);
        refreshed = true;
    });
    size_t reads = 0;
    // Reads the selection for as long as the other thread refreshes. The total is of no interest;
    // the reads are there to overlap with the announcement.
    while (!refreshed)
        reads += output.controller->selectedDevices().size();
    refresher.join();
    static_cast<void>(reads);
    // The announcement has been made, but the selection is updated by work queued for the main
    // thread, which runs here. The single true that follows means one change, delivered on that
    // thread.
    world.runUntilIdle();
    EXPECT_EQ(onMainThread, std::vector<bool>{true}) << "the selection changes on the main thread only";
    EXPECT_EQ(output.controller->selectedDevice(), device("Headphones"));
    EXPECT_TRUE(systemDevicePicks().empty()) << "not the user's pick";
    EXPECT_EQ(input.controller->selectedDevice(), device("Mic", true)) << "the input stays";
}

// The user's selections are recorded by role. For an ordinary controller the direction of the
// device decides the role, while the sound-effects controller uses its own.
TEST_F(SystemDeviceSelections, AUserPickIsRecordedUnderTheDevicesDirectionAndSoundEffectsUnderTheirOwn)
{
    const SystemSelectionBinding output = make(DeviceList::systemOutput());
    const SystemSelectionBinding effects = make(DeviceList::systemEffects());
    auto picked = pick(output.controller, {device("Headphones")});
    ASSERT_TRUE(finish(picked));
    EXPECT_EQ(outcomeOf(picked), "ok");
    ASSERT_TRUE(systemDevicePicks().contains(PriorityDeviceKey::output()));
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), device("Headphones"));

    systemDevicePicks().clear();
    // Passes an input device to the output controller on purpose: the record lands under the input
    // key.
    recordSystemDevicePick(*output.controller, {device("Mic", true)});
    EXPECT_TRUE(systemDevicePicks().contains(PriorityDeviceKey::input())) << "the key follows the device, not the controller";

    systemDevicePicks().clear();
    auto effect = pick(effects.controller, {device("Interface")});
    ASSERT_TRUE(finish(effect));
    // The size shows that the sound-effects pick was not also recorded as an output pick, although
    // the interface is an output device here.
    EXPECT_EQ(systemDevicePicks().size(), 1u);
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::soundEffects()), device("Interface"));
}

namespace {

// Fails after 100 ms and not at once, so that a test can look at the device while its activation
// is still running.
Async<void> activationThatFails(std::shared_ptr<HDXDevice>)
{
    co_await platform::concurrency::sleep(100ms);
    throw TNTextFailure("the receiver is away");
}

Async<void> activationThatSucceeds(std::shared_ptr<HDXDevice>)
{
    co_await platform::concurrency::sleep(100ms);
}

} // namespace

// The device is marked as activating from the call until the activation ends, whether it succeeds
// or fails. The completion runs on success alone; a failure shows one error instead.
TEST_F(SystemDeviceSelections, MakingASystemDeviceMarksItActivatingUntilTheSwitchEnds)
{
    struct Row {
        const char* what;
        TNSystemDeviceActivation activation;
        bool completes;
        size_t errors;
    };
    const Row rows[] = {
        {"succeeding", activationThatSucceeds, true, 0},
        {"failing", activationThatFails, false, 1},
    };
    int headset = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MWErrorWindow::shared()->removeAllTokens();
        setSystemDeviceActivation(row.activation);
        // A headset of its own each: the first one's audio device stays.
        const DevicePtr off = headsetPlaceholder(quickLink(), "A0-B1-C2-D3-E4-0" + std::to_string(++headset));
        bool completed = false;
        makeSystemDevice(off, true, true, false, [&] { completed = true; });
        // Checked before the clock moves, so the mark and the displayed device must be set within
        // the call itself.
        EXPECT_TRUE(activating(*off)) << "at once";
        EXPECT_EQ(DeviceSelectionController::systemOutput()->displayDevice(), off) << "shown while it switches";
        // Five seconds are well past the 100 ms of the activation, so both outcomes have been
        // handled by now.
        world.advance(5s);
        EXPECT_FALSE(activating(*off));
        EXPECT_EQ(completed, row.completes);
        EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), row.errors);
    }
}

// After a quiet switch, the notice about the resulting change is closed again 100 ms after it
// appears. Which notice is meant follows from the device's direction.
TEST_F(SystemDeviceSelections, AQuietSwitchDismissesItsNoticeATenthOfASecondLaterInTheRoleOfTheDevice)
{
    setSystemDeviceActivation(activationThatSucceeds);
    const auto& center = TNUserNotificationCenter::shared();
    // Suspensions earlier picks left are used up by a notice each.
    for (TNNotificationID id : {TNNotificationID::inputDeviceChanged, TNNotificationID::outputDeviceChanged})
        center->post(TNUserNotification::create(id, "Earlier", "", "", 5.0));
    struct Row {
        const char* what;
        DevicePtr device;
        bool soundEffects;
        TNNotificationID notice;
    };
    // The input row asks for sound effects as well, yet the input notice is the one affected. The
    // sound-effects row affects the output notice.
    const Row rows[] = {
        {"an input, sound effects asked", device("Mic", true), true, TNNotificationID::inputDeviceChanged},
        {"sound effects", device("Interface"), true, TNNotificationID::outputDeviceChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        center->dismissAll();
        world.runUntilIdle();
        bool completed = false;
        makeSystemDevice(row.device, false, false, row.soundEffects, [&] { completed = true; });
        ASSERT_TRUE(world.advanceUntil([&] { return completed; }, 1s));
        // Posts by hand the notice that the switch would cause. It is visible at first and must be
        // gone after the 100 ms below.
        center->post(TNUserNotification::create(row.notice, "Changed", "", "", 5.0));
        world.runUntilIdle();
        ASSERT_EQ(center->notificationContainers.get().size(), 1u);
        EXPECT_FALSE(center->notificationContainers.get().front()->dismissed());
        world.advance(100ms);
        // A closed notice may already have left the list or still be in it marked as dismissed, so
        // either state is accepted.
        EXPECT_TRUE(center->notificationContainers.get().empty() || center->notificationContainers.get().front()->dismissed());
    }
    EXPECT_EQ(DeviceSelectionController::systemInput()->selectedDevice(), device("Mic", true)) << "an input goes to the input role";
}
