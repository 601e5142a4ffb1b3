// TNAudioTapTargetsTests: the tap manager's rules as tables: which outputs it tracks per pass, on-demand taps and references, a device tap's source volume and channels, the players' device and volume, leadouts.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "HDXDevice+TNAudioVirtualVolume.h"
#include "TNTap.h"
#include "TNAudio/tests/Taps/TapManagerTestWorld.h"

using namespace std::chrono_literals;

namespace {

// Each output stands for one case in the tables: idle, played on, mix-down, many channels,
// Bluetooth. The default speakers come from the base world. No manager exists until a test calls
// start(), so the helpers that reach through `tap` may be used only after that.
class TapRules : public ::testing::Test, public TapManagerTestWorld {
protected:
    TapRules()
    {
        headphones = addOutput("Headphones");
        playing = addOutput("Playing");
        // The mix-down device is recognised by this UID, so the output needs exactly this one.
        mixdown = addOutput(std::string(HDXStereoMixdownDeviceUID));
        interface = addOutput("Interface", 6);
        bluetooth = addOutput("Headset", 2, kAudioDeviceTransportTypeBluetooth);
        // The source's player plays on "Playing".
        addAudioProcess(401, "Player", kPlayerBundleID, {}, {"Playing"}, false, true);
        // Lets the new process and its output be noticed before a test starts a manager.
        world.advance(100ms);
    }

    // Runs `work` on the manager's update queue, waits for it and passes its result back, so the
    // tests call the manager's rules on the queue it uses for its own updates.
    template<typename F>
    auto onUpdateQueue(F&& work)
    {
        return tap->updateQueue()->sync(std::forward<F>(work));
    }
    // makeSource returns a source together with its players; this keeps the source and playersOn
    // keeps the players.
    HDXSource sourceOn(const std::shared_ptr<HDXDevice>& device, uint32_t channels = 2,
        TNAudioTapUpdatePass pass = TNAudioTapUpdatePass::Primary)
    {
        return onUpdateQueue([&] { return tap->makeSource(device, channels, {player()}, pass).first; });
    }
    std::vector<HDXPlayer> playersOn(const std::shared_ptr<HDXDevice>& device)
    {
        return onUpdateQueue([&] { return tap->makeSource(device, 2, {player()}, TNAudioTapUpdatePass::Primary).second; });
    }

    std::shared_ptr<HDXDevice> headphones, playing, mixdown, interface, bluetooth;
};

// A player without a device UID gives an empty string, so a comparison fails with a readable
// message instead of throwing.
std::string uidOf(const HDXPlayer& player)
{
    return player.deviceReference().deviceUID().value_or("");
}

} // namespace

TEST_F(TapRules, TracksTheDefaultThePlayedAndTheStillTappedDevicesPerPass)
{
    auto config = applicationConfig();
    config.excludeDevices = {interface};
    start(config);
    const auto speakers = this->speakers();
    // The speakers' tap stays while the default moves to the headphones.
    hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, headphones->deviceID());
    world.advance(100ms);
    // The speakers are no longer the default and the player is not on them, so this tap is the one
    // reason left to track them. Without it both speaker rows would be testing an idle device.
    ASSERT_TRUE(tap->deviceTaps().count(speakers));

    struct Row { const char* name; std::shared_ptr<HDXDevice> device; TNAudioTapUpdatePass pass; bool tracked; };
    const Row rows[] = {
        {"the default", headphones, TNAudioTapUpdatePass::Final, true},
        {"played by the source", playing, TNAudioTapUpdatePass::Initial, true},
        {"still tapped, before the final pass", speakers, TNAudioTapUpdatePass::Primary, true},
        {"still tapped, in the final pass", speakers, TNAudioTapUpdatePass::Final, false},
        {"the mix-down device of a source that does not mix down", mixdown, TNAudioTapUpdatePass::Primary, false},
        {"excluded", interface, TNAudioTapUpdatePass::Primary, false},
        {"idle", bluetooth, TNAudioTapUpdatePass::Primary, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(onUpdateQueue([&] { return tap->shouldTrack(row.device, row.pass); }), row.tracked);
    }
}

