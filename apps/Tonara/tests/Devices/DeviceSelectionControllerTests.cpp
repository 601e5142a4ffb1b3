// DeviceSelectionControllerTests: the selection cut to one device, the user's picks and their history, connection
// failures and cancellations, the fall-back when a chosen device goes, on the virtual clock.
#include "DeviceSelectionController.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "RLYDeviceConnectionState.h"
#include "SelectionTestWorld.h"
#include "platform/Concurrency/Task.h"

using namespace std::chrono_literals;
using namespace selection_test;
using platform::concurrency::runTask;

namespace {

using DeviceSelection = SelectionTest;

// Turns devices into readable text for comparison. A null device or one without a uid still yields
// an entry, so length, order and duplicates of the list are preserved.
std::vector<std::string> uidsOf(const std::vector<DevicePtr>& devices)
{
    std::vector<std::string> uids;
    for (const DevicePtr& device : devices)
        uids.push_back(device ? device->deviceUID().value_or("?") : "(none)");
    return uids;
}

// An application source's selection, with its own list of outputs.
std::shared_ptr<DeviceSelectionController> applicationSelection(bool history = true)
{
    // Each call creates a list of its own, so two selections within one test do not share one.
    return DeviceSelectionController::create(std::make_shared<DeviceList>(false), history);
}

// Starts a pick the way the user makes it, which is the path that feeds the history and can end in
// a connection error. The task is returned unfinished, so a test may run it to its end with finish
// or step in while it is still connecting.
platform::concurrency::Task<void> pick(const std::shared_ptr<DeviceSelectionController>& selection, DeviceSet devices)
{
    return runTask([](std::shared_ptr<DeviceSelectionController> s, DeviceSet d) { return s->userSetSelectedDevices(std::move(d)); },
        selection, std::move(devices));
}

} // namespace

