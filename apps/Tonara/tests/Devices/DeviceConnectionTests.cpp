// DeviceConnectionTests: a chosen device connected on demand over the scripted Bluetooth links, on the virtual clock:
// what needs no connection, one attempt per device joined or replaced, the link closed and re-opened once, the
// failure texts, cancellation, and the date a device was last connected.
#include "HDXDevice+TNDeviceConnection.h"

#include <gtest/gtest.h>

#include "DeviceList.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "RLYRouteProcessConnectionManager.h"
#include "RLYVirtualDeviceActivation.h"
#include "TNBluetooth.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using platform::concurrency::runTask;
using platform::iobluetooth::IOBluetoothDevice;
using platform::iobluetooth::IOBluetoothHostController;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Link = IOBluetoothDevice::Record::Link;

namespace {

// The headset is not part of this world. Its audio devices appear only when a scripted link brings
// them or a test adds one by hand, so a look-up of kOutputUID finds nothing at the start.
const char* kConnectionWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "manufacturer": "Maker", "modelUID": "Interface:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

// An audio device's UID is the Bluetooth address followed by ":output" or ":input". The scripted
// links build their UIDs this way, so this constant and the next must change together.
constexpr const char* kAddress = "AA-BB-CC-DD-EE-FF";
constexpr const char* kOutputUID = "AA-BB-CC-DD-EE-FF:output";
// Stands in the first field of a Link. The "refused" row expects it to end the attempt with the
// failure text, not with the time-out.
constexpr int32_t kRefused = -536870212;

// What a finished task gave: its device's UID, or its failure's text.
template<typename T>
std::string outcomeOf(const Task<T>& task)
{
    // The result is asked for only once the task has ended. A task that still runs yields a text
    // of its own, so a failed comparison says what happened.
    if (!task.isFinished())
        return "(running)";
    try {
        const DevicePtr device = task.result();
        return device ? device->deviceUID().value_or("(no UID)") : "(none)";
    } catch (const CancellationError&) {
        // Handlers are tried in order, so this one has to stay ahead of the general one: a
        // cancellation then gives its fixed text whatever its class derives from.
        return "(cancelled)";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// A route that is established at once: the coroutine ends without waiting for anything.
Async<void> routeUp()
{
    co_return;
}

// An hour of virtual time is far more than finish() waits by default (15 s) or the fixture's end
// runs (30 s). In these tests it therefore ends by cancellation, and a test that starts it has to
// cancel it.
Async<DevicePtr> neverEnding()
{
    co_await platform::concurrency::sleep(1h);
    co_return nullptr;
}

// Each test scripts a headset with placeholder(), starts an attempt with connect() or runTask, and
// moves the virtual clock with finish() or world.advance(). It then reads the attempt's outcome
// and what requests() recorded for the address. Permission, controller, paired devices and the
// task table are process-wide, so the destructor puts them back for the next test.
class DeviceConnection : public ::testing::Test {
protected:
    DeviceConnection()
    {
        RLYRegisterConnectionStateKeys();
        RLYRegisterDeviceKeys();
        // The source reads the member each time it is asked, so a test changes the answer by
        // assigning `permitted`. It holds `this` and must be taken out before the fixture goes.
        TNBluetooth::setPermissionSource([this] { return permitted; });
    }
    ~DeviceConnection() override
    {
        // Time for attempts and late audio devices to finish. Only after that does an entry left
        // in the table mean that a task did not clean up after itself.
        world.advance(30s);
        EXPECT_TRUE(connectionTasks().empty()) << "every entry goes with its task";
        // Emptied even when the check above failed, so that a leftover entry does not reach the
        // next test through the shared table.
        connectionTasks().clear();
        // The installed source points into this fixture; left in place, it would be called on a
        // destroyed object.
        TNBluetooth::setPermissionSource(nullptr);
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
        IOBluetoothDevice::useWorld();
        world.runUntilIdle();
    }

    // The headset paired, its link as `link` says, and the placeholder of its output (or input).
    DevicePtr placeholder(Link link, bool linkUp, bool input = false, const std::string& address = kAddress)
    {
        IOBluetoothDevice::Record record;
        record.address = address;
        record.name = "Buds";
        // Only the state at the start. What happens when the link is opened is scripted apart from
        // it in `link`, so a link can be up and still have brought no audio device.
        record.connected = linkUp;
        record.a2dpSink = true;
        record.link = link;
        // The whole list is replaced, so the headset is the only paired device and an earlier
        // call's headset is no longer paired.
        IOBluetoothDevice::setPairedDevices({record});
        paired = IOBluetoothDevice::deviceWithAddressString(address);
        DevicePtr made = disconnectedPlaceholder(*paired, input);
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(made);
        return made;
    }
    // Passes neither a wish to show the route nor a route manager, which is enough for speakers
    // and headsets. The network receiver's test calls connectIfNeeded itself to supply both.
    Task<DevicePtr> connect(DevicePtr device, bool userDriven = true) { return runTask(connectIfNeeded, device, userDriven, false, nullptr); }
    // Runs the clock until the task ended, no longer than `limit`.
    bool finish(const Task<DevicePtr>& task, platform::dispatch::Duration limit = 15s)
    {
        // Returns false when the limit passes first. Callers assert on it before they read the
        // result.
        return world.advanceUntil([&] { return task.isFinished(); }, limit);
    }
    IOBluetoothDevice::LinkRequests requests(const std::string& address = kAddress) const
    {
        return IOBluetoothDevice::linkRequests(address);
    }
    DevicePtr device(const char* uid) const { return devices.device(uid, false); }

    // The library's own device identity, whatever an earlier test of the process installed.
    const bool libraryMembers = (restoreDeviceSwizzlesForTesting(), true);
    // Members are built in the order of their declaration: the library's device identity is
    // restored above before this world creates its devices. Moving this line up would build them
    // under whatever was installed before.
    devices_test::DeviceTestWorld devices{kConnectionWorld};
    // Refers into `devices` and so has to be declared after it.
    platform::testing::World& world = devices.world;
    std::shared_ptr<IOBluetoothDevice> paired;
    bool permitted = true;
};

// A link that completes at once and brings the headset's output `audioDelay` milliseconds later.
Link quickLink(uint32_t audioDelay = 200)
{
    // As the table of attempts uses the fields: the status of the open request, the milliseconds
    // until the link completes, the status it completes with, whether audio follows, whether that
    // is the input, and the milliseconds from completion to the audio device.
    return Link {0, 0, 0, true, false, audioDelay};
}

} // namespace

TEST_F(DeviceConnection, ADeviceThatNeedsNoConnectionComesBackAsItIs)
{
    const DevicePtr speakers = device("Speakers");
    const DevicePtr interface = device("Interface");
    ASSERT_TRUE(speakers && interface);
    // The pointer taken above keeps the object alive after its device has left the system, which
    // gives a device that is known but not connected.
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Interface")));
    world.runUntilIdle();
    ASSERT_FALSE(interface->isConnected());

    struct Row {
        const char* what;
        DevicePtr device;
    };
    // Both cases must give back the very object passed in, one because it is connected already,
    // the other because a wired device has no link that could be opened.
    for (const Row& row : {Row {"connected", speakers}, Row {"wired and unplugged", interface}}) {
        SCOPED_TRACE(row.what);
        auto task = connect(row.device);
        world.runUntilIdle();
        EXPECT_TRUE(connectionTasks().empty()) << "no task for it";
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(task.result(), row.device);
    }
}

TEST_F(DeviceConnection, APlaceholderComesBackItselfWhenThereIsNothingToConnect)
{
    struct Row {
        const char* what;
        bool permitted;
        IOBluetoothHostController::PowerState power;
        bool pairedNow;
    };
    const Row rows[] = {
        {"Bluetooth not permitted", false, IOBluetoothHostController::PowerState::on, true},
        {"Bluetooth switched off", true, IOBluetoothHostController::PowerState::off, true},
        {"no longer paired", true, IOBluetoothHostController::PowerState::on, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Made before the row's conditions are applied: placeholder() pairs the headset again, so
        // calling it after the list was emptied would undo the "no longer paired" case.
        const DevicePtr off = placeholder(quickLink(), true);
        permitted = row.permitted;
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {row.power});
        if (!row.pairedNow)
            IOBluetoothDevice::setPairedDevices({});
        auto task = connect(off);
        ASSERT_TRUE(finish(task));
        EXPECT_EQ(task.result(), off);
        // A page time-out is recorded for each open request, so an empty list proves that the link
        // was not touched.
        EXPECT_TRUE(requests().openPageTimeouts.empty()) << "no link opened";
        EXPECT_FALSE(connecting(*off));
        // Reset within the loop, so that each row differs from the working state in one condition
        // only.
        permitted = true;
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
    }
}

TEST_F(DeviceConnection, APlaceholderWhoseOutputIsThereAlreadyIsThatDeviceWithoutALink)
{
    const DevicePtr off = placeholder(quickLink(), true);
    // The same UID the link would have brought. The attempt has to find this device by its UID
    // before it thinks of opening anything.
    ASSERT_TRUE(devices.hal->addDriverDevice(R"({"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Buds", "transport": "blue",
        "output": {"streams": [{"channels": 2}]}})"));
    world.runUntilIdle();
    auto task = connect(off);
    ASSERT_TRUE(finish(task));
    EXPECT_EQ(outcomeOf(task), kOutputUID);
    EXPECT_TRUE(requests().openPageTimeouts.empty());
}

TEST_F(DeviceConnection, ConnectsAPlaceholderOnceAndASecondCallJoinsTheRunningAttempt)
{
    const DevicePtr off = placeholder(quickLink(), true);
    const auto started = world.now();
    auto first = connect(off);
    // Long enough for the attempt to start, and well short of the 200 ms after which the audio
    // device arrives, so the state in between can be seen.
    world.advance(10ms);
    EXPECT_TRUE(connecting(*off));
    EXPECT_EQ(connectionState(*off), RLYDeviceConnectionState::connecting);
    ASSERT_EQ(connectionTasks().count(off), 1u);
    // Not driven by the user, unlike the first call: joining depends on the device, not on who
    // asks.
    auto second = connect(off, false);
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));

