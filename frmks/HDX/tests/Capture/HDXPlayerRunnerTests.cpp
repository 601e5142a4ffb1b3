// HDXPlayerRunnerTests: output nodes following the devices a player matches, the player's volume, minor updates and their hand-over to the IO block.
#include "HDXPlayerRunner.h"

#include "CaptureTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace capture_test;

namespace {

// A capture whose every channel carries 0.8.
class ConstantCapture : public HDXCapturePlayback {
public:
    uint32_t channelCount() const override { return 2; }
    // Fills the whole buffer whatever the mappings say, so a sample read after a cycle is 0.8
    // times the volume that the player applied.
    void performOutputCycle(uint64_t, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr>) noexcept override
    {
        for (size_t i = 0; i < buffer.sampleCount(); ++i)
            buffer.samples()[i] = 0.8f;
    }
};

// The uid and the straight routes are the same each time, so two configurations from here differ
// just in the device reference and the volume.
HDXPlayer playerOn(const char* reference, double volume = 1.0)
{
    HDXPlayer player;
    player.setUID("player");
    player.setDeviceReference(*HDXDeviceReference::initWithString(reference));
    player.setChannelMappings(std::vector<HDXChannelMappingPtr>{mapping(1, 1), mapping(2, 2)});
    player.setVolume(volume);
    return player;
}

class PlayerRunnerTest : public ::testing::Test {
protected:
    // Stops the player on the runner, where it was started, and then drains what is pending. A
    // test that failed before start() has no player to stop.
    void TearDown() override
    {
        if (player) {
            runner->sync([&] { player->sessionRunnerDidStop(); });
        }
        world.settle();
    }
    // The session runner has to be set before the player is told that the session will start,
    // since its nodes are added to that runner.
    void start(const HDXPlayer& configuration)
    {
        player = HDXPlayerRunner::initWithCapture(capture, configuration);
        player->setSessionRunner(runner);
        runner->sync([&] { player->sessionRunnerWillStart(); });
    }
    // Reads the devices on the runner, in step with the player's other work there. A device
    // without a uid shows up as an empty string instead of being dropped.
    std::vector<std::string> deviceUIDs()
    {
        std::vector<std::string> uids;
        runner->sync([&] {
            for (const auto& device : player->devices())
                uids.push_back(device->deviceUID().value_or(""));
        });
        return uids;
    }
    // One cycle of the node on `uid`, as the session's processing would run it.
    float cycle(const char* uid)
    {
        // Stays -1 when the player has no node for the device, a value the capture cannot produce,
        // so a missing node is not mistaken for silence.
        float first = -1;
        runner->sync([&] {
            auto node = player->nodeForDevice(world.device(uid));
            if (!node)
                return;
            node->preflightIO();
            auto buffer = HDXBuffer::create(2, 16, 48000, true);
            node->ioblock()(0, *buffer);
            first = buffer->samples()[0];
        });
        return first;
    }

    CaptureTestWorld world;
    std::shared_ptr<FakeCaptureRunner> runner = std::make_shared<FakeCaptureRunner>();
    std::shared_ptr<ConstantCapture> capture = std::make_shared<ConstantCapture>();
    std::shared_ptr<HDXPlayerRunner> player;
};

} // namespace

TEST_F(PlayerRunnerTest, NodesFollowTheDevicesThePlayerMatches)
{
    // The default output: the speakers now.
    start(playerOn(R"({"i":false,"dt":"d"})"));
    EXPECT_EQ(deviceUIDs(), std::vector<std::string>({"Speakers"}));
    EXPECT_EQ(runner->nodes().size(), 1u);

    // Still connected, no longer matching: the node moves to the new default.
    world.devices.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, world.devices.id("Dock"));
    world.settle();
    // Settling lets the change reach the device list; the relayed pass then makes the player match
    // its reference again. Without the pass the node would stay where it was.
    runner->relayDevicePass();
    EXPECT_EQ(deviceUIDs(), std::vector<std::string>({"Dock"}));
    EXPECT_EQ(runner->nodes().size(), 1u);

    // Disconnected: its node goes (the default moves on, and the node with it).
    auto dock = world.device("Dock");
    // The device object was fetched before the removal, so the player can still be asked for its
    // node afterwards.
    world.devices.hal->removeDevice(world.devices.id("Dock"));
    world.settle();
    runner->relayDevicePass();
    EXPECT_NE(deviceUIDs(), std::vector<std::string>({"Dock"}));
    runner->sync([&] { EXPECT_FALSE(player->nodeForDevice(dock)); });
    // Which device becomes the default next is left open, so the node count is compared with the
    // devices matched instead of a fixed number.
    EXPECT_EQ(runner->nodes().size(), deviceUIDs().size());
}

