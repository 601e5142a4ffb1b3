// PriorityEnforcementTests: when the preferred order's pass runs, what it asks for per role, the launch wait, the
// user's picks ending, sleep, and the known-device tracking's deliveries.
#include "PriorityEnforcement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "PriorityDeviceRequests.h"
#include "PriorityTestWorld.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"
#include "RLYUserDefaults.h"
#include "TNBluetooth.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/Observation/NotificationCenter.h"

using namespace std::chrono_literals;
using namespace priority_test;

namespace {

// The route settings' suite is opened once for the process and keeps the folder it was opened in: it is opened
// before the first test, in a folder of the run's own, so that no test's scratch folder becomes its home, to be
// made again by a later write after that test removed it.
class RouteSettingsFolder : public ::testing::Environment {
public:
    // googletest can call this again when a run is repeated. The two statics then hand back the
    // same folder and skip the opening, which can happen just once in a process.
    void SetUp() override
    {
        static platform::foundation::testing::ScratchFolder* const folder = new platform::foundation::testing::ScratchFolder("route-settings");
        static const bool opened = [] {
            // The directory must be set before the first call of shared(), because that call opens
            // the suite. It is put back right after, so that suites opened later do not land in
            // this folder.
            platform::defaults::UserDefaults::setDirectory(folder->path());
            (void)RLYUserDefaults::shared();
            platform::defaults::UserDefaults::setDirectory(std::nullopt);
            return true;
        }();
        (void)opened;
        m_folder = folder;
    }
    // googletest frees the environment after the run, and the folder goes with it. Without a SetUp
    // the pointer is still null and the delete does nothing.
    ~RouteSettingsFolder() override { delete m_folder; }

private:
    platform::foundation::testing::ScratchFolder* m_folder = nullptr;
};

// The comma expression registers the environment while the program's statics are initialised,
// before the tests run, and leaves true as the value. googletest takes ownership of the pointer,
// so it must not be deleted elsewhere.
const bool kRouteSettingsFolder = (::testing::AddGlobalTestEnvironment(new RouteSettingsFolder), true);

// One recorded request. The defaulted comparison lets whole vectors be compared, which checks the
// order of the requests as well as their content.
struct Request {
    std::string uid;
    Role role;
    friend bool operator==(const Request&, const Request&) = default;
};

std::ostream& operator<<(std::ostream& out, const Request& request)
{
    // The labels are indexed by the role's numeric value, so they have to stay in the order of the
    // enumerators. A role added to the enumeration needs a label here, or the index runs past the
    // end.
    const char* roles[] = {"input", "output", "sound effects"};
    return out << request.uid << " for " << roles[static_cast<int>(request.role)];
}

class PriorityEnforcement : public PriorityTest {
protected:
    // The recording callback holds `this`, so enforcement is stopped and queued work drained while
    // `requests` and the base's world still exist.
    ~PriorityEnforcement() override
    {
        stopDevicePriorityEnforcement();
        world.runUntilIdle();
    }

    // A context whose requests are only recorded: nothing switches, so every pass asks again.
    PriorityEnforcementContext context()
    {
        PriorityEnforcementContext made = makePriorityEnforcementContext(*devices.manager);
        // Only the request step is replaced; the rest of the context is what the factory made for
        // the real manager. A context made here must not be used after the fixture is gone, since
        // the callback writes to its `requests`.
        made.request = [this](const DevicePtr& target, Role role, const PriorityEnforcementContext&) {
            requests.push_back({target->deviceUID().value_or("?"), role});
        };
        return made;
    }
    void start()
    {
        startDevicePriorityEnforcement(context());
    }
    // Empties the record as it returns it, so each expectation sees just what was asked for since
    // the previous take.
    std::vector<Request> takeRequests() { return std::exchange(requests, {}); }
    // Runs a pass directly, with no timer in between, so tests that use it decide themselves how
    // much time lies between two passes.
    void pass(const PriorityEnforcementContext& with)
    {
        enforceDevicePriority(with);
    }
    static void notifyReachability()
    {
        platform::observation::NotificationCenter::defaultCenter().post("TNDeviceReachabilityDidChange");
    }