    EXPECT_EQ(outcomeOf(first), kOutputUID);
    EXPECT_EQ(first.result(), second.result()) << "the same device for both";
    EXPECT_TRUE(first.result()->isConnected());
    // A second attempt of its own would have added a second entry here.
    EXPECT_EQ(requests().openPageTimeouts, std::vector<uint16_t> {10}) << "one link opened, with the whole ten seconds";
    EXPECT_EQ(requests().closes, 0) << "a link that brought its audio device stays";
    EXPECT_FALSE(connecting(*off));
    EXPECT_LT(world.now() - started, 1s) << "found by polling, well before the re-open mark";
}

TEST_F(DeviceConnection, AStaleTaskIsCancelledAndReplaced)
{
    const DevicePtr off = placeholder(quickLink(), true);
    const Task<DevicePtr> stale = runTask(neverEnding);
    // An entry alone does not count as a running attempt. The device is not marked as connecting,
    // so the call must not join this task, which would keep it waiting for an hour.
    connectionTasks().insert_or_assign(off, stale);
    auto task = connect(off);
    ASSERT_TRUE(finish(task));
    EXPECT_TRUE(stale.isCancelled()) << "the device was not connecting, so nothing ran for it";
    EXPECT_EQ(outcomeOf(task), kOutputUID);
    // Cancelling is a request. The sleeping task has to run once more to end with its
    // CancellationError, so pending work is drained before the outcome is read.
    world.runUntilIdle();
    EXPECT_EQ(outcomeOf(stale), "(cancelled)");
}

