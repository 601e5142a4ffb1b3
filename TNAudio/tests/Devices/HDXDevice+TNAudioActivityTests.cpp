// Tests of activity without exempt processes, the default test, the daemon's players, the playback test and the activity observers.
#include "HDXDevice+TNAudioActivity.h"

#include "AggregateWorld.h"
#include "FreshProcessManager.h"

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"

#include <gtest/gtest.h>

#include <map>

using devices_test::DeviceTestWorld;
using platform::observation::Observable;

namespace {

// Checks which processes count as activity on a device, when flips of that activity are announced,
// which device passes for the default, and when a device change matters to playback. Some tests
// hand HDXProcess objects made here straight to a device's updateActiveProcess; the playback test
// adds a process to the simulated HAL and waits for the shared process manager to see it.
// Announcements counts completed key changes, which arrive only once the world has run.
// Time-dependent results are checked by stepping the world's clock around the expected moment.
std::shared_ptr<HDXProcess> process(int32_t pid, const std::string& name, const std::string& bundleID)
{
    auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
    state->setProcessID(pid);
    state->setName(name);
    state->setBundleID(bundleID);
    return HDXProcess::initWithState(state);
}

// How many will/did pairs each observed key of one device was announced with.
class Announcements {
public:
    // Each observation captures this object's address, so it must stay where it was built. The key
    // pointers are captured as they are, which works because the callers pass string literals.
    Announcements(HDXDevice& device, std::initializer_list<const char*> keys)
    {
        for (const char* key : keys) {
            m_observations.push_back(device.observe(key, Observable::Prior | Observable::New, [this, key](const Observable::Change& change) {
                std::lock_guard lock(m_mutex);
                // The prior notice is skipped, so a will/did pair adds one and not two.
                if (!change.isPrior)
                    ++m_pairs[key];
            }));
        }
    }
    // A key never announced reads as zero; find is used because operator[] would insert an entry
    // and is not available on a const map.
    int pairs(const std::string& key) const
    {
        std::lock_guard lock(m_mutex);
        auto found = m_pairs.find(key);
        return found == m_pairs.end() ? 0 : found->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_pairs;   // Guarded by m_mutex.
    // Declared last and so destroyed first: the observations are released while the map and the
    // mutex they use still exist.
    std::vector<std::shared_ptr<Observable::Observation>> m_observations;
};

} // namespace

// Both exempt processes stay in activeProcesses, which has two entries, while the filtered set is
// empty. Adding the player makes that set exactly one entry and the device active.
TEST(DeviceActivity, ExemptProcessesDoNotMakeADeviceActive)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    auto daemon = process(100, "orbaudiod", "com.velmora.orbaudiod");
    auto agent = process(101, "hlxagent", "");
    auto player = process(200, "Player", "com.example.player");
    ASSERT_TRUE(daemon->isExempt());
    ASSERT_TRUE(agent->isExempt());
    ASSERT_FALSE(player->isExempt());

    // The first argument is the process that starts and the second the one that stops; either may
    // be null.
    speakers->updateActiveProcess(daemon, nullptr, nullptr);
    speakers->updateActiveProcess(agent, nullptr, nullptr);
    EXPECT_EQ(speakers->activeProcesses().size(), 2u);
    EXPECT_TRUE(activeProcessesWithoutExempt(*speakers).empty());
    EXPECT_FALSE(isActiveNonExempt(*speakers));

    speakers->updateActiveProcess(player, nullptr, nullptr);
    EXPECT_EQ(activeProcessesWithoutExempt(*speakers), (HDXProcessSet {player}));
    EXPECT_TRUE(isActiveNonExempt(*speakers));
}