    std::vector<Request> requests;
};

// Ranks are stored while the orderings are off, and the same context is used before and after they
// are switched on, so the switches alone make the difference. For the output, Headphones at 5 beat
// Speakers at 1: the larger number wins. The expected list also fixes the order of the roles:
// input, output, sound effects.
TEST_F(PriorityEnforcement, BestRankedDeviceRequestedPerRole)
{
    rank(device("Headphones"), Role::output, 5);
    rank(device("Speakers"), Role::output, 1);
    rank(input("Duo"), Role::input, 2);
    rank(device("Interface"), Role::soundEffects, 3);
    const PriorityEnforcementContext with = context();
    pass(with);
    EXPECT_TRUE(takeRequests().empty()) << "every role's ordering is off";

    (void)preferences().preferredOutputDeviceSorting.set(true);
    (void)preferences().preferredInputDeviceSorting.set(true);
    (void)preferences().preferredSFXDeviceSorting.set(true);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}, {"Headphones", Role::output}, {"Interface", Role::soundEffects}}));
    // Requests are only recorded, so the system devices are still the world's defaults, Speakers
    // and Mic, and not the devices just asked for.
    EXPECT_EQ(*with.lastSeenOutput, device("Speakers")) << "the pass remembers the system devices it saw";
    EXPECT_EQ(*with.lastSeenInput, input("Mic"));
}

// The best-ranked device of each role is the one the test world starts with as that role's
// default, so all three orderings are on and still nothing is asked for.
TEST_F(PriorityEnforcement, NoRequestForTheCurrentDefault)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    (void)preferences().preferredInputDeviceSorting.set(true);
    (void)preferences().preferredSFXDeviceSorting.set(true);
    rank(device("Speakers"), Role::output, 5);
    rank(input("Mic"), Role::input, 5);
    rank(device("Speakers"), Role::soundEffects, 5);
    pass(context());
    EXPECT_TRUE(takeRequests().empty());
}

// A receiver reached only as the system output plays through the system's own network device: while that device is
// the system output, the receiver already is the default.
TEST_F(PriorityEnforcement, NoRequestForAReceiverTheSystemOutputReachesThroughTheSystemsRoute)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    const DevicePtr kitchen = device(kKitchen);
    rank(kitchen, Role::output, 9);
    // The override gives the receiver the identifier that the route device's uid below begins
    // with. This is how the two can be matched although their uids in the device list differ.
    kitchen->setOverride(platform::foundation::Value("AA:BB:CC:DD:EE:01"), std::string(RLYDeviceID));
    auto route = platform::coreaudio::AudioWorldReader::readDevice(R"({"uid": "AA:BB:CC:DD:EE:01-airplay", "name": "Kitchen",
        "transport": "airp", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(route);
    const AudioObjectID routeID = devices.hal->addDevice(*route);
    ASSERT_TRUE(devices.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, routeID));
    // As the application's start does: the reported output stands for the receiver behind it.
    setSystemOutputResolver([](const DevicePtr& reported) { return systemOutputOnlyAirPlayDevice(*reported); });
    // Lets the change of the default output be delivered before the first case reads the current
    // system output.
    world.runUntilIdle();

    struct Case {
        const char* what;
        bool legacyRoutes;
        bool requested;
    };
    const Case cases[] = {
        {"reached through the system's route", true, false},
        // Without the legacy setting the receiver has a route of its own: the system's device is another output.
        {"a receiver of its own route", false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        RLYUserDefaults::shared().setLegacyAirPlay(each.legacyRoutes);
        // With the legacy setting on, the resolver turns the reported route device into the
        // receiver; with it off, the output stays a different device. The pass and
        // isPriorityTargetDefault() below must both agree with this.
        EXPECT_EQ(currentSystemOutput(*devices.manager) == kitchen, each.legacyRoutes) << "the system output stands for the receiver";
        pass(context());
        const std::vector<Request> expected = each.requested ? std::vector<Request> {{kKitchen, Role::output}} : std::vector<Request> {};
        EXPECT_EQ(takeRequests(), expected);
        EXPECT_EQ(isPriorityTargetDefault(kitchen, Role::output, *devices.manager), !each.requested) << "nor is it asked for later";
    }
    // The settings object and the resolver are shared by the whole process, so both are put back
    // for the tests that follow.
    RLYUserDefaults::shared().setLegacyAirPlay(false);
    setSystemOutputResolver(nullptr);
}