TEST_F(DeviceConnection, ATaskThatWasReplacedLeavesTheEntryOfItsSuccessor)
{
    // Audio after 5 s keeps the attempt running at the 100 ms mark, where its entry is exchanged.
    const DevicePtr off = placeholder(quickLink(5000), true);
    auto task = connect(off);
    world.advance(100ms);
    ASSERT_EQ(connectionTasks().count(off), 1u);
    const Task<DevicePtr> replaced = connectionTasks().at(off);
    const Task<DevicePtr> successor = runTask(neverEnding);
    // The entry is exchanged before the old task is cancelled. When that task then ends, its
    // clean-up meets an entry that is not its own and must leave it; erasing by device alone would
    // lose the successor.
    connectionTasks().insert_or_assign(off, successor);
    replaced.cancel();
    ASSERT_TRUE(finish(task));
    EXPECT_EQ(outcomeOf(task), "(cancelled)");
    ASSERT_EQ(connectionTasks().count(off), 1u);
    EXPECT_TRUE(connectionTasks().at(off) == successor) << "the successor can still be found and cancelled";
    // This entry was put in by hand and its task does not remove it, so both are cleared here; the
    // destructor expects an empty table.
    successor.cancel();
    connectionTasks().erase(off);
}

TEST_F(DeviceConnection, CancellingTheCallerClosesTheLinkAndEndsTheAttempt)
{
    // With audio a minute away the attempt can only be waiting. The cancellation at 500 ms also
    // comes before the re-open mark at 1 s, so the one close counted below belongs to the
    // cancellation.
    const DevicePtr off = placeholder(quickLink(60000), true);
    auto task = connect(off);
    world.advance(500ms);
    ASSERT_TRUE(connecting(*off));
    task.cancel();
    // One second, far less than the attempt's ten, shows that the cancellation itself ends the
    // wait and not the time-out.
    ASSERT_TRUE(finish(task, 1s));
    EXPECT_EQ(outcomeOf(task), "(cancelled)");
    EXPECT_EQ(requests().closes, 1);
    EXPECT_FALSE(paired->isConnected());
    EXPECT_FALSE(connecting(*off));
}

