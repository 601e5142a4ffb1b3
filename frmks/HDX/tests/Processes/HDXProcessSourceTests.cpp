// HDXProcessSourceTests: the mode choice on the daemon's status, the HAL-read states, folded passes, virtual processes, and the remote mode.
#include "HDXProcessSource.h"

#include "FakeProcessStateProvider.h"
#include "HDXAudioPolicies.h"
#include "HDXDispatchQueue.h"
#include "HDXProcessState.h"
#include "HDXPropertyListener.h"
#include "ProcessTestWorld.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;

namespace {

// Asks on the source's own queue, so both flags come from one moment between the queue's work
// items. The result is true only for a source that is local and also started; a false result alone
// does not tell remote mode from a source that has not started, which is why most tests pair it
// with the registration count or the published pids.
bool isLocal(const std::shared_ptr<HDXProcessSource>& source)
{
    bool local = false;
    source->queue()->dispatchSync([&] { local = source->isLocal() && source->isStarted(); });
    return local;
}

// Returns the published object itself, not a copy, so callers can compare pointers to see whether
// a state was replaced. A pid that is not published gives null.
std::shared_ptr<HDXProcessState> findState(const HDXProcessStates& states, int32_t pid)
{
    auto found = std::find_if(states.begin(), states.end(), [&](const auto& state) { return state->processID() == pid; });
    return found == states.end() ? nullptr : *found;
}

// Sorted, so comparisons do not depend on the order in which the source publishes. Duplicates are
// kept: a process published twice would give {501, 501} and fail the comparison.
std::vector<int32_t> pids(const HDXProcessStates& states)
{
    std::vector<int32_t> pids;
    for (const auto& state : states)
        pids.push_back(state->processID());
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A source whose notifier calls are counted.
struct CountedSource {
    // The notifier captures this, so the object has to stay where it was built; the atomic member
    // already rules out copying and moving. The source is created before the notifier is added, so
    // a test that compares counts across a step takes the current value as its baseline first.
    explicit CountedSource(std::shared_ptr<HDXProcessStateProvider> provider) : source(HDXProcessSource::create(std::move(provider)))
    {
        source->addUpdateNotifier([this] { ++notifications; });
    }
    std::shared_ptr<HDXProcessSource> source;
    // Atomic because the test thread reads the count while the notifier may run on another thread.
    std::atomic<int> notifications {0};
};

} // namespace

// The rows pin the version threshold at 12.5.0d1: 12.4.9 falls below it, while the first
// development build, an alpha of the same release and 13.0 all pass. A connected daemon that gives
// no version counts as too old, and a good version does not help when the daemon is disconnected.
TEST(HDXProcessSource, ChoosesTheRemoteModeOnlyForAConnectedDaemonNewEnough)
{
    struct Row {
        const char* name;
        bool connected;
        std::optional<std::string> version;
        bool local;
    };
    const Row rows[] = {
        {"disconnected", false, "12.5.0", true},
        {"connected without a version", true, std::nullopt, true},
        {"an older release", true, "12.4.9", true},
        {"the first development build", true, "12.5.0d1", false},
        {"a later alpha", true, "12.5.0a1", false},
        {"a newer release", true, "13.0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        auto daemon = std::make_shared<FakeProcessStateProvider>();
        daemon->setStatus(row.connected, row.version, 400);
        auto source = HDXProcessSource::create(daemon);
        // The mode is chosen by work on the source's queue, so the queue has to settle before the
        // mode or the registrations are read.
        world.settle(source->queue());
        EXPECT_EQ(isLocal(source), row.local);
        // The mode flag could be right while the source still talked to the daemon. A local source
        // must not register at all, and a remote one must register exactly once.
        EXPECT_EQ(daemon->registrations(), row.local ? 0 : 1);
    }
}

TEST(HDXProcessSource, WithoutAProviderStaysLocal)
{
    ProcessTestWorld world;
    // The arguments after the bundle identifier are input devices, output devices, running input
    // and running output, so this process plays to the speakers and records nothing.
    world.addAudioProcess(501, "Player", "com.example.player", {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    auto source = HDXProcessSource::create(nullptr);
    world.settle(source->queue());
    EXPECT_TRUE(isLocal(source));
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({501}));
}

// The HAL knows only pid 501 and the daemon only pid 700, so the published pids show which side
// the states came from after each switch. Installing or removing the shared provider must be
// enough to make the source choose again, without a status notice.
TEST(HDXProcessSource, ALateInstalledProviderTakesOverAndALostOneHandsBack)
{
    ProcessTestWorld world;
    world.addAudioProcess(501, "Player", "com.example.player");
    // The source starts before any daemon client exists, as the process manager may.
    auto source = HDXProcessSource::create(nullptr);
    world.settle(source->queue());
    ASSERT_TRUE(isLocal(source));

    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStatus(true, "13.1.5", 400);
    daemon->setStates({ProcessTestWorld::state(700, "Remote")});
    HDXProcessStateProvider::setShared(daemon);
    world.settle(source->queue());
    EXPECT_FALSE(isLocal(source)) << "the provider installed late is used";
    EXPECT_EQ(daemon->registrations(), 1);
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({700}));

    // Its status notice says the daemon is gone.
    daemon->setStatus(false, std::nullopt, -1);
    // The status is changed first and the notice posted second, so that the source finds the
    // daemon disconnected when it looks again in response.
    platform::observation::NotificationCenter::defaultCenter().post(
        std::string(HDXProcessStateProvider::kStatusDidChangeNotification));
    world.settle(source->queue());
    EXPECT_TRUE(isLocal(source));
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({501}));

    // Back again, then removed: removal alone hands back to the HAL.
    daemon->setStatus(true, "13.1.5", 401);
    platform::observation::NotificationCenter::defaultCenter().post(
        std::string(HDXProcessStateProvider::kStatusDidChangeNotification));
    world.settle(source->queue());
    ASSERT_FALSE(isLocal(source));
    // The daemon still reports a connected status with a good version here, so only the removal
    // can explain the return to local mode. It also clears the process-wide provider, which would
    // otherwise reach the tests that follow.
    HDXProcessStateProvider::setShared(nullptr);
    world.settle(source->queue());
    EXPECT_TRUE(isLocal(source));
}

// The shared provider qualifies for remote mode in every other respect, so the daemon flag alone
// keeps the source local. Without that rule the daemon would ask itself for the states it is meant
// to supply.
TEST(HDXProcessSource, InTheDaemonsOwnProcessStaysLocalWhateverIsInstalled)
{
    ProcessTestWorld world;
    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStatus(true, "13.1.5", 400);
    HDXProcessStateProvider::setShared(daemon);
    HDXProcessStateProvider::setDaemonProcess(true);
    auto source = HDXProcessSource::create(nullptr);
    // The flag is reset before the queue settles, so the source has to take it during creation and
    // keep it. Reading it later, on the queue or on a status change, would see false and choose
    // the remote mode. The reset also keeps the flag from leaking into other tests.
    HDXProcessStateProvider::setDaemonProcess(false);
    world.settle(source->queue());
    // A second chance to switch wrongly: the decision must hold for later status changes, not only
    // for the first choice.
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_TRUE(isLocal(source));
    EXPECT_EQ(daemon->registrations(), 0);
    HDXProcessStateProvider::setShared(nullptr);
}

// Walks one source through local, remote, restarted and local again. Pid 501 exists only in the
// HAL, and 700 and 701 only in the daemon's answers, so each pid list identifies both the side and
// the daemon run it was read from.
TEST(HDXProcessSource, FollowsTheDaemonThroughRestartsAndDisconnection)
{
    ProcessTestWorld world;
    AudioObjectID player = world.addAudioProcess(501, "Player", "com.example.player");
    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStates({ProcessTestWorld::state(700, "Remote")});
    CountedSource counted(daemon);
    auto& source = counted.source;
    world.settle(source->queue());
    ASSERT_TRUE(isLocal(source));
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({501}));