TEST_F(TapRules, MayTapOnDemandOnlyWhereNothingSaysTheTapIsNeededNow)
{
    const auto speakers = this->speakers();
    auto& engine = *TNAudio::shared();
    auto exclusive = applicationConfig();
    exclusive.variety = std::string(HDXTapVarietySystem);
    exclusive.isExclusive = true;
    struct Row {
        const char* name; TNAudioTapConfig config; float volume; bool enforce; std::shared_ptr<HDXDevice> device; bool onDemand;
    };
    // Rows are best read in pairs. On the headphones, going from volume 1 to 0 turns true into
    // false, and enforcing turns a muted source back to true even on the default output. The
    // exclusive system tap stays true at volume 0, so muting does not rule it out; being on the
    // default output does.
    const Row rows[] = {
        {"an idle output", applicationConfig(), 1, false, headphones, true},
        {"the default output", applicationConfig(), 1, false, speakers, false},
        {"a muted source", applicationConfig(), 0, false, headphones, false},
        {"a muted source, enforced", applicationConfig(), 0, true, speakers, true},
        {"the mix-down device", applicationConfig(), 1, false, mixdown, false},
        {"an exclusive system tap off the default", exclusive, 0, false, headphones, true},
        {"an exclusive system tap on the default", exclusive, 1, false, speakers, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The switch belongs to the shared engine and outlives a row, so each row sets it, also to
        // false, and the test turns it off at the end for those that follow.
        engine.setEnforceOnDemandTaps(row.enforce);
        start(row.config, model(row.volume));
        EXPECT_EQ(onUpdateQueue([&] { return tap->canTapOnDemand(row.device); }), row.onDemand);
        // start() simply overwrites `tap`, so the row's manager has to be invalidated and settled
        // before the next one is made.
        end();
    }
    engine.setEnforceOnDemandTaps(false);
}

TEST_F(TapRules, GivesEachKindOfTapItsOnDemandReference)
{
    auto& engine = *TNAudio::shared();
    auto bound = applicationConfig();
    bound.targetDevice = {headphones};
    auto fixed = applicationConfig();
    fixed.supportsOnDemand = false;
    struct Row {
        const char* name; TNAudioTapConfig config; bool active; bool enforce; TNAudioTapUpdatePass pass; bool onDemand;
    };
    // Enforcing does not win everywhere: an active application and a config without on-demand
    // support still get a plain reference. The config bound to a device gets the on-demand one
    // although its source is active and the pass is the final one.
    const Row rows[] = {
        {"idle, before the final pass", applicationConfig(), false, false, TNAudioTapUpdatePass::Primary, true},
        {"idle, final pass, on the default", applicationConfig(), false, false, TNAudioTapUpdatePass::Final, false},
        {"active application", applicationConfig(), true, false, TNAudioTapUpdatePass::Primary, false},
        {"active application, enforced", applicationConfig(), true, true, TNAudioTapUpdatePass::Final, false},
        {"bound to a device, enforced", bound, true, true, TNAudioTapUpdatePass::Final, true},
        {"without on-demand support, enforced", fixed, false, true, TNAudioTapUpdatePass::Primary, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto config = row.config;
        // applicationConfig() hands out one static tracker for the whole program. Setting that one
        // active would leak into later rows and tests, so each row gets its own.
        config.tapActivity = TNAudioTapActivityTracker::create(60);
        if (row.active) {
            config.tapActivity->setActive();
            world.advance(10ms);
            // Activity shows only after the world has moved on. Without this check an active row
            // could run with an idle tracker and test the wrong case.
            ASSERT_TRUE(config.tapActivity->isActive());
        }
        engine.setEnforceOnDemandTaps(row.enforce);
        start(config);
        EXPECT_EQ(sourceOn(speakers(), 2, row.pass).deviceReference().isOnDemand(), row.onDemand);
        end();
    }
    engine.setEnforceOnDemandTaps(false);
    // Counted after the loop over all rows, so it proves that the line was logged but not by which
    // row.
    EXPECT_GE(count(" enforcing non-on-demand for "), 1u);
}

TEST_F(TapRules, AMixDownSourceIsSilentOffItsDeviceAndItsPlayerFollowsThePlayersOutput)
{
    auto config = applicationConfig({mixdown});
    config.stereoMixDown = true;
    start(config);
    // The same source is built for two devices: silent on the speakers, at full volume and always
    // muting on the mix-down device.
    EXPECT_EQ(sourceOn(speakers()).volume(), 0.0);
    EXPECT_EQ(sourceOn(mixdown).volume(), 1.0);
    EXPECT_EQ(sourceOn(mixdown).mutingMode(), HDXMutingModeAlways);
    const auto players = playersOn(mixdown);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(uidOf(players.front()), "Playing") << "where the first captured process plays";
}

TEST_F(TapRules, MapsTapChannelsToTheDeviceChannelsItHas)
{
    start();
    const auto preferred = interface->preferredChannelsForCurrentLayout();
    // The table below reads elements 0 to 5, so a shorter list has to stop the test here.
    ASSERT_EQ(preferred.size(), 6u);
    struct Row { const char* name; std::shared_ptr<HDXDevice> device; uint32_t channels; std::vector<std::string> sources; };
    // Two channels are named by side, more than two by number. Six tap channels on the two-channel
    // headphones give just the mappings 1 to 1 and 2 to 2; channels 3 to 6 are dropped.
    const Row rows[] = {
        {"two channels", headphones, 2, {"L", "R"}},
        {"six on six", interface, 6,
            {std::to_string(preferred[0]), std::to_string(preferred[1]), std::to_string(preferred[2]), std::to_string(preferred[3]),
                std::to_string(preferred[4]), std::to_string(preferred[5])}},
        {"six on a narrower device", headphones, 6, {"1", "2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mappings = sourceOn(row.device, row.channels).channelMappings();
        std::vector<std::string> sources;
        for (size_t i = 0; i < mappings.size(); ++i) {
            sources.push_back(mappings[i]->source().description());
            // Destinations count from one without gaps, whatever the source channel is: mapping 0
            // goes to channel 1.
            EXPECT_EQ(mappings[i]->destination().description(), std::to_string(i + 1));
        }
        EXPECT_EQ(sources, row.sources);
    }
}

TEST_F(TapRules, ShortensTheLeadoutOnBluetoothAndDropsItForOnDemandBluetooth)
{
    auto config = applicationConfig();
    config.leadout = 5.0;
    start(config);
    auto& engine = *TNAudio::shared();
    struct Row { const char* name; std::shared_ptr<HDXDevice> device; bool onDemandBluetooth; double leadout; };
    const Row rows[] = {
        {"wired", headphones, false, 5.0},
        {"Bluetooth", bluetooth, false, 2.0},
        {"Bluetooth on demand", bluetooth, true, 0.0},
        {"wired, Bluetooth on demand", headphones, true, 5.0},
    };
    // One manager serves all rows, because leadout() follows the engine's switch at the time of
    // the call. The last row shows that the switch leaves a wired device at its configured 5.0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setOnDemandBluetoothAudio(row.onDemandBluetooth);
        EXPECT_EQ(tap->leadout(*row.device), row.leadout);
    }
    engine.setOnDemandBluetoothAudio(false);
}

TEST_F(TapRules, PlaysAtTheSquareOfTheVirtualVolumeDownToItsFloor)
{
    auto local = applicationConfig({headphones});
    local.needsLocalPlayback = true;
    struct Row { const char* name; TNAudioTapConfig config; double virtualVolume; double volume; };
    // 0.5 squared is 0.25. 0.03 squared is 0.0009, which the floor turns into exact silence; the
    // tolerance of 1e-9 is fine enough to tell the two apart. Local playback silences the player
    // even at full virtual volume.
    const Row rows[] = {
        {"full", applicationConfig({headphones}), 1.0, 1.0},
        {"half", applicationConfig({headphones}), 0.5, 0.25},
        {"0.03 squared is under the floor", applicationConfig({headphones}), 0.03, 0.0},
        {"played locally", local, 1.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSVKVolume(*headphones, row.virtualVolume);
        start(row.config);
        EXPECT_NEAR(onUpdateQueue([&] { return tap->playerVolume(headphones); }), row.volume, 1e-9);
        end();
    }
    setSVKVolume(*headphones, 1.0);
}