TEST_F(DeviceConnection, AnAttemptOpensTheLinkReopensOneThatWasUpOnceAndTellsWhyItFailed)
{
    struct Row {
        const char* what;
        bool linkUp;
        Link link;
        double timeout;
        // The page time-out of each open request, in whole seconds of the time left, rounded down.
        // With a limit of 1.5 s the first open gets 1, and the re-open with half a second left
        // gets 0. With 10 s the re-open gets 8, as slightly less than 9 s remain by then.
        std::vector<uint16_t> opens;
        int closes;
        // The word "output" stands for the UID of the row's own headset, which is known only
        // inside the loop; other texts are compared as they are.
        std::string outcome;
    };
    // The name inside the quotation marks is the one placeholder() gives the record, so the two
    // have to agree.
    const std::string timedOut = "Timed out waiting for Bluetooth device “Buds” to connect";
    const std::string failed = "Failed to connect to Bluetooth device “Buds”";
    // Only a link that was up at the start is closed and re-opened. In the second row the re-open
    // at 1 s starts the 3 s to the audio again, so the device comes at about 4 s, within the ten.
    // In the fourth, audio is due at 20.3 s, after the time-out, and still nothing is re-opened.
    const Row rows[] = {
        {"down at the start, up after 0.3 s, audio 0.5 s later", false, Link {0, 300, 0, true, false, 500}, 10, {10}, 0, "output"},
        {"up without audio: one close, one re-open at 1 s, then its audio", true, Link {0, 0, 0, true, false, 3000}, 10, {10, 8}, 1,
            "output"},
        {"up and never audio: re-opened once only, then the time-out", true, Link {0, 0, 0, false, false, 0}, 10, {10, 8}, 1, timedOut},
        {"down at the start and too slow: never re-opened", false, Link {0, 300, 0, true, false, 20000}, 10, {10}, 0, timedOut},
        {"a failure status early", false, Link {0, 100, 4, true, false, 0}, 10, {10}, 0, failed},
        {"refused", false, Link {kRefused, 0, 0, true, false, 0}, 10, {10}, 0, failed},
        {"half a second left at the re-open: a page time-out of 0", true, Link {0, 0, 0, false, false, 0}, 1.5, {1, 0}, 1, timedOut},
    };
    // Becomes the last digit of the address. The fixed part ends in a zero, so the address keeps
    // its form for up to nine rows.
    int headset = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A headset of its own each, since the device manager keeps an audio device that went.
        const std::string address = "A0-B1-C2-D3-E4-0" + std::to_string(++headset);
        const DevicePtr off = placeholder(row.link, row.linkUp, false, address);
        const auto started = world.now();
        // Called directly, without connectIfNeeded, because only here can a row choose its own
        // time-out.
        auto attempt = runTask(connectBluetoothAudio, paired, off, row.timeout);
        ASSERT_TRUE(finish(attempt, 20s));
        EXPECT_EQ(outcomeOf(attempt), row.outcome == "output" ? address + ":output" : row.outcome);
        EXPECT_EQ(requests(address).openPageTimeouts, row.opens);
        EXPECT_EQ(requests(address).closes, row.closes) << "failures and time-outs leave the link as it is";
        if (row.outcome == timedOut) {
            // The time-out must not come early, and by the next line no more than 200 ms late,
            // which leaves room for the interval between two looks for the device.
            EXPECT_GE(world.now() - started, std::chrono::duration<double>(row.timeout));
            EXPECT_LT(world.now() - started, std::chrono::duration<double>(row.timeout) + 200ms);
        }
        if (row.outcome == failed) {
            EXPECT_LT(world.now() - started, 1s) << "the failure ends the wait";
        }
        // The next row starts without the audio device this one brought or has still to come.
        paired->closeConnection();
        // Longer than the slowest audio delay in the table, 20 s, so a device still on its way
        // cannot turn up during the next row.
        world.advance(30s);
    }
}