TEST_F(PriorityEnforcement, RoleSkippedWhileItsChangeSettles)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    (void)preferences().preferredInputDeviceSorting.set(true);
    rank(device("Headphones"), Role::output, 5);
    rank(input("Duo"), Role::input, 5);
    // The change dates are kept per side, with false as the key of the output. Setting that entry
    // alone to 100 ms ago holds the output back and leaves the input free.
    const PriorityEnforcementContext with = context();
    (*with.lastSystemChangeDates)[false] = world.now() - 100ms;
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}})) << "the output changed 0.1 s ago";
    // The change is now 100 + 200 = 300 ms old, which counts as settled. Duo is asked for a second
    // time because the recorded request never made it the default.
    world.advance(200ms);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}, {"Headphones", Role::output}})) << "settled at 0.3 s";
}

TEST_F(PriorityEnforcement, PassesAfterStartEventsAndLaunchWait)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    rank(device("Headphones"), Role::output, 5);
    start();
    // The checks stand 1 ms on either side of the due time: nothing at 99 ms, one pass by 101 ms.
    world.advance(99ms);
    EXPECT_TRUE(takeRequests().empty());
    world.advance(2ms);
    EXPECT_EQ(takeRequests().size(), 1u) << "a pass about 100 ms after start";

    // Twenty events within 50 ms cost one pass, 100 ms after the last.
    for (int i = 0; i < 20; ++i) {
        notifyReachability();
        world.advance(2500us);
    }
    // The last event was posted 2.5 ms before the loop ended, so its pass is due 97.5 ms from
    // here. Advancing 96.5 ms stops 1 ms short of it, and the next 2 ms go past it.
    world.advance(100ms - 2500us - 1ms);
    EXPECT_TRUE(takeRequests().empty());
    world.advance(2ms);
    EXPECT_EQ(takeRequests().size(), 1u);

    // A device that goes away is an event too.
    unplug("Interface");
    world.advance(101ms);
    EXPECT_EQ(takeRequests().size(), 1u);

    // 350.5 ms have passed since the start.
    world.advance(5050ms - 350500us - 1ms);
    EXPECT_TRUE(takeRequests().empty());
    world.advance(2ms);
    EXPECT_EQ(takeRequests().size(), 1u) << "the pass just after the launch wait";
}

TEST_F(PriorityEnforcement, LaunchWaitsForBetterReceiverOrGroup)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    (void)preferences().preferredSFXDeviceSorting.set(true);
    (void)preferences().preferredInputDeviceSorting.set(true);
    // The pointer is taken while the receiver is present. It is ranked 9 and put in the stored
    // outputs before it is unplugged, so the order knows of an absent entry that beats Headphones
    // at 5.
    const DevicePtr kitchen = device(kKitchen);
    rank(kitchen, Role::output, 9);
    rank(device("Headphones"), Role::output, 5);
    rank(input("Duo"), Role::input, 5);
    ASSERT_TRUE(preferences().setPriorityOutputs({kitchen, device("Headphones")}));
    unplug(kKitchen);

    const PriorityEnforcementContext with = context();
    const std::string waiting = "Waiting for a device better than " + device("Headphones")->description() + " to appear at launch";
    // Debug lines are gathered for the whole process, so earlier tests may have written the same
    // text. Counting before and after shows that this pass wrote exactly one.
    const size_t waitedBefore = debugLinesWith(waiting);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}})) << "the input never waits";
    EXPECT_EQ(debugLinesWith(waiting), waitedBefore + 1);

    // A group whose members are not there yet holds the sound effects back as well.
    deskMembers = {};
    // Desk is connected as a device but has no members now, so at rank 9 it is waited for instead
    // of falling back to Interface at 1. The output is still waiting for the receiver, which
    // leaves the input as the one request.
    rank(device("TNOutputGroup::Desk"), Role::soundEffects, 9);
    rank(device("Interface"), Role::soundEffects, 1);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}}));

    // Five seconds later neither the receiver nor Desk's members have come. Each role then settles
    // for the best it has: Headphones at 5 and Interface at 1.
    world.advance(5s);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Duo", Role::input}, {"Headphones", Role::output}, {"Interface", Role::soundEffects}}))
        << "after the wait the best device present is asked for";
    // The stored list belongs to the shared preferences and would otherwise reach the next test.
    EXPECT_TRUE(preferences().setPriorityOutputs({}));
}