TEST_F(PlayerRunnerTest, APlayerOfAnAbsentDeviceGetsANodeWhenTheDeviceConnects)
{
    // A copy of the speakers' description under another uid and name, so the reference to "Late"
    // matches nothing until this device is added.
    auto dock = devices_test::describedDevice("Speakers");
    dock.uid = "Late";
    dock.name = "Late";
    start(playerOn(R"({"uid":"Late","i":false})"));
    EXPECT_TRUE(runner->nodes().empty());
    // Counted before the device appears, so the check below sees just the restart that the new
    // node causes.
    const int restarts = runner->restarts;

    world.devices.hal->addDevice(dock);
    world.settle();
    runner->relayDevicePass();
    EXPECT_EQ(deviceUIDs(), std::vector<std::string>({"Late"}));
    EXPECT_EQ(runner->restarts, restarts + 1);
}

TEST_F(PlayerRunnerTest, TheVolumeScalesTheCaptureOnlyBetweenSilenceAndFull)
{
    struct Row {
        double volume;
        float expected;
    };
    // Near the ends the volume snaps: 0.0005 gives exact silence instead of 0.0004, and 0.9995
    // gives 0.8 instead of 0.7996. Above full it is held, so 1.5 does not yield 1.2. In between it
    // scales, 0.5 times 0.8 being 0.4.
    const Row rows[] = {{0.0005, 0.0f}, {0.5, 0.4f}, {0.9995, 0.8f}, {1.5, 0.8f}};
    start(playerOn(R"({"uid":"Speakers","i":false})"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        auto changed = playerOn(R"({"uid":"Speakers","i":false})");
        changed.setVolume(row.volume);
        // The device reference is unchanged, so the node stays and the new volume has to reach it
        // through the update alone.
        runner->sync([&] { player->update(changed); });
        EXPECT_FLOAT_EQ(cycle("Speakers"), row.expected);
    }
}

TEST_F(PlayerRunnerTest, AMinorUpdateRemapsNodesOnlyWhenTheChannelMapChanged)
{
    start(playerOn(R"({"uid":"Speakers","i":false})"));
    HDXDeviceNodePtr node;
    runner->sync([&] { node = player->nodeForDevice(world.device("Speakers")); });
    ASSERT_TRUE(node);
    const auto mappings = node->channelMappings();

    // Differs from the running player in volume only, which must leave the node's mappings alone.
    auto quieter = playerOn(R"({"uid":"Speakers","i":false})", 0.5);
    runner->sync([&] { player->update(quieter); });
    EXPECT_EQ(node->channelMappings(), mappings);

    auto swapped = quieter;
    swapped.setChannelMappings(std::vector<HDXChannelMappingPtr>{mapping(1, 2), mapping(2, 1)});
    runner->sync([&] { player->update(swapped); });
    // Sorted pairs of source and destination, so the check does not depend on the order in which
    // the node keeps its routes.
    std::vector<std::pair<uint64_t, uint64_t>> routes;
    for (const auto& route : node->channelMappings())
        routes.emplace_back(route->source().number(), route->destination().number());
    std::sort(routes.begin(), routes.end());
    EXPECT_EQ(routes, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 1}}));
    // The same node is still the single one: the swap was applied to it and no replacement was
    // added.
    EXPECT_EQ(runner->nodes(), std::vector<HDXDeviceNodePtr>({node}));
}

// A cycle running while the player is replaced sees the old volume or the new one, never a torn player.
TEST_F(PlayerRunnerTest, CyclesRacingUpdatesSeeWholePlayers)
{
    start(playerOn(R"({"uid":"Speakers","i":false})"));
    HDXDeviceNodePtr node;
    runner->sync([&] {
        node = player->nodeForDevice(world.device("Speakers"));
        node->preflightIO();
    });
    ASSERT_TRUE(node);
    std::atomic<bool> done = false;
    std::thread updater([&] {
        for (int i = 0; i < 2000; ++i) {
            // Alternates between volumes 0.25 and 0.5, that is samples of 0.2 and 0.4. The update
            // is called straight from this thread, not through the runner, so it overlaps the
            // cycles below.
            auto changed = playerOn(R"({"uid":"Speakers","i":false})", i % 2 ? 0.5 : 0.25);
            player->update(changed);
        }
        done = true;
    });
    auto buffer = HDXBuffer::create(2, 16, 48000, true);
    bool whole = true;
    while (!done) {
        node->ioblock()(0, *buffer);
        const float sample = buffer->samples()[0];
        // Exact comparison works here because halving or quartering a float changes just its
        // exponent: 0.8f becomes exactly 0.4f or 0.2f. 0.8 itself is seen until the first update
        // lands.
        whole = whole && (sample == 0.8f || sample == 0.4f || sample == 0.2f);
    }
    updater.join();
    EXPECT_TRUE(whole);
}