TEST_F(DeviceConnection, WithTheApplicationsMembersALinkThatFailsEarlyIsStillAFailure)
{
    // The application's look-up answers the placeholder itself while the link is down, which is no connection.
    vlDoSwizzle();
    // The link is down and completes with a failure status after 100 ms. An attempt that took the
    // placeholder found by the look-up for its audio device would report success here.
    const DevicePtr off = placeholder(Link {0, 100, 4, true, false, 0}, false);
    auto attempt = runTask(connectBluetoothAudio, paired, off, 10.0);
    ASSERT_TRUE(finish(attempt, 20s));
    EXPECT_EQ(outcomeOf(attempt), "Failed to connect to Bluetooth device “Buds”");
    paired->closeConnection();
    world.advance(30s);
    // The members are exchanged for the whole process. If an assertion above returns early this
    // line is skipped, and the next fixture restores them while building its members.
    restoreDeviceSwizzlesForTesting();
}

TEST_F(DeviceConnection, AnInputPlaceholderGetsTheInputOfItsDevice)
{
    // The link's fifth field and the placeholder's direction both say input. The direction has to
    // survive the attempt, which otherwise looks for the ":output" UID.
    const DevicePtr off = placeholder(Link {0, 0, 0, true, true, 200}, true, true);
    auto task = connect(off);
    ASSERT_TRUE(finish(task));
    EXPECT_EQ(outcomeOf(task), "AA-BB-CC-DD-EE-FF:input");
    EXPECT_TRUE(task.result()->isInput());
}

TEST_F(DeviceConnection, ANetworkReceiverGoesThroughItsRouteShownWhenAskedAndWaitingForAudioWhenNotAskedByTheUser)
{
    const DevicePtr kitchen = device("com.velmora.Relaydock::Kitchen");
    ASSERT_TRUE(kitchen && isRLYDevice(*kitchen));
    // Listed, but its route waits for audio: not connected yet.
    setAwaitingActivity(*kitchen, true);
    ASSERT_EQ(connectionState(*kitchen), RLYDeviceConnectionState::awaitingActivity);
    RLYRouteProcessConnectionManager routes(RLYActivationEnvironment {});
    struct Asked {
        bool userDriven, visible, waitForActivity, allowAutomaticRetry;
        // Lets the recorded calls be compared as a whole vector, which checks their number
        // together with their arguments.
        bool operator==(const Asked&) const = default;
    };
    std::vector<Asked> asked;
    // Replaces the real work of setting up a route: the arguments are noted, and routeUp() lets
    // the attempt go on at once.
    routes.setEstablishRoute([&asked](RLYRouteProcessConnectionManager&, DevicePtr, bool userDriven, bool visible, bool waitForActivity,
                                 bool allowAutomaticRetry) {
        asked.push_back({userDriven, visible, waitForActivity, allowAutomaticRetry});
        return routeUp();
    });
    for (const bool userDriven : {true, false}) {
        SCOPED_TRACE(userDriven);
        asked.clear();
        auto task = runTask(connectIfNeeded, kitchen, userDriven, !userDriven, &routes);
        ASSERT_TRUE(finish(task));
        EXPECT_EQ(task.result(), kitchen);
        // Exactly one route request per call. For a user's call this is {true, false, false,
        // true}, for any other {false, true, true, true}; the automatic retry is allowed in both.
        EXPECT_EQ(asked, (std::vector<Asked> {{userDriven, !userDriven, !userDriven, true}}));
    }
}

TEST_F(DeviceConnection, TheLastConnectionDateIsSecondsSince1970AmongTheOverrides)
{
    const DevicePtr speakers = device("Speakers");
    ASSERT_TRUE(speakers);
    EXPECT_EQ(lastConnectionDate(*speakers), platform::foundation::Date::fromUnixSeconds(0));
    setLastConnectionDate(*speakers, platform::foundation::Date::fromUnixSeconds(1700000000.5));
    // The override holds the plain number. The half second has an exact binary form, so equality
    // also shows that fractions are neither cut nor rounded.
    EXPECT_EQ(speakers->overrideForKey(TNLastConnectionDateKey), platform::foundation::Value(1700000000.5));
    EXPECT_EQ(lastConnectionDate(*speakers), platform::foundation::Date::fromUnixSeconds(1700000000.5));
    // A text under the same key must not be taken for a date; reading falls back to the value of a
    // device that was never connected.
    speakers->setOverride(platform::foundation::Value("yesterday"), TNLastConnectionDateKey);
    EXPECT_EQ(lastConnectionDate(*speakers), platform::foundation::Date::fromUnixSeconds(0)) << "no number reads as 1970";
}