TEST_F(PriorityEnforcement, NoLaunchWaitWithAPickOrForAHiddenEntry)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    const DevicePtr kitchen = device(kKitchen);
    rank(kitchen, Role::output, 9);
    rank(device("Headphones"), Role::output, 5);
    ASSERT_TRUE(preferences().setPriorityOutputs({kitchen}));
    unplug(kKitchen);
    const PriorityEnforcementContext with = context();

    // Interface has no output rank, and the absent receiver at 9 would normally hold the output
    // back. The pick goes ahead of both the ranking and the wait.
    systemDevicePicks()[PriorityDeviceKey::output()] = device("Interface");
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Interface", Role::output}})) << "the pick, unranked, at once";

    // With the pick gone the missing receiver would be waited for again, so hiding it is what lets
    // Headphones through at once.
    systemDevicePicks().clear();
    setHiddenFromUI(*kitchen, true);
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}})) << "a hidden entry is never waited for";
    setHiddenFromUI(*kitchen, false);
    EXPECT_TRUE(preferences().setPriorityOutputs({}));
}

TEST_F(PriorityEnforcement, PickEndsWhenOutrankedOrUnreachable)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    (void)preferences().preferredSFXDeviceSorting.set(true);
    rank(device("Interface"), Role::soundEffects, 9);
    rank(device("Headphones"), Role::output, 2);
    // Interface is away during the first pass, so that its return counts as a new device in the
    // second one.
    unplug("Interface");
    const PriorityEnforcementContext with = context();
    systemDevicePicks()[PriorityDeviceKey::output()] = device("Headphones");
    systemDevicePicks()[PriorityDeviceKey::soundEffects()] = device("Headphones");
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}, {"Headphones", Role::soundEffects}}));

    // A device ranked only for sound effects ends only that pick, in the same pass.
    plugIn("Interface");
    // Interface has rank 9 for sound effects and none for the output. Its arrival ends the
    // sound-effects pick and is asked for at once, while the output pick stays with Headphones.
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}, {"Interface", Role::soundEffects}}));
    EXPECT_TRUE(systemDevicePicks().contains(PriorityDeviceKey::output()));
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::soundEffects()));

    // An output ranked above the picked one, newly connected, ends the output pick.
    rank(device("Speakers"), Role::output, 1);
    unplug("Interface");
    rank(device("Interface"), Role::output, 3);
    // This pass runs while Interface is away, so that plugging it in again counts as an arrival.
    // Its requests are thrown away because only the next pass matters.
    pass(with);
    (void)takeRequests();
    plugIn("Interface");
    // For the output Interface now stands at 3 against 2 for the picked Headphones, so the pick
    // ends. At rank 9 it wins the sound effects too.
    pass(with);
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Interface", Role::output}, {"Interface", Role::soundEffects}}));
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::output()));

    // A picked device that goes is forgotten by the next pass.
    systemDevicePicks()[PriorityDeviceKey::output()] = device("Headphones");
    unplug("Headphones");
    pass(with);
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::output()));
}

// The counterpart of the outranking case: Interface arrives at 3 while the picked Headphones stand
// at 5, so the pick survives. Both passes ask for Headphones, since a recorded request switches
// nothing.
TEST_F(PriorityEnforcement, NewDeviceBelowThePickKeepsIt)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    rank(device("Headphones"), Role::output, 5);
    rank(device("Interface"), Role::output, 3);
    unplug("Interface");
    const PriorityEnforcementContext with = context();
    systemDevicePicks()[PriorityDeviceKey::output()] = device("Headphones");
    pass(with);
    plugIn("Interface");
    pass(with);
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), device("Headphones"));
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}, {"Headphones", Role::output}}));
}

TEST_F(PriorityEnforcement, SleepEmptiesThePicks)
{
    start();
    systemDevicePicks()[PriorityDeviceKey::output()] = device("Headphones");
    // Picks for two roles are stored, so clearing just the output's would not be enough to pass.
    systemDevicePicks()[PriorityDeviceKey::input()] = input("Mic");
    platform::appkit::Workspace::shared().postWillSleep();
    world.runUntilIdle();
    EXPECT_TRUE(systemDevicePicks().empty());
}

TEST_F(PriorityEnforcement, StartRefreshesTheGroupsBeforeItsFirstPass)
{
    int refreshes = 0;
    setPriorityOutputGroups({nullptr, [&] { ++refreshes; }});
    // This overload is given the manager and not the recording context, so the fixture's
    // `requests` plays no part; the counter above is what is checked.
    startDevicePriorityEnforcement(*devices.manager);
    EXPECT_EQ(refreshes, 1);
    // Six seconds cover both the pass about 100 ms after the start and the one after the launch
    // wait at about 5 s, and neither refreshes the groups again.
    world.advance(6s);
    EXPECT_EQ(refreshes, 1) << "once, at the start";
}

