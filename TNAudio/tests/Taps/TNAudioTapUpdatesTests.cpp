// TNAudioTapUpdatesTests: bringing running players and tap configurations up to fresh ones, the start delay, the release and the log line.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXSource.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"

#include "TNAudio/tests/Processes/ProcessManagerTestWorld.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// UID and channel mapping are fixed, so two players made here differ only in the arguments, and an
// update can match them as the same player.
HDXPlayer player(double volume, std::string_view runMode = HDXRunModeWhenActive)
{
    HDXPlayer player;
    player.setUID("player");
    player.setVolume(volume);
    player.setRunMode(runMode);
    player.setChannelMappings(std::vector{HDXChannelMapping::create(HDXChannel(1u), HDXChannel(1u))});
    return player;
}

// Two configs made with the same arguments are equal in all that an update compares, so each case
// below changes one thing and sees its effect alone.
HDXTapConfig tap(std::vector<HDXPlayer> players, std::string_view variety = HDXTapVarietyApplication)
{
    HDXTapConfig config;
    config.setUID("tap");
    config.setFrameCount(512);
    config.setSampleRate(48000);
    config.setPlayers(std::move(players));
    config.setVariety(variety);
    HDXSource source;
    source.setUID("source");
    std::vector<HDXSource> sources{source};
    config.setSources(&sources);
    return config;
}

} // namespace

TEST(TNAudioTapUpdates, APlayerTakesAVolumeOnlyBeyondATenthOfAPercent)
{
    struct Row { const char* name; double from; double to; bool changes; };
    // The threshold is an absolute step of 0.001, not a share of the old volume: 0.5 to 0.5009 is
    // 0.18 percent of 0.5, yet the step of 0.0009 is too small. The last row, a step of 0.0015
    // downwards, shows that the direction does not matter.
    const Row rows[] = {
        {"0.5 to 0.5009", 0.5, 0.5009, false},
        {"0.5 to 0.502", 0.5, 0.502, true},
        {"0.5 to 0.4985", 0.5, 0.4985, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto running = player(row.from);
        // The first player is changed in place and the result tells whether anything was copied,
        // so both are checked.
        EXPECT_EQ(TNAudioTap::updatePlayer(running, player(row.to)), row.changes);
        EXPECT_DOUBLE_EQ(running.volume(), row.changes ? row.to : row.from);
    }
    // Equal volumes, so the update has to be caused by the run mode or the channel map.
    auto running = player(1);
    auto fresh = player(1, HDXRunModeAlways);
    fresh.setChannelMappings(std::vector{HDXChannelMapping::create(HDXChannel(1u), HDXChannel(2u))});
    EXPECT_TRUE(TNAudioTap::updatePlayer(running, fresh));
    EXPECT_EQ(running.runMode(), HDXRunModeAlways);
    EXPECT_TRUE(running.channelMap()->isEqual(*fresh.channelMap()));
    EXPECT_FALSE(TNAudioTap::updatePlayer(running, fresh)) << "nothing left to copy";
}

TEST(TNAudioTapUpdates, ARunningTapTakesOnlyWhatChanged)
{
    {
        SCOPED_TRACE("identical");
        auto running = tap({player(0.5)});
        // Null means that the running tap needs no update; otherwise the result is the address of
        // `running` itself, already brought up to date.
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, tap({player(0.5)})), nullptr);
    }
    {
        SCOPED_TRACE("the leadout alone");
        auto running = tap({player(0.5)});
        auto fresh = tap({player(0.5)});
        fresh.setLeadout(4);
        // A different leadout neither triggers an update nor gets copied, as the 0 below confirms.
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, fresh), nullptr);
        EXPECT_EQ(running.leadout(), 0);
    }
    {
        SCOPED_TRACE("a new rate and a player's volume");
        auto running = tap({player(0.5)});
        auto fresh = tap({player(0.8)});
        fresh.setSampleRate(44100);
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, fresh), &running);
        EXPECT_EQ(running.sampleRate(), 44100);
        EXPECT_DOUBLE_EQ(running.players()[0].volume(), 0.8);
    }
    {
        SCOPED_TRACE("a variety change keeps the old players' volumes");
        auto running = tap({player(0.5)});
        // The fresh player's 0.8 is not taken along with the new variety, although the same volume
        // change is copied in the case before.
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, tap({player(0.8)}, HDXTapVarietySystem)), &running);
        EXPECT_EQ(running.variety(), HDXTapVarietySystem);
        EXPECT_DOUBLE_EQ(running.players()[0].volume(), 0.5);
    }
    {
        SCOPED_TRACE("another number of players replaces them");
        auto running = tap({player(0.5)});
        auto second = player(0.3);
        // A UID of its own makes this a second player rather than a repeat of the first.
        second.setUID("second");
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, tap({player(0.5), second})), &running);
        EXPECT_EQ(running.players().size(), 2u);
    }
    {
        SCOPED_TRACE("a source's muting mode");
        auto running = tap({player(0.5)});
        auto fresh = tap({player(0.5)});
        // This is a copy, so the edited list has to be set on the config again to count.
        auto sources = fresh.sources();
        sources[0].setMutingMode(HDXMutingModeAlways);
        fresh.setSources(&sources);
        EXPECT_EQ(TNAudioTap::updatedTapConfig(running, fresh), &running);
        EXPECT_EQ(running.sources()[0].mutingMode(), HDXMutingModeAlways);
    }
}