    // Connected: the daemon's states replace the HAL's.
    daemon->setStatus(true, "12.5.0", 400);
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_FALSE(isLocal(source));
    EXPECT_EQ(daemon->registrations(), 1);
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({700}));

    // The same status again changes nothing.
    int notifications = counted.notifications;
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_EQ(daemon->registrations(), 1);
    EXPECT_EQ(counted.notifications, notifications);

    // The daemon restarted: a new port registered with it, its states read.
    platform::mach::PortName firstPort = daemon->latestPort();
    daemon->setStates({ProcessTestWorld::state(701, "Restarted")});
    daemon->setStatus(true, "12.5.0", 401);
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_EQ(daemon->registrations(), 2);
    EXPECT_NE(daemon->latestPort(), firstPort);
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({701}));

    // Gone: back to the HAL, whose process is read again through a fresh listener.
    daemon->setStatus(false, std::nullopt, 0);
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_TRUE(isLocal(source));
    auto state = findState(source->states(), 501);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->processObjectID(), player);
    ASSERT_TRUE(state->listener());
    EXPECT_TRUE(state->listener()->isStarted());
    // Exactly one listener means the one from the first local period was removed on the way to
    // remote mode. Had it stayed, the count would now be 2 and each change would be reported
    // twice.
    EXPECT_EQ(world.hal->listeners().count(player), 1u);
}