TEST_F(DeviceSelection, TheSelectionIsAlwaysOneDeviceAndTheDefaultWhenNoneIsGiven)
{
    const auto selection = applicationSelection();
    // Were there no placeholder device, the comparison below could succeed with null on both
    // sides.
    ASSERT_TRUE(noRedirectDevice());
    EXPECT_EQ(selection->selectedDevice(), noRedirectDevice()) << "an application source follows the system output at first";

    struct Row {
        const char* what;
        DeviceSet given;
        DeviceSet allowed;
    };
    const DevicePtr speakers = device("Speakers"), headphones = device("Headphones"), interface = device("Interface");
    // With three devices given, any of them may remain, so the row lists all three as allowed;
    // which one is chosen is not fixed here.
    const Row rows[] = {
        {"three devices", {speakers, headphones, interface}, {speakers, headphones, interface}},
        {"one device", {headphones}, {headphones}},
        {"none", {}, {noRedirectDevice()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        selection->setSelectedDevices(row.given);
        // Must stop the test on failure, since the lines below dereference the first element of
        // the set.
        ASSERT_EQ(selection->selectedDevices().size(), 1u);
        EXPECT_TRUE(row.allowed.contains(*selection->selectedDevices().begin()));
        EXPECT_EQ(selection->selectedDevice(), *selection->selectedDevices().begin());
    }
}

// Traces four picks through a history of three: after Speakers, Headphones, Headphones the list is
// full, and Interface pushes Speakers out. Entries run from oldest to newest.
TEST_F(DeviceSelection, PicksFillTheHistoryWithTheLastThreeAndAPlaceholderPickEmptiesIt)
{
    const auto selection = applicationSelection();
    for (const char* uid : {"Speakers", "Headphones", "Headphones", "Interface"}) {
        auto task = pick(selection, {device(uid)});
        ASSERT_TRUE(finish(task));
        EXPECT_EQ(outcomeOf(task), "ok");
        EXPECT_EQ(selection->selectedDevice(), device(uid));
    }
    EXPECT_EQ(uidsOf(selection->deviceSelectionHistory()), (std::vector<std::string>{"Headphones", "Headphones", "Interface"}))
        << "the fourth pick drops the oldest, and the same device picked twice stands twice";

    auto placeholder = pick(selection, {noRedirectDevice()});
    ASSERT_TRUE(finish(placeholder));
    EXPECT_EQ(selection->selectedDevice(), noRedirectDevice());
    // Going back to the default is not stored as an entry of its own; it clears the earlier picks
    // as well.
    EXPECT_TRUE(selection->deviceSelectionHistory().empty());
}

TEST_F(DeviceSelection, AFailedConnectionKeepsTheConnectedPartOfTheOldSelectionOrTheDefault)
{
    struct Row {
        const char* what;
        const char* before;  // Null: the default.
        bool unplugBefore;
        const char* after;   // Null: the default.
    };
    const Row rows[] = {
        {"a connected device before", "Headphones", false, "Headphones"},
        {"a device that went before", "Interface", true, nullptr},
    };
    int headset = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto selection = applicationSelection();
        const DevicePtr before = device(row.before);
        // Set directly and not picked, so the history is empty before the failing pick and the
        // check at the end of the row is meaningful.
        selection->setSelectedDevices({before});
        // The device goes only after it was selected, so the selection holds one that is no longer
        // connected when the pick fails.
        if (row.unplugBefore)
            unplug(row.before);
        // The counter gives the two rows addresses ending in 01 and 02, so the second failure
        // involves a headset not tried before.
        const DevicePtr off = headsetPlaceholder(refusedLink(), "A0-B1-C2-D3-E4-0" + std::to_string(++headset));
        auto task = pick(selection, {off});
        ASSERT_TRUE(finish(task));
        EXPECT_EQ(outcomeOf(task), "Failed to connect to Bluetooth device “Buds”");
        // Headphones are still connected and come back; Interface has gone, nothing of the old
        // selection is left, and the default takes its place.
        EXPECT_EQ(selection->selectedDevice(), row.after ? device(row.after) : noRedirectDevice());
        EXPECT_TRUE(selection->deviceSelectionHistory().empty()) << "a failed pick is not remembered";
    }
}

TEST_F(DeviceSelection, WhenTheChosenDeviceGoesAHistorySelectionFallsBackAndOneWithoutHistoryStays)
{
    const auto withHistory = applicationSelection(true);
    const auto withoutHistory = applicationSelection(false);
    // Both selections receive the same picks, so their different behaviour below can only come
    // from the history flag.
    for (const auto& selection : {withHistory, withoutHistory}) {
        for (const char* uid : {"Headphones", "Interface"}) {
            auto task = pick(selection, {device(uid)});
            ASSERT_TRUE(finish(task));
        }
    }
    unplug("Interface");
    world.runUntilIdle();
    // The history is Headphones, Interface. Interface is out of reach, so the search passes over
    // it and takes the entry before it.
    EXPECT_EQ(withHistory->selectedDevice(), device("Headphones")) << "the most recent reachable pick";
    EXPECT_EQ(withoutHistory->selectedDevice(), device("Interface")) << "no history, no move";

    unplug("Headphones");
    world.runUntilIdle();
    // Both entries are now unreachable, which ends the search without a candidate.
    EXPECT_EQ(withHistory->selectedDevice(), noRedirectDevice()) << "nothing reachable left: the default";
}

TEST_F(DeviceSelection, AHistoryDeviceWithAutomaticConnectionDisabledIsNeverChosen)
{
    const auto selection = applicationSelection();
    for (const char* uid : {"Headphones", "Interface"}) {
        auto task = pick(selection, {device(uid)});
        ASSERT_TRUE(finish(task));
    }
    // Must be set before the unplugging, because the departure is what makes the selection look
    // through its history.
    setAutoConnectionDisabled(*device("Headphones"), true);
    unplug("Interface");
    world.runUntilIdle();
    EXPECT_EQ(selection->selectedDevice(), noRedirectDevice());
    // Asking directly gives the same answer, so the default is the outcome of the search itself:
    // Interface is gone and Headphones, though plugged in, is passed over.
    EXPECT_EQ(selection->historyDevice(nullptr, {}), noRedirectDevice());
    setAutoConnectionDisabled(*device("Headphones"), false);
}

TEST_F(DeviceSelection, ANetworkSelectionIsKeptThroughAStartUpLoadWhileUnreachable)
{
    // Without the history, so the unplugging below moves nothing.
    const auto selection = applicationSelection(false);
    const DevicePtr kitchen = device("com.velmora.Relaydock::Kitchen");
    selection->setSelectedDevices({kitchen});
    // Placed by hand so that a reachable alternative exists; keeping the receiver is then a choice
    // and not a lack of candidates.
    selection->setDeviceSelectionHistory({device("Headphones")});
    unplug("com.velmora.Relaydock::Kitchen");
    ASSERT_EQ(connectionState(*kitchen), RLYDeviceConnectionState::disconnected);

    // Both calls have the same device, the same history and the same disconnected state. The load
    // context alone decides: loading keeps the unreachable receiver, while undo or redo moves on
    // to Headphones.
    EXPECT_EQ(selection->historyDevice(kitchen, {LoadContext::load()}), kitchen) << "at start-up the receiver may still come";
    EXPECT_EQ(selection->historyDevice(kitchen, {LoadContext::undoRedo()}), device("Headphones"));
}

TEST_F(DeviceSelection, DeselectingADeviceThatIsConnectingCancelsItsConnection)
{
    const auto selection = applicationSelection();
    const DevicePtr off = headsetPlaceholder(quickLink(60000));
    auto task = pick(selection, {off});
    // Half a second gets the connection under way without completing it, as the registered task
    // checked next confirms.
    world.advance(500ms);
    ASSERT_EQ(connectionTasks().count(off), 1u);
    EXPECT_TRUE(selection->connecting());

    selection->setSelectedDevices({device("Speakers")});
    // Checked before the clock moves again: the connection is dropped within setSelectedDevices,
    // not by later work.
    EXPECT_EQ(connectionTasks().count(off), 0u);
    ASSERT_TRUE(finish(task, 2s));
    // Cancellation is an outcome distinct from a failed connection. The pick ends without
    // restoring or replacing the selection, so the speakers chosen meanwhile stay.
    EXPECT_EQ(outcomeOf(task), "(cancelled)");
    EXPECT_EQ(selection->selectedDevice(), device("Speakers")) << "a cancelled connection leaves the selection alone";
    EXPECT_FALSE(selection->connecting());
}

// Sets up a selection that would move to Headphones as soon as the history is consulted, then
// removes first a hidden and then a visible device. The selection therefore shows whether a list
// change led to a search.
TEST_F(DeviceSelection, AListChangeOfHiddenDevicesAloneStartsNothing)
{
    const DevicePtr hidden = device("Interface");
    setHiddenFromUI(*hidden, true);
    const auto list = std::make_shared<DeviceList>(false);
    const auto selection = DeviceSelectionController::create(list, true);
    // Lets work from creating the list and the controller finish, so none of it can disturb the
    // selection arranged below.
    world.runUntilIdle();
    // A selection the history would move, were anything to ask it.
    selection->setSelectedDevices({device("Speakers")});
    selection->setDeviceSelectionHistory({device("Headphones")});
    // Confirms the trap is set: a search made now would answer Headphones, so staying on Speakers
    // means that none took place.
    ASSERT_EQ(selection->historyDevice(nullptr, {}), device("Headphones"));

    ASSERT_EQ(std::ranges::count(list->devices(), hidden), 1) << "the list has the device hidden from menus";
    unplug("Interface");
    ASSERT_EQ(std::ranges::count(list->devices(), hidden), 0);
    EXPECT_EQ(selection->selectedDevice(), device("Speakers")) << "only a hidden device went";

    // The counterpart to the check above. Kitchen is not the selected device either, but it is
    // visible, so its departure triggers the search. The move shows without running the clock, so
    // the earlier check was not simply made too soon.
    unplug("com.velmora.Relaydock::Kitchen");
    EXPECT_EQ(selection->selectedDevice(), device("Headphones"));
    setHiddenFromUI(*hidden, false);
}