TEST(TNAudioTapUpdates, AnIdleSourceWaitsTenSecondsUnlessSomethingWantsItAtOnce)
{
    ProcessManagerTestWorld world;
    world.setRunningApplications({{1200, "com.example.music"}});
    const AudioObjectID music = world.addAudioProcess(1200, "Music", "com.example.music", {}, {"Speakers"}, false, false);
    world.world.advance(std::chrono::seconds(1));
    const auto speakers = world.speakers();
    // The source's own references, as its configuration carries them.
    ASSERT_EQ(world.manager->processes().size(), 1u);
    const auto source = *world.manager->processes().begin();
    auto tracker = TNAudioTapActivityTracker::create(60);
    // The baseline that gets the full wait: an application tap with no target devices, supporting
    // on-demand, whose tracker was never set active. Each later check departs from it in one
    // respect and expects no wait.
    const TNAudioTapConfig base(std::string(HDXTapVarietyApplication), {}, source->hdxReferences(), false, tracker);
    const TNAudioTapModel loud(1, false, {}, "Music", false, false);
    EXPECT_EQ(TNAudioTap::tapStartDelay(*speakers, base, loud, false), 10.0) << "idle, nothing of it playing";

    // `change` is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Row { const char* name; void (*change)(TNAudioTapConfig&); float volume; bool onDemand; };
    const Row rows[] = {
        {"on demand", [](TNAudioTapConfig&) { }, 1, true},
        {"quiet", [](TNAudioTapConfig&) { }, 0.5f, false},
        {"system", [](TNAudioTapConfig& c) { c.variety = HDXTapVarietySystem; }, 1, false},
        {"bound to a device", [](TNAudioTapConfig& c) { c.targetDevice = {noRedirectDevice()}; }, 1, false},
        {"never on demand", [](TNAudioTapConfig& c) { c.supportsOnDemand = false; }, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one row's change out of the next.
        auto config = base;
        row.change(config);
        EXPECT_EQ(TNAudioTap::tapStartDelay(*speakers, config, TNAudioTapModel(row.volume, false, {}, "Music", false, false),
                      row.onDemand),
            0.0);
    }
    const TNAudioTapConfig redirecting(std::string(HDXTapVarietyApplication), {speakers}, base.processes, false, tracker);
    EXPECT_EQ(TNAudioTap::tapStartDelay(*speakers, redirecting, loud, false), 0.0) << "redirecting";

    auto active = base;
    // Copying the config copies only the pointer to the tracker. Setting the shared one active
    // would make `base` active too, and the last check would pass for the wrong reason.
    active.tapActivity = TNAudioTapActivityTracker::create(60);
    active.tapActivity->setActive();
    world.world.runUntilIdle();
    ASSERT_TRUE(active.tapActivity->isActive());
    EXPECT_EQ(TNAudioTap::tapStartDelay(*speakers, active, loud, false), 0.0) << "the source is active";

    // Kept for last, because once the process plays on the speakers `base` itself no longer waits.
    // The second that follows lets the change reach the process references in the config.
    world.hal->setProcessRunning(music, false, true);
    world.world.advance(std::chrono::seconds(1));
    EXPECT_EQ(TNAudioTap::tapStartDelay(*speakers, base, loud, false), 0.0) << "one of its processes plays there";
}

TEST(TNAudioTapUpdates, ReleasesOnTheMainQueueAndCountsContextsInOneLine)
{
    platform::testing::World world;
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> watch = object;
    // Moving the pointer in leaves the pending release as the sole owner; a copy kept here would
    // hold the object alive past the main queue's run.
    TNAudioTap::releaseOnMainQueue(std::move(object));
    EXPECT_FALSE(watch.expired()) << "held until the main queue runs";
    world.runUntilIdle();
    EXPECT_TRUE(watch.expired());
    // Music is passed first and Chat printed first: the entries come out sorted by name, so the
    // line does not depend on the order they were given in.
    EXPECT_EQ(TNAudioTap::activeContextsLogLine(3, {{"Music (application)", 2}, {"Chat (application)", 1}}),
        "TNAudioTap: total active contexts: 3, [Chat (application): 1, Music (application): 2]");
}
