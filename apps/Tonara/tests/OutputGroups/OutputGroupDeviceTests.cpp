// OutputGroupDeviceTests: an output group's virtual device against the daemon stand-in run in process: the
// description a pass sends, the device made, updated and deleted, a placeholder member replaced, members connected
// once audio flows, the failures the user hears of, the update loop's passes and generations, and the teardown of
// a removed group.
#include "OutputGroupTesting.h"

#include "Daemon.h"
#include "DeviceList.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceOverrides.h"
#include "HDXProcessStateProvider.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"
#include "RLYActivityMonitor.h"
#include "RLYNetworkDeviceRoute.h"
#include "TNBluetooth.h"
#include "TNAudio.h"
#include "TNDeviceVolumeController.h"
#include "TNPreferences.h"
#include "WLGraph.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "platform/AppKit/Application.h"
#include "platform/Concurrency/Task.h"
#include "platform/CoreAudio/ProcessSignal.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/System/Privacy.h"

using namespace groups_test;
using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The group's update as a caller awaits it: its failure's text, "" for none.
platform::concurrency::Async<void> awaitUpdate(std::shared_ptr<TNOutputGroup> group, bool userDriven, std::string* failure)
{
    // An empty text stands for success. A text failure is passed on word for word, so tests can
    // compare it exactly, while the prefix keeps any other exception from being taken for one.
    try {
        co_await group->requestUpdate(userDriven);
        *failure = "";
    } catch (const TNTextFailure& error) {
        *failure = error.error.message;
    } catch (const std::exception& error) {
        *failure = std::string("other: ") + error.what();
    }
}

// The UID is taken by value so that it lives in the coroutine's frame across the wait. The result
// goes through the pointer, so the caller has to keep its flag alive until the task has finished.
platform::concurrency::Async<void> askMonitor(std::string uid, bool* monitoring)
{
    *monitoring = co_await RLYActivityMonitorCoordinator::shared().monitor(uid) != nullptr;
}

// The music player plays a tone on the speakers; a graph of the daemon's can play it on to a group's device.
constexpr SInt32 kPlayerPID = 811;

// The source reads from the speakers and the player writes to the given device. Both map channel 1
// to 1 and 2 to 2, so the two channels stay apart and in order.
std::shared_ptr<WLGraph> toneTo(const std::string& deviceUID)
{
    const std::vector<HDXChannelMappingPtr> stereo {HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)};
    HDXSource speakers;
    speakers.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":"Speakers","i":false})"));
    const Value none {platform::foundation::Array {}};
    speakers.setProcessReferences(&none);
    speakers.setExclusive(true);
    speakers.setMutingMode(HDXMutingModeNever);
    speakers.setChannelMappings(stereo);
    HDXPlayer player;
    // The UID is pasted into the JSON text unescaped, so it must not contain quotes or
    // backslashes.
    player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + deviceUID + R"(","i":false})"));
    player.setChannelMappings(stereo);
    // The graph's identifier contains the device's UID, so tones to two different groups do not
    // share one.
    return WLGraph::createFromConfig(WLGraphConfig(512, 48000, 2, "WLGraph:tone." + deviceUID, [&] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(speakers)).id("source"),
            WLGraphComponent(std::make_shared<WLPlayerNode>(player)).id("player")});
    }));
}

using GroupUpdateTask = OutputGroupTest;