// The counts add up over the steps. When the last player stops, isActiveNonExempt reaches its
// second pair while isActive stays at one, because the exempt process still runs; only its stop
// brings isActive to two.
TEST(DeviceActivity, FlipsAreAnnouncedOnceEachAndOnlyWhenTheyFlip)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    TNAudioActivityObservers observers;
    // These observers make the flips of isActiveNonExempt heard: a device without a bag announces
    // none, as ObserversFollowTheConnectedSet shows.
    updateActivityObservers(world.manager->connectedDevices(), observers);
    Announcements announced(*speakers, {"isActive", "isActiveNonExempt"});
    auto daemon = process(100, "orbaudiod", "com.velmora.orbaudiod");
    auto player = process(200, "Player", "com.example.player");
    auto other = process(201, "Other", "com.example.other");

    struct Step {
        const char* what;
        std::shared_ptr<HDXProcess> added, removed;
        int active, activeNonExempt;   // Pairs announced so far.
    };
    const Step steps[] = {
        {"an exempt process starts", daemon, nullptr, 1, 0},
        {"a player starts", player, nullptr, 1, 1},
        {"another player starts: no flip", other, nullptr, 1, 1},
        {"one player stops: no flip", nullptr, other, 1, 1},
        {"the last player stops", nullptr, player, 1, 2},
        {"the exempt process stops", nullptr, daemon, 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        speakers->updateActiveProcess(step.added, step.removed, nullptr);
        world.world.runUntilIdle();
        EXPECT_EQ(announced.pairs("isActive"), step.active);
        EXPECT_EQ(announced.pairs("isActiveNonExempt"), step.activeNonExempt);
    }
}

// One set of observers is brought in line with three device sets in turn: the same set keeps the
// existing bag, a set without the speakers drops theirs, and the full set gives them a new one.
TEST(DeviceActivity, ObserversFollowTheConnectedSet)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    TNAudioActivityObservers observers;
    const HDXDeviceSet connected = world.manager->connectedDevices();
    updateActivityObservers(connected, observers);
    ASSERT_TRUE(observers.bags.contains(speakers));
    auto first = observers.bags.at(speakers);
    updateActivityObservers(connected, observers);
    EXPECT_EQ(observers.bags.at(speakers), first) << "the same set installs nothing new";
    EXPECT_EQ(observers.bags.size(), connected.size());

    Announcements announced(*speakers, {"isActiveNonExempt"});
    HDXDeviceSet without = connected;
    without.erase(speakers);
    updateActivityObservers(without, observers);
    EXPECT_FALSE(observers.bags.contains(speakers));
    auto player = process(200, "Player", "com.example.player");
    speakers->updateActiveProcess(player, nullptr, nullptr);
    world.world.runUntilIdle();
    EXPECT_EQ(announced.pairs("isActiveNonExempt"), 0) << "a departed device is not followed";

    // Back again: a fresh bag, with the flags as they are now.
    updateActivityObservers(connected, observers);
    ASSERT_TRUE(observers.bags.contains(speakers));
    EXPECT_NE(observers.bags.at(speakers), first);
    // The player became active while nobody followed the device. The fresh bag has to begin from
    // that active state; had it begun from inactive, this stop would be no flip and no pair would
    // come.
    speakers->updateActiveProcess(nullptr, player, nullptr);
    world.world.runUntilIdle();
    EXPECT_EQ(announced.pairs("isActiveNonExempt"), 1);
}

TEST(DeviceActivity, TheDefaultTestComparesResolvedDevices)
{
    DeviceTestWorld world;
    auto manager = world.manager;
    auto speakers = world.device("Speakers", false);
    // The USB device has one UID but is fetched twice, as output and as input, and each side is
    // tested against the default of its own direction.
    auto usbOutput = world.device(devices_test::kUSBUID, false);
    auto mic = world.device("Mic", true);
    auto usbInput = world.device(devices_test::kUSBUID, true);
    auto tracking = startSystemDeviceTracking(*manager);
    // The system output is filled in by the tracking, so the comparisons wait until its first
    // results have arrived.
    world.world.runUntilIdle();
    ASSERT_EQ(currentSystemOutput(*manager), speakers);

    EXPECT_TRUE(isDefaultTN(speakers));
    EXPECT_FALSE(isDefaultTN(usbOutput));
    EXPECT_TRUE(isDefaultTN(virtualDefaultOutput())) << "a placeholder that resolves to the system output";
    EXPECT_TRUE(isDefaultTN(noRedirectDevice()));
    EXPECT_TRUE(isDefaultTN(mic));
    EXPECT_FALSE(isDefaultTN(usbInput));
    tracking.cancel();
}

// A device no daemon hosts gives an empty set of players, which callers can use without a special
// case.
TEST(DeviceActivity, ADeviceTheDaemonDoesNotHostHasNoPlayers)
{
    DeviceTestWorld world;
    EXPECT_TRUE(players(*world.device("Speakers", false)).empty());
}