TEST(HDXProcessSource, RetriesAFailedRegistrationEverySecondUntilTheStatusChanges)
{
    ProcessTestWorld world;
    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStates({ProcessTestWorld::state(700, "Remote")});
    daemon->failRegistrations(3);
    daemon->setStatus(true, "12.5.0d1", 400);
    CountedSource counted(daemon);
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 1);

    world.world.advance(999ms);
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 1);
    world.world.advance(1ms);
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 2);
    // Failed attempts publish nothing, so observers are not called until the daemon's states have
    // really been read.
    EXPECT_EQ(counted.notifications, 0);

    // A status change tries at once and takes over the pending retry: one
    // attempt per second still, not two.
    world.world.advance(500ms);
    daemon->postStatusChange();
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 3);
    // Had the retry scheduled at 1.0 s survived, it would fire at 2.0 s, inside this step, and the
    // count would reach 4 too early. The delay is counted from the latest attempt at 1.5 s.
    world.world.advance(999ms);
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 3);
    world.world.advance(1ms);
    world.settle(counted.source->queue());
    EXPECT_EQ(daemon->registrations(), 4);
    EXPECT_EQ(pids(counted.source->states()), std::vector<int32_t>({700}));
    EXPECT_EQ(counted.notifications, 1);

    // Five more seconds without an attempt show that success ends the retries.
    world.world.advance(5s);
    EXPECT_EQ(daemon->registrations(), 4);
}

TEST(HDXProcessSource, KeepsTheLastStatesWhenTheDaemonCannotBeRead)
{
    ProcessTestWorld world;
    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStates({ProcessTestWorld::state(700, "First"), ProcessTestWorld::state(701, "Second")});
    daemon->setStatus(true, "12.5.0", 400);
    CountedSource counted(daemon);
    world.settle(counted.source->queue());
    ASSERT_EQ(pids(counted.source->states()), std::vector<int32_t>({700, 701}));
    int notifications = counted.notifications;

    // Only the next request fails. The source must not take that failure for an empty process
    // list: both states stay published and observers are not told of anything.
    daemon->failStateRequests(1);
    ASSERT_TRUE(daemon->signalChange());
    world.settle(counted.source->queue());
    // One request came from the first connection and one from the message just sent, so a failed
    // read is not repeated until another message arrives.
    EXPECT_EQ(daemon->stateRequests(), 2);
    EXPECT_EQ(pids(counted.source->states()), std::vector<int32_t>({700, 701}));
    EXPECT_EQ(counted.notifications, notifications);

    // The next message reads again; every message notifies, changed or not.
    daemon->setStates({ProcessTestWorld::state(701, "Second")});
    ASSERT_TRUE(daemon->signalChange());
    world.settle(counted.source->queue());
    EXPECT_EQ(pids(counted.source->states()), std::vector<int32_t>({701}));
    EXPECT_EQ(counted.notifications, notifications + 1);
}