// Adds a running daemon to OutputGroupTest for the tests that need a real virtual device. The
// GroupUpdateTask tests use the plain fixture, as they count passes and need no device. The hooks
// and settings changed here are process-wide, so the destructor has to put them back for the next
// test.
class GroupDevice : public OutputGroupTest {
protected:
    GroupDevice()
    {
        // The engine takes the daemon's end at the test's end for the driver's removal, whose alert quits.
        platform::appkit::Application::shared().setTerminateHook([] { });
        HDXProcessStateProvider::setDaemonProcess(false);
        auto started = orbaudiod::Daemon::start({.processID = 700});
        // A constructor cannot use the ASSERT macros, so a failed start is recorded as a test
        // failure and daemon stays null, which the destructor checks for.
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        daemon = std::move(started).value();
        // The client connects while the world runs. Waiting here lets a test body send requests to
        // the daemon from its first line.
        world.runUntil([] { return KSAudiodClient::sharedClient()->isConnected(); });
    }
    ~GroupDevice() override
    {
        // Out of the list first: what the teardown changes asks for passes, which would otherwise make the device and
        // start its monitor again for a daemon about to end, in a world about to go.
        TNOutputGroupListLink::install({});
        // The graph is deleted through the client, so this has to come while the daemon still
        // runs.
        stopPlaying();
        // A non-zero player shows that playTo() granted the capture permission, which would
        // otherwise stay granted for later tests.
        if (player)
            platform::system::Privacy::shared().reset();
        TNOutputGroupGraphLink::install({});
        TNAudio::shared()->setDirectOutputGroupFanout(false);
        // Work that the resets above have queued is finished while the daemon can still answer;
        // the second run below handles the daemon's end.
        world.runUntilIdle();
        if (daemon)
            daemon->stop();
        world.runUntilIdle();
        // The hook goes last, because the run after the daemon's stop may still ask the
        // application to quit.
        platform::appkit::Application::shared().setTerminateHook({});
    }

    // The groups the list holds, by identity.
    void list(std::vector<std::shared_ptr<TNOutputGroup>> groups)
    {
        // The lambda holds its own copy of the pointers, so listed groups stay alive until another
        // link is installed. An object counts as listed by its address, not by its name or UUID.
        TNOutputGroupListLink::install({.contains = [groups](const TNOutputGroup& group) {
            return std::any_of(groups.begin(), groups.end(), [&](const auto& held) { return held.get() == &group; });
        }});
    }
    // "" when the update succeeded, else its failure's text.
    std::string update(const std::shared_ptr<TNOutputGroup>& group, bool userDriven = true)
    {
        // This text stays if the task does not end within the 60 seconds of the world's time, so a
        // hanging update matches neither success nor an expected failure.
        std::string failure = "unfinished";
        auto task = platform::concurrency::runTask(&awaitUpdate, group, userDriven, &failure);
        // A pass may wait on the clock (a device that has not shown yet is looked for again), so time moves.
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(60)));
        world.runUntilIdle();
        return failure;
    }
    // The activity monitor a made device started lives on after the test's daemon: it goes first.
    void stopMonitor(const TNOutputGroup& group)
    {
        // The device is a parameter and not a capture: a coroutine copies its parameters into its
        // frame, whereas captures live in the lambda object, which is gone once this statement
        // ends.
        auto task = platform::concurrency::runTask(
            [](std::shared_ptr<HDXDevice> device) -> platform::concurrency::Async<void> { co_await stopAcivityMonitor(device); },
            group.device());
        world.runUntil([&] { return task.isFinished(); });
    }
    std::shared_ptr<HDXVirtualDeviceConfig> described(const TNOutputGroup& group)
    {
        // The daemon knows the group's virtual device by the group's UUID. A null result means
        // that it holds no description for the group.
        return KSAudiodClient::sharedClient()->virtualDeviceForUID(group.uuid());
    }
    bool monitoring(const TNOutputGroup& group)
    {
        bool monitoring = false;
        auto task = platform::concurrency::runTask(&askMonitor, group.uuid(), &monitoring);
        world.runUntil([&] { return task.isFinished(); });
        return monitoring;
    }
    // Audio flows into the group's device, as when an application's output is the group: a graph of the daemon's
    // plays what the speakers play there, until stopPlaying().
    void playTo(const TNOutputGroup& group)
    {
        // The playing process is added once per test and then kept; a second playTo() makes a new
        // graph over the same process.
        if (!player) {
            platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
            platform::coreaudio::ProcessDescription music;
            music.pid = kPlayerPID;
            music.bundleID = "com.example.music";
            music.outputDeviceUIDs = {"Speakers"};
            music.runningOutput = true;
            music.signal = platform::coreaudio::ProcessSignal::tone(1000, -6);
            player = devices.hal->addProcess(music);
        }
        // The graph is kept in a member because stopPlaying() needs its UID to delete it from the
        // daemon.
        playing = WLRemoteGraph::initWithGraph(toneTo(group.uuid()));
        // A failed ASSERT returns from playTo() but not from the test that called it, which goes
        // on and fails at its own wait for audio.
        ASSERT_TRUE(playing);
        ASSERT_TRUE(KSAudiodClient::sharedClient()->createGraph(playing.get()).ok());
    }
    // Does nothing when no graph plays, so a test may stop the tone itself and the destructor can
    // still call this.
    void stopPlaying()
    {
        if (!playing)
            return;
        const std::string uid = playing->uid().value_or("");
        (void)KSAudiodClient::sharedClient()->deleteGraph(&uid);
        playing.reset();
    }
    // Each player of the description: "<device uid> v<volume> <run mode>".
    static std::vector<std::string> players(const HDXVirtualDeviceConfig& config, const TNOutputGroup& group)
    {
        // Keeps the order of the description, so a comparison also checks the order of the
        // players. A volume of 0.5 on the desk reads "Desk v0.50 always".
        std::vector<std::string> players;
        for (const HDXPlayer& player : config.players()) {
            // Every player's UID has to begin with the group's UUID, and this is checked wherever
            // a test lists the players.
            EXPECT_TRUE(player.uid().starts_with(group.uuid())) << player.uid();
            char volume[16];
            std::snprintf(volume, sizeof volume, "%.2f", player.volume());
            players.push_back(player.deviceReference().deviceUID().value_or("?") + " v" + volume + " " + player.runMode());
        }
        return players;
    }
    static std::vector<std::string> routeMembers(const TNOutputGroup& group)
    {
        // Reads the group's own route and not the daemon's description; the two differ when the
        // group is fed directly.
        std::vector<std::string> members;
        for (const TNOutputGroupMember& member : group.route().members)
            members.push_back(member.device->deviceUID().value_or("?"));
        return members;
    }

    // Null when the daemon failed to start.
    std::unique_ptr<orbaudiod::Daemon> daemon;
    // 0 until playTo() has added the music process.
    AudioObjectID player = 0;
    // Set from playTo() until stopPlaying(), and null while no graph of this test plays.
    std::shared_ptr<WLRemoteGraph> playing;
};

} // namespace