// The one process plays on Speakers, yet every row is tested against it: that something plays is a
// condition for all devices, and the kind of device then decides. Speakers is the only entry
// without a "virt" or "grup" transport, and the only one whose change counts.
TEST(DeviceActivity, OnlyChangesOfPlainDevicesWhileSomethingPlaysAffectPlayback)
{
    const char* kinds = R"({
      "devices": [
        {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
        {"uid": "TNOutputGroup::Living", "name": "Group", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
        {"uid": "com.velmora.Relaydock:Kitchen", "name": "Kitchen", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
        {"uid": "com.velmora.Wirefold:Mix", "name": "Mix", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
        {"uid": "Builder", "name": "Aggregate", "transport": "grup", "output": {"streams": [{"channels": 2}]}}
      ],
      "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
    })";
    DeviceTestWorld world(kinds);
    // Declared after the world and so destroyed before it: the manager made during this test is
    // forgotten while its HAL still exists.
    FreshProcessManager processes;
    platform::coreaudio::ProcessDescription playing;
    playing.pid = 300;
    playing.bundleID = "com.example.player";
    playing.outputDeviceUIDs = {"Speakers"};
    playing.runningOutput = true;

    struct Row {
        const char* uid;
        bool affects;
    };
    const Row rows[] = {
        {"Speakers", true}, {"TNOutputGroup::Living", false}, {"com.velmora.Relaydock:Kitchen", false},
        {"com.velmora.Wirefold:Mix", false}, {"Builder", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto device = world.device(row.uid, false);
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(changeAffectsPlayback(*device)) << "nothing plays yet";
    }
    AudioObjectID player = world.hal->addProcess(playing);
    // The process manager notices the new process only as the world runs, so the second pass over
    // the rows waits until it is reported active.
    world.world.advanceUntil([&] {
        for (const auto& each : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
            if (each->isActive())
                return true;
        }
        return false;
    }, std::chrono::seconds(5));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        EXPECT_EQ(changeAffectsPlayback(*world.device(row.uid, false)), row.affects);
    }
    // The process is taken away and the news delivered while the manager and the world are both
    // still there.
    world.hal->removeProcess(player);
    world.world.runUntilIdle();
}

// Changes are gathered until 100 ms have passed without another, and then an announcement is made
// only if the preferred source really differs.
TEST(DeviceActivity, ABurstOfAggregateChangesGivesAtMostOnePreferredSourceAnnouncement)
{
    TNAudioRegisterDeviceKeys();
    DeviceTestWorld world(devices_test::kAggregateWorld);
    auto aggregate = world.device("AB", false);
    auto token = observePreferredSourceChanges(aggregate);
    Announcements announced(*aggregate, {"preferredSourceDevice"});
    world.world.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(announced.pairs("preferredSourceDevice"), 0) << "nothing changed since the observer came";

    // Each composition is followed by 20 ms, well inside the 100 ms, so consecutive calls form one
    // burst.
    auto compose = [&](const char* name) {
        devices_test::recompose(world, name, "A", "B");
        world.world.advance(std::chrono::milliseconds(20));
    };
    compose("one");
    compose("two");
    world.world.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(announced.pairs("preferredSourceDevice"), 0) << "the source device is still the aggregate itself";

    // Ignored, the aggregate has no source device: the next burst announces that once.
    setIsIgnored(*aggregate, true);
    compose("three");
    compose("four");
    compose("five");   // 20 ms ago.
    // Counted from "five", this is 20 + 79 = 99 ms, and the next step makes it 101 ms. "three"
    // came 40 ms before "five", so a delay counted from the start of the burst would already have
    // announced here.
    world.world.advance(std::chrono::milliseconds(79));
    EXPECT_EQ(announced.pairs("preferredSourceDevice"), 0) << "100 ms after the last change, not before";
    world.world.advance(std::chrono::milliseconds(2));
    EXPECT_EQ(announced.pairs("preferredSourceDevice"), 1);
    // Another 200 ms leaves room for a late second announcement from the earlier changes of the
    // burst; none may come.
    world.world.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(announced.pairs("preferredSourceDevice"), 1);
    token.cancel();
}