// Each row sets what the HAL reports for one process and what the source should make of it. Listed
// devices count as active only in the direction that is running, and devices the manager does not
// list are dropped. Running output is withheld when the driver's clock is the only output device,
// yet an unlisted device keeps it: {"HDX:Unlisted"} gives no active devices but still true.
TEST(HDXProcessSource, ReadsEachProcesssDevicesFromTheHAL)
{
    using Devices = std::vector<std::string>;
    struct Row {
        const char* name;
        Devices inputs;
        Devices outputs;
        bool runningInput;
        bool runningOutput;
        bool hogsSpeakers;
        bool mixdown;
        Devices expected;   // "mixdown" stands for the stereo mixdown device.
        bool expectedRunningOutput;
    };
    const char* speakers = ProcessTestWorld::kSpeakersUID;
    const char* microphone = ProcessTestWorld::kMicrophoneUID;
    const char* clock = ProcessTestWorld::kClockUID;
    const Row rows[] = {
        {"output to a known device", {}, {speakers}, false, true, false, false, {speakers}, true},
        {"output reaches the mixdown when it exists", {}, {speakers}, false, true, false, true, {"mixdown", speakers}, true},
        {"recording", {microphone}, {}, true, false, false, false, {microphone}, false},
        {"devices listed but not running", {microphone}, {speakers}, false, false, false, false, {}, false},
        {"output only to the driver's clock device", {}, {clock}, false, true, false, false, {}, false},
        {"output only to an unlisted device that is no clock", {}, {"HDX:Unlisted"}, false, true, false, false, {}, true},
        {"holding the speakers exclusively", {}, {speakers}, false, true, true, false, {speakers}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The policies object is shared and outlives the world, so each row sets it before
        // building its world and switches it off again at the end.
        HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(row.mixdown);
        ProcessTestWorld world;
        world.addOutputDevice("HDX:Unlisted");
        world.addAudioProcess(501, "Player", "com.example.player", row.inputs, row.outputs, row.runningInput, row.runningOutput);
        // The speakers name pid 501 as the holder of exclusive access. The source has to find this
        // on the device, since nothing in the process's own device lists says it.
        if (row.hogsSpeakers)
            world.hal->setProperty(world.speakersID, {kFourCC("oink"), kAudioObjectPropertyScopeGlobal, 0},
                platform::coreaudio::HALPropertyStore::scalar(501));
        auto source = HDXProcessSource::create(nullptr);
        world.settle(source->queue());

        auto state = findState(source->states(), 501);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->name(), "Player");
        EXPECT_EQ(state->bundleID(), "com.example.player");
        EXPECT_FALSE(state->isVirtual());
        // Activity follows the HAL's running flags, not the filtered result: the clock row is
        // active although its device set is empty and its running output is false.
        EXPECT_EQ(state->isActive(), row.runningInput || row.runningOutput);
        EXPECT_EQ(state->isRunningOutput(), row.expectedRunningOutput);
        auto manager = HDXDeviceManager::sharedDeviceManager();
        HDXDeviceSet expected;
        for (const std::string& uid : row.expected) {
            std::string lookup = uid == "mixdown" ? std::string(HDXStereoMixdownDeviceUID) : uid;
            // The second argument selects the input side, which only the microphone needs.
            auto device = manager->deviceWithDeviceUID(&lookup, uid == microphone);
            // Stops here for a device the manager does not know; otherwise a null entry would go
            // into the expected set and the later mismatch would hide the cause.
            ASSERT_TRUE(device) << uid;
            expected.insert(device);
        }
        EXPECT_EQ(state->activeDevices(), expected);
        EXPECT_EQ(state->hoggingDevices(), row.hogsSpeakers ? HDXDeviceSet({world.speakers()}) : HDXDeviceSet());
        HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(false);
    }
}

// Observers may hold on to a state they were given, so a change has to publish a new object and
// leave the old one as it was. The listener counts check that following a process starts and ends
// with its HAL object, not with its pid.
TEST(HDXProcessSource, FollowsTheProcessListAndReplacesPublishedStatesByCopies)
{
    ProcessTestWorld world;
    AudioObjectID player = world.addAudioProcess(501, "Player", "", {}, {ProcessTestWorld::kSpeakersUID});
    CountedSource counted(nullptr);
    world.settle(counted.source->queue());
    auto before = findState(counted.source->states(), 501);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->isActive());

    world.hal->setProcessRunning(player, false, true);
    world.settle(counted.source->queue());
    auto after = findState(counted.source->states(), 501);
    ASSERT_TRUE(after);
    // Compares pointers, not contents: the pid is the same, but the object must be another one.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isActive());
    EXPECT_FALSE(before->isActive()) << "a published state changed in place";

    world.addAudioProcess(502, "Recorder");
    world.settle(counted.source->queue());
    EXPECT_EQ(pids(counted.source->states()), std::vector<int32_t>({501, 502}));

    // The HAL replaced the player's object: the new one is followed.
    world.hal->removeProcess(player);
    // Removal and addition settle together, so the source may see a list in which pid 501 never
    // went missing and only the object ID changed. Matching by pid alone would keep the listener
    // on the dead object and miss every later change.
    AudioObjectID replaced = world.addAudioProcess(501, "Player");
    world.settle(counted.source->queue());
    auto state = findState(counted.source->states(), 501);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->processObjectID(), replaced);
    EXPECT_EQ(world.hal->listeners().count(player), 0u);
    EXPECT_EQ(world.hal->listeners().count(replaced), 1u);

    world.hal->removeProcess(replaced);
    world.settle(counted.source->queue());
    EXPECT_EQ(pids(counted.source->states()), std::vector<int32_t>({502}));
    EXPECT_EQ(world.hal->listeners().count(replaced), 0u);
}