TEST_F(GroupDevice, AListedGroupsDeviceHasAPlayerPerVisibleMemberAndTheRouteListsThem)
{
    auto group = settledGroup();
    // This group gets the same members and the same update as the listed one, so being outside the
    // list is what keeps it without a device.
    auto outside = settledGroup();
    // Only the passes the test asks for run: the requests the edits below make only set the flags.
    TNOutputGroupTesting::holdUpdateTask(*group);
    TNOutputGroupTesting::holdUpdateTask(*outside);
    list({group});
    group->setName("Living Room");
    const DevicePtr speakers = device("Speakers");
    const DevicePtr desk = device("Desk");
    group->setDevices({speakers, desk});
    outside->setDevices({speakers, desk});
    // The volume is set before the first pass, which has to carry it into the description as the
    // desk's v0.50.
    group->volumeControllerWithDevice(desk)->setVolume(0.5);
    world.runUntilIdle();

    EXPECT_EQ(update(group), "");
    EXPECT_EQ(update(outside), "");
    EXPECT_FALSE(described(*outside)) << "a group outside the list never gets a device";
    auto config = described(*group);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name(), "Living Room");
    EXPECT_EQ(config->channelCount(kAudioObjectPropertyScopeInput), 0u);
    EXPECT_EQ(config->channelCount(kAudioObjectPropertyScopeOutput), 2u);
    ASSERT_EQ(config->sources().size(), 1u);
    EXPECT_EQ(config->sources()[0].mutingMode(), HDXMutingModeNever);
    EXPECT_TRUE(config->sources()[0].isExclusive());
    EXPECT_EQ(players(*config, *group), (std::vector<std::string> {"Speakers v1.00 always", "Desk v0.50 always"}));
    EXPECT_TRUE(group->device()->isConnected()) << "the daemon's device shows in the system";

    // An existing description keeps its sources; the players are made again from the members.
    const std::string sourceUID = config->sources()[0].uid();
    setHiddenFromUI(*desk, true);
    world.runUntilIdle();
    EXPECT_EQ(update(group), "");
    config = described(*group);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->sources().size(), 1u);
    EXPECT_EQ(config->sources()[0].uid(), sourceUID);
    EXPECT_EQ(players(*config, *group), (std::vector<std::string> {"Speakers v1.00 always"})) << "a hidden member plays nothing";
    EXPECT_EQ(routeMembers(*group), (std::vector<std::string> {"Speakers"})) << "nor is it in the route";
    setHiddenFromUI(*desk, false);
    world.runUntilIdle();

    // Fed directly, the local members get no players, while the route still lists them.
    TNOutputGroupGraphLink::install({.tapCaptureAvailable = [] { return true; }});
    // Direct feeding is set up from two sides here: the graph link reports that tap capture is
    // available, and the preference for direct fan-out is on.
    TNAudio::shared()->setDirectOutputGroupFanout(true);
    world.runUntilIdle();
    EXPECT_EQ(update(group), "");
    config = described(*group);
    ASSERT_TRUE(config);
    // A description without players is still a description: the device stays while the group has
    // visible members, and is deleted only when none are left.
    EXPECT_TRUE(config->players().empty());
    EXPECT_EQ(routeMembers(*group), (std::vector<std::string> {"Speakers", "Desk"}));
    ASSERT_EQ(group->route().members.size(), 2u);
    // The desk was hidden and shown again in between, and its volume of 0.5 has survived that.
    EXPECT_DOUBLE_EQ(group->route().members[1].volume, 0.5);

    // The monitor is stopped while the daemon still runs, and the held update tasks are let go
    // before the groups are.
    stopMonitor(*group);
    TNOutputGroupTesting::releaseUpdateTask(*group);
    TNOutputGroupTesting::releaseUpdateTask(*outside);
}