TEST_F(PriorityEnforcement, RerunRunsAPassWithTheSameContext)
{
    (void)preferences().preferredOutputDeviceSorting.set(true);
    rank(device("Headphones"), Role::output, 5);
    runDevicePriorityPass();
    const PriorityEnforcementContext with = context();
    EXPECT_TRUE(takeRequests().empty()) << "nothing before the start";
    // The start keeps a copy of the context, and the copy carries the recording callback. That is
    // why requests made through `rerun` and through runDevicePriorityPass() both end up in this
    // fixture.
    startDevicePriorityEnforcement(with);
    (*with.rerun)();
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}})) << "the start's copy, with its requests";
    runDevicePriorityPass();
    EXPECT_EQ(takeRequests(), (std::vector<Request> {{"Headphones", Role::output}})) << "the started context's pass";
    // Copying the context copies pointers to its cells, not their contents, so a set cleared
    // through the copy is empty through the original as well.
    PriorityEnforcementContext copy = with;
    (*copy.knownCandidates).clear();
    EXPECT_TRUE(with.knownCandidates->empty()) << "copies share their cells";
}

// What the known-device tracking hands over, and on which thread.
class KnownDeviceTracking : public PriorityTest {
protected:
    struct Update {
        PriorityDeviceSet added;
        PriorityDeviceSet removed;
        bool onMain;
    };
    KnownDeviceTracking()
    {
        // Stands in for the user's Bluetooth permission, so the result does not depend on the
        // machine. The destructor takes the source away again.
        TNBluetooth::setPermissionSource([] { return true; });
    }
    ~KnownDeviceTracking() override
    {
        // Stopping comes before the members go, because the delivery callback locks `mutex` and
        // appends to `updates` through `this`.
        stopDevicePriorityEnforcement();
        TNBluetooth::setPermissionSource(nullptr);
        world.runUntilIdle();
    }
    void start()
    {
        startKnownDeviceTracking(*devices.manager, [this](const PriorityDeviceSet& added, const PriorityDeviceSet& removed) {
            // The lock lets the record stay valid whichever thread delivers; the thread itself is
            // noted as part of the update for the tests to check.
            std::lock_guard lock(mutex);
            updates.push_back({added, removed, platform::dispatch::isMainThread()});
        });
        world.runUntilIdle();
    }
    std::vector<Update> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(updates, {});
    }

    std::mutex mutex;
    std::vector<Update> updates;
};

TEST_F(KnownDeviceTracking, ConnectedDevicesComeAndGo)
{
    start();
    std::vector<Update> first = take();
    ASSERT_FALSE(first.empty()) << "the current devices at the start";
    // The devices present at the start may arrive spread over several updates, so all of them are
    // searched.
    bool sawHeadphones = false;
    for (const Update& update : first)
        sawHeadphones |= update.added.contains(device("Headphones"));
    EXPECT_TRUE(sawHeadphones);

    const DevicePtr headphones = device("Headphones");
    unplug("Headphones");
    std::vector<Update> after = take();
    ASSERT_EQ(after.size(), 1u);
    // The removed set is compared whole: the devices that stayed must not be reported as gone.
    EXPECT_EQ(after[0].removed, PriorityDeviceSet {headphones}) << "what left the list since the delivery before";
    EXPECT_FALSE(after[0].added.contains(headphones));
    EXPECT_TRUE(after[0].onMain);
}

TEST_F(KnownDeviceTracking, BluetoothNoticeHandledOnTheMainThread)
{
    start();
    (void)take();
    std::thread poster([] {
        platform::observation::NotificationCenter::defaultCenter().post(TNBluetoothAdvertisingDevicesDidChange, TNBluetooth::shared());
    });
    // Joining first makes sure the notice has been posted from the other thread before the world
    // is run to handle it.
    poster.join();
    world.runUntilIdle();
    std::vector<Update> delivered = take();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].onMain) << "the known sets are the main thread's";
    EXPECT_TRUE(delivered[0].removed.empty());

    // Another sender's notice of the same name is not the scanner's.
    platform::observation::NotificationCenter::defaultCenter().post(TNBluetoothAdvertisingDevicesDidChange, std::make_shared<int>(1));
    world.runUntilIdle();
    EXPECT_TRUE(take().empty());
}

} // namespace