// Reads of one followed property serve as the measure of passes, since a pass over the process
// reads it once.
TEST(HDXProcessSource, FoldsABurstOfChangesIntoOnePass)
{
    ProcessTestWorld world;
    AudioObjectID player = world.addAudioProcess(501, "Player", "", {}, {ProcessTestWorld::kSpeakersUID});
    CountedSource counted(nullptr);
    world.settle(counted.source->queue());
    size_t reads = world.hal->callCount(player, kFourCC("pir?"), platform::coreaudio::HALCall::GetData);
    int notifications = counted.notifications;

    // Ten notifications while the source's queue is busy: each only marks
    // the process; the one pass that follows reads it once.
    counted.source->queue()->dispatchSync([&] {
        for (int index = 0; index < 10; ++index) {
            // Index 9 is odd, so the burst ends with output running. The state therefore differs
            // from the idle one published before, and the single notification is expected.
            world.hal->setProcessRunning(player, false, index % 2 == 1);
        }
        // Delivers the HAL's notifications while the queue is still held. Left for later, they
        // could arrive in between passes and cause more than one read.
        platform::coreaudio::HALBackend::current()->settleNotifications();
    });
    world.settle(counted.source->queue());
    EXPECT_EQ(world.hal->callCount(player, kFourCC("pir?"), platform::coreaudio::HALCall::GetData), reads + 1);
    EXPECT_EQ(counted.notifications, notifications + 1);

    // Properties the source does not follow queue nothing.
    world.hal->propertiesChanged(player, {{kFourCC("spsi"), kAudioObjectPropertyScopeGlobal, 0}});
    world.settle(counted.source->queue());
    EXPECT_EQ(world.hal->callCount(player, kFourCC("pir?"), platform::coreaudio::HALCall::GetData), reads + 1);
}

// Virtual processes have no HAL object behind them, so the source has to remember them itself:
// hidden while the daemon's states are published, and shown again on return to local mode without
// being added a second time.
TEST(HDXProcessSource, PublishesVirtualProcessesInLocalModeOnly)
{
    ProcessTestWorld world;
    auto daemon = std::make_shared<FakeProcessStateProvider>();
    daemon->setStates({ProcessTestWorld::state(700, "Remote")});
    CountedSource counted(daemon);
    auto& source = counted.source;
    world.settle(source->queue());

    auto reference = *HDXProcessReference::initWithProcessID(9001);
    auto added = HDXProcessState::initWithReference(reference);
    added->setProcessID(9001);
    added->setName("Virtual");
    added->setVirtual(true);
    source->addVirtualProcess(added);
    world.settle(source->queue());
    auto published = findState(source->states(), 9001);
    ASSERT_TRUE(published);
    EXPECT_TRUE(published->isVirtual());
    EXPECT_FALSE(published->isActive());

    // The update is made on a copy, so the object handed over by the add is not changed behind the
    // source's back. The copy keeps the reference that identifies the process.
    auto updated = added->copy();
    updated->setActive(true);
    updated->setActiveDevices({world.speakers()});
    source->updateVirtualProcess(updated);
    world.settle(source->queue());
    published = findState(source->states(), 9001);
    ASSERT_TRUE(published);
    EXPECT_TRUE(published->isActive());
    EXPECT_EQ(published->activeDevices(), HDXDeviceSet({world.speakers()}));
    // Being active on an output device does not imply running output for a virtual process; that
    // flag was never set on the update.
    EXPECT_FALSE(published->isRunningOutput());

    daemon->setStatus(true, "12.5.0", 400);
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_EQ(pids(source->states()), std::vector<int32_t>({700}));

    daemon->setStatus(false, std::nullopt, 0);
    daemon->postStatusChange();
    world.settle(source->queue());
    EXPECT_TRUE(findState(source->states(), 9001));
    // Removal needs only the reference, not the state object that was added or last updated.
    source->removeVirtualProcess(reference);
    world.settle(source->queue());
    EXPECT_FALSE(findState(source->states(), 9001));
}

TEST(HDXProcessSourceDeathTest, VirtualProcessMisuseStopsTheProcess)
{
    // This style runs the test binary afresh for the child process instead of continuing from a
    // fork, which matters where other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        bool addFirst;
        bool update;
        const char* message;
    };
    const Row rows[] = {
        {"added twice", true, false, "added twice"},
        {"updated without being added", false, true, "never added"},
    };
    // The first row adds twice and the second updates a process that was never added. The whole
    // body runs in the child, so the world and source built there do not touch this process. The
    // message must match the child's error output, so a death for some other reason fails the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(
            {
                ProcessTestWorld world;
                auto source = HDXProcessSource::create(nullptr);
                auto state = ProcessTestWorld::state(9001, "Virtual");
                state->setVirtual(true);
                if (row.addFirst)
                    source->addVirtualProcess(state);
                if (row.update)
                    source->updateVirtualProcess(state);
                else
                    source->addVirtualProcess(state);
            },
            row.message);
    }
}
