// Tests of activity without exempt processes, the daemon's players and whether a change of a device can interrupt playback.
#include "HDXDevice+TNAudioActivity.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"

#include <gtest/gtest.h>

using devices_test::DeviceTestWorld;

namespace {

std::shared_ptr<HDXProcess> process(int32_t pid, const std::string& name, const std::string& bundleID)
{
    auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
    state->setProcessID(pid);
    state->setName(name);
    state->setBundleID(bundleID);
    return HDXProcess::initWithState(state);
}

} // namespace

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

    speakers->updateActiveProcess(daemon, nullptr, nullptr);
    speakers->updateActiveProcess(agent, nullptr, nullptr);
    EXPECT_EQ(speakers->activeProcesses().size(), 2u);
    EXPECT_TRUE(activeProcessesWithoutExempt(*speakers).empty());
    EXPECT_FALSE(isActiveNonExempt(*speakers));

    speakers->updateActiveProcess(player, nullptr, nullptr);
    EXPECT_EQ(activeProcessesWithoutExempt(*speakers), (HDXProcessSet {player}));
    EXPECT_TRUE(isActiveNonExempt(*speakers));
}

TEST(DeviceActivity, ADeviceTheDaemonDoesNotHostHasNoPlayers)
{
    DeviceTestWorld world;
    EXPECT_TRUE(players(*world.device("Speakers", false)).empty());
}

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
    world.hal->removeProcess(player);
    world.world.runUntilIdle();
}