TEST_F(GroupDevice, TheLastVisibleMemberGoingDeletesTheDeviceAndStopsItsMonitor)
{
    auto group = settledGroup();
    TNOutputGroupTesting::holdUpdateTask(*group);
    list({group});
    const DevicePtr speakers = device("Speakers");
    struct Row {
        const char* what;
        std::function<void()> leave;
    };
    // Two ways to leave the group without a visible member: the first keeps the speakers in the
    // member list but hides them, the second empties the list.
    const Row rows[] = {
        {"hidden", [&] { setHiddenFromUI(*speakers, true); }},
        {"removed", [&] { group->setDevices({}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Undoes what the row before did, hiding or removal, so each row starts from one visible
        // member and has to make the device anew.
        setHiddenFromUI(*speakers, false);
        group->setDevices({speakers});
        world.runUntilIdle();
        EXPECT_EQ(update(group), "");
        ASSERT_TRUE(described(*group));
        ASSERT_TRUE(group->device()->isConnected());
        // The monitor is checked while the device exists too; otherwise its absence below could
        // just mean that it had never started.
        EXPECT_TRUE(monitoring(*group));
        EXPECT_EQ(routeMembers(*group), (std::vector<std::string> {"Speakers"}));

        row.leave();
        world.runUntilIdle();
        EXPECT_EQ(update(group), "");
        EXPECT_FALSE(described(*group)) << "the daemon holds no device for the group";
        EXPECT_FALSE(group->device()->isConnected()) << "and the system shows none";
        EXPECT_FALSE(monitoring(*group));
        EXPECT_TRUE(routeMembers(*group).empty());
    }
    setHiddenFromUI(*speakers, false);
    world.runUntilIdle();
    TNOutputGroupTesting::releaseUpdateTask(*group);
}

TEST_F(GroupDevice, AUserDrivenUpdateReplacesAPlaceholderByTheDeviceItConnectsAs)
{
    // Both the permission and the list of paired devices are replaced for the whole process, and
    // are put back at the end of the test.
    TNBluetooth::setPermissionSource([] { return true; });
    platform::iobluetooth::IOBluetoothDevice::Record buds;
    buds.address = "AA-BB-CC-DD-EE-FF";
    buds.name = "Buds";
    buds.connected = true;
    buds.a2dpSink = true;
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({buds});
    // The placeholder is made and joins the group before the headset's audio device exists, so the
    // group first holds a member that cannot play.
    const DevicePtr placeholder = disconnectedPlaceholder(*platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(buds.address), false);
    ASSERT_TRUE(placeholder);
    auto group = settledGroup();
    TNOutputGroupTesting::holdUpdateTask(*group);
    list({group});
    const DevicePtr speakers = device("Speakers");
    group->setDevices({speakers, placeholder});
    // The headset is on: its audio device shows.
    ASSERT_TRUE(devices.hal->addDriverDevice(R"({"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Buds", "transport": "blue",
        "output": {"streams": [{"channels": 2}]}})"));
    world.runUntilIdle();
    const DevicePtr real = device("AA-BB-CC-DD-EE-FF:output");
    ASSERT_TRUE(real);

    EXPECT_EQ(update(group), "");
    // The order is part of the check: the real device has to take the second position, behind the
    // speakers, and not be appended or listed beside the placeholder.
    EXPECT_EQ(group->devices(), (TNOutputGroup::Members {speakers, real})) << "in the placeholder's place";
    auto config = described(*group);
    ASSERT_TRUE(config);
    EXPECT_EQ(players(*config, *group), (std::vector<std::string> {"Speakers v1.00 always", "AA-BB-CC-DD-EE-FF:output v1.00 always"}));

    stopMonitor(*group);
    TNOutputGroupTesting::releaseUpdateTask(*group);
    // Goes back to the world's own Bluetooth devices and permission, which later tests expect.
    platform::iobluetooth::IOBluetoothDevice::useWorld();
    TNBluetooth::setPermissionSource(nullptr);
}

TEST_F(GroupDevice, MembersChangedDuringAPlainPassAreConnectedOnceTheDevicePlays)
{
    auto group = settledGroup();
    // The task is held while the members are set, and the flags this raises are cleared after its
    // release. The first pass is then a plain one that knows of no changed members.
    TNOutputGroupTesting::holdUpdateTask(*group);
    group->setDevices({device("Speakers"), device("Desk")});
    world.runUntilIdle();
    TNOutputGroupTesting::releaseUpdateTask(*group);
    TNOutputGroupTesting::clearFlags(*group);
    int passes = 0;
    // The list is asked once by every pass: the first, a plain one, hears of changed members.
    TNOutputGroupListLink::install({.contains = [&](const TNOutputGroup& asked) {
        // This runs in the middle of the first pass, so the news of changed members arrives too
        // late for it and has to be picked up by the second.
        if (++passes == 1)
            group->vadNeedsUpdate(true);
        return &asked == group.get();
    }});
    group->vadNeedsUpdate(false);
    // The request is expected to be still open after five seconds: the second pass has described
    // the device, and the task now waits for audio instead of ending.
    EXPECT_FALSE(world.advanceUntil([&] { return !group->hasUpdateRequest(); }, 5s));
    EXPECT_EQ(passes, 2) << "the next pass made, its members wait for audio";
    ASSERT_TRUE(group->device()->isConnected());

    playTo(*group);
    EXPECT_TRUE(world.advanceUntil([&] { return !group->hasUpdateRequest(); }, 30s)) << "audio flows: the task goes on and ends";
    EXPECT_EQ(passes, 3) << "the members connected, the device is described once more";
    EXPECT_TRUE(isAudioActive(*group->device()));

    // An automatic update of the members waits for audio the same way.
    stopPlaying();
    // The device has to be silent first, or the automatic update below would find audio at once
    // and have nothing to wait for.
    EXPECT_TRUE(world.advanceUntil([&] { return !isAudioActive(*group->device()); }, 10s)) << "the device falls silent";
    std::string failure = "unfinished";
    // Started directly and not through update(), which would insist on the task ending before the
    // test could start the tone.
    auto waiting = platform::concurrency::runTask(&awaitUpdate, group, false, &failure);
    // The world's time runs on for three seconds without audio, and the update must still be
    // waiting at the end of them.
    EXPECT_FALSE(world.advanceUntil([&] { return waiting.isFinished(); }, 3s));
    playTo(*group);
    EXPECT_TRUE(world.advanceUntil([&] { return waiting.isFinished(); }, 30s)) << "it returns once the device plays";
    EXPECT_EQ(failure, "");
    stopPlaying();
    world.runUntilIdle();
    stopMonitor(*group);
}

TEST_F(GroupDevice, ARefusedDeviceIsTheUserDrivenUpdatesFailureAndOnlyLoggedByTheUpdateTask)
{
    auto group = settledGroup();
    list({group});
    world.runUntilIdle();
    // Only the passes of the user's updates run, until the update task's own below.
    TNOutputGroupTesting::holdUpdateTask(*group);
    // Each command makes the daemon refuse one coming request of the given kind, so the number of
    // calls is the number of refusals. An empty dictionary is the reply to an accepted command.
    auto refuse = [](const char* request, int times) {
        for (int refusal = 0; refusal < times; ++refusal) {
            EXPECT_EQ(KSAudiodClient::sharedClient()->control(
                          Dictionary {{"command", "refuseNextDevice"}, {"request", request}, {"message", "no room"}}),
                Dictionary {});
        }
    };

    // Both passes refused: the user hears of it through the members' setter, whose members stay.
    refuse("create", 2);
    std::optional<platform::Error> failure;
    bool completed = false;
    group->userSetDevices({device("Speakers")}, [&](std::optional<platform::Error> error) {
        failure = std::move(error);
        completed = true;
    });
    // The setter reports through its callback, so the world has to run until that has been called
    // before the results can be read.
    world.runUntil([&] { return completed; });
    world.runUntilIdle();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "no room");
    EXPECT_EQ(group->devices().size(), 1u) << "the new members stay";
    EXPECT_FALSE(described(*group));
    // The two refusals are used up by now, so the same members get their device without being set
    // again.
    EXPECT_EQ(update(group), "");
    ASSERT_TRUE(described(*group));

    refuse("update", 2);
    EXPECT_EQ(update(group), "no room") << "an update of the device, refused twice";
    // The first pass meets the refusal, the second goes through, and the caller hears nothing of
    // the first.
    refuse("update", 1);
    EXPECT_EQ(update(group), "") << "refused once: the last pass updated the device";

    // The update task's pass: refused, logged only, and the task ends.
    TNOutputGroupTesting::releaseUpdateTask(*group);
    // The edits and updates so far may have left flags behind; without them the request below is a
    // plain one.
    TNOutputGroupTesting::clearFlags(*group);
    refuse("update", 1);
    group->vadNeedsUpdate(false);
    // The task's end is the thing to wait for: a refusal that kept it alive would leave the
    // request open.
    world.runUntil([&] { return !group->hasUpdateRequest(); });
    world.runUntilIdle();
    EXPECT_EQ(update(group), "") << "nothing of the refusal is left";
    stopMonitor(*group);
}

TEST_F(GroupDevice, AnAutomaticUpdateWithoutAudioFailsAndLeavesTheMembersWhateverTheRetryFlag)
{
    // Outside the list the group has no device, so no audio can flow into it.
    auto group = settledGroup();
    const TNOutputGroup::Members members {device("Speakers"), device("Desk")};
    group->setDevices(members);
    world.runUntilIdle();
    // The wording of the failure is left open. That the update ended, rather than waited on, is
    // checked inside update().
    EXPECT_NE(update(group, false), "");
    // The outcome has to be the same for both values of the flag: a failure is reported and the
    // member list is unchanged.
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry allowed" : "no retry");
        std::optional<platform::Error> failure;
        bool completed = false;
        group->updateDevices(false, retry, [&](std::optional<platform::Error> error) {
            failure = std::move(error);
            completed = true;
        });
        world.runUntil([&] { return completed; });
        EXPECT_TRUE(failure);
        EXPECT_EQ(group->devices(), members);
    }
    // The same group and members succeed here, so the failures above come from the update being
    // automatic and not from the group being unlisted.
    EXPECT_EQ(update(group, true), "") << "a user-driven one waits for no audio";
}

TEST_F(GroupUpdateTask, RequestsDuringAPassGiveExactlyOneMorePass)
{
    auto group = settledGroup();
    int passes = 0;
    // The list is asked once by every pass, on the main actor, while the task runs.
    TNOutputGroupListLink::install({.contains = [&](const TNOutputGroup&) {
        // The three requests arrive while the first pass runs. They are merged into one further
        // pass, which makes two in all and not four.
        if (++passes == 1) {
            for (int request = 0; request < 3; ++request)
                group->vadNeedsUpdate(false);
        }
        // Answering that the group is not listed keeps the passes from making a device, so the
        // test needs no daemon.
        return false;
    }});
    const uint64_t generation = group->updateRequestGeneration();
    group->vadNeedsUpdate(false);
    world.runUntilIdle();
    EXPECT_EQ(passes, 2);
    // The generation counts started tasks and not requests: four requests in this test raise it by
    // one.
    EXPECT_EQ(group->updateRequestGeneration(), generation + 1) << "one task";
    EXPECT_FALSE(group->hasUpdateRequest());
}

TEST_F(GroupUpdateTask, ARestartsReplacedTaskLeavesTheNewTasksHandle)
{
    auto group = settledGroup();
    int passes = 0;
    bool handleGone = false;
    TNOutputGroupListLink::install({.contains = [&](const TNOutputGroup&) {
        // The restart comes in the middle of a pass, so the old task is still running when its
        // successor is started and ends after the new handle has been stored.
        if (++passes == 1)
            group->refreshAfterAudiodRestart();
        else
            handleGone = handleGone || !group->hasUpdateRequest();
        return false;
    }});
    const uint64_t generation = group->updateRequestGeneration();
    group->vadNeedsUpdate(false);
    world.runUntilIdle();
    // The count is a lower bound, because the test fixes only that the successor made a pass and
    // not how many passes the two tasks make together.
    EXPECT_GE(passes, 2) << "the new task made its pass";
    EXPECT_FALSE(handleGone) << "the replaced task ended without clearing its successor's handle";
    // One generation for the first request and one for the restart.
    EXPECT_EQ(group->updateRequestGeneration(), generation + 2);
    EXPECT_FALSE(group->hasUpdateRequest()) << "the new task cleared it when it ended";
}

TEST_F(GroupUpdateTask, ARemovedGroupLeavesNothingBehind)
{
    auto group = settledGroup();
    const DevicePtr speakers = device("Speakers");
    group->setDevices({speakers, device("Desk")});
    world.runUntilIdle();
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    // The group's device is entered in every place that the removal has to clean: both priority
    // lists and, below, the stored overrides. The speakers are there to show that other entries
    // stay.
    ASSERT_TRUE(preferences->setPriorityOutputs({speakers, group->device()}).ok());
    ASSERT_TRUE(preferences->setPrioritySFX({group->device()}).ok());
    const std::string uid = *group->device()->deviceUID();
    HDXDeviceOverrides::initWithDeviceReference(group->device()->reference())->setObject(platform::foundation::Value(true), "hidden");
    // Checks that the override was really stored, since its absence at the end would otherwise
    // prove nothing.
    ASSERT_TRUE(HDXDeviceOverrides::storedDeviceUIDs().count(uid));
    DevicePtr forgotten;
    // The hook writes to a local variable and is process-wide, so it is taken out again before the
    // test ends.
    TNOutputGroup::setForgetPriorityDevice([&](const DevicePtr& device) { forgotten = device; });
    // With the task held, a request left open by the edits cannot end by itself, so its absence
    // below is the work of destroyDevice().
    TNOutputGroupTesting::holdUpdateTask(*group);

    // Without the daemon there is no virtual device to remove.
    group->destroyDevice();
    world.runUntilIdle();
    EXPECT_FALSE(group->hasUpdateRequest());
    EXPECT_TRUE(group->devices().empty());
    EXPECT_TRUE(group->route().members.empty());
    EXPECT_EQ(preferences->priorityOutputs(), (UserDefaultDevices {speakers})) << "the others keep their order";
    EXPECT_TRUE(preferences->prioritySFX().empty());
    // The group still hands out its device after the removal, and it is the same one that the hook
    // was given.
    EXPECT_EQ(forgotten, group->device());
    EXPECT_FALSE(HDXDeviceOverrides::storedDeviceUIDs().count(uid)) << "its stored settings go";
    TNOutputGroup::setForgetPriorityDevice({});
    // The preferences are shared by the whole process, so the speakers are taken out for the tests
    // that follow.
    ASSERT_TRUE(preferences->setPriorityOutputs({}).ok());
}
