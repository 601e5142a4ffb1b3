// The feedback sound: reading and writing the global setting, Shift's inversion and one sound per burst.
#include "ScratchSystemRoot.h"
#include "TNVolumePop.h"

#include "platform/AppKit/Sound.h"
#include "platform/Defaults/Preferences.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/EventTap.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace std::chrono_literals;
using keys_test::readAll;
using keys_test::ScratchSystemRoot;
using platform::appkit::Sound;
using platform::foundation::Value;
using platform::system::EventTaps;

namespace {

// Runs TNVolumePop against a scratch bootstrap directory, preferences and system root, on a clock
// that moves when a test advances it. A test stores the setting, calls play or the setter, then
// moves the clock and reads the list of played sounds, or waits for the notices collected in
// posts. That list and the modifier flags are reached through statics and outlive a fixture, so
// they are reset both before and after a test.
class VolumePopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sound::resetPlayed();
        EventTaps::shared().setModifierFlags(0);
        // The tests start with the sound file in place; the one about a missing file takes it away
        // again.
        root.addFile(TNVolumePopSoundPath, "FORM....AIFF");
        settingsToken = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(TNVolumePopSettingsChangedNotification), std::nullopt, platform::dispatch::Queue::main(),
            [this](const platform::notify::DistributedNotification& notification) { posts.emplace_back(notification.name, notification.object); });
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(settingsToken);
    }
    void TearDown() override
    {
        // A sound still waiting to coalesce plays before the clock goes.
        world.advance(1s);
        // The observer writes to posts through this. Members are destroyed in reverse order, so
        // posts would go before the token if it were not dropped here.
        settingsToken.reset();
        EventTaps::shared().setModifierFlags(0);
        Sound::resetPlayed();
    }

    // The global domain's file, as other programs change it.
    std::shared_ptr<platform::defaults::UserDefaults> global()
    {
        using namespace platform::defaults;
        return Preferences::store(kGlobalPreferencesDomain, PreferencesUser::Current, PreferencesHost::Any);
    }
    // An empty value stands for an absent entry. A failed assertion leaves only this helper; the
    // calling test goes on.
    void store(std::optional<Value> value) { ASSERT_TRUE(global()->setObject(TNVolumePopFeedbackKey, std::move(value))); }
    // The count runs from the last resetPlayed, not from the last call, so a second burst in the
    // same test gives 2.
    size_t playedAfterBurst()
    {
        world.advance(150ms);
        return Sound::played().size();
    }

    // The notices arrive through a socket: a real event, waited for.
    void waitForPosts(size_t count)
    {
        // Returns at count or more, so callers check the exact number themselves.
        world.runUntil([&] { return posts.size() >= count; });
    }

    // Declared first, so it exists before the world and the settings are built and is destroyed
    // after them.
    RemoteTestSupport::Directory bootstrap;
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    ScratchSystemRoot root;
    std::shared_ptr<void> settingsToken;
    // Name and object of the notices, in order of arrival.
    std::vector<std::pair<std::string, std::optional<std::string>>> posts;
};

TEST_F(VolumePopTest, ReadsTheGlobalEntryAsABoolean)
{
    struct Row {
        const char* name;
        std::optional<Value> stored;
        bool enabled;
    };
    // Numbers and booleans both count, but the text "1" is not converted and reads as off.
    const Row rows[] = {
        {"absent", std::nullopt, false},
        {"number 1 as the tool writes it", Value(1), true},
        {"number 0", Value(0), false},
        {"true", Value(true), true},
        {"false", Value(false), false},
        {"text", Value("1"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store(row.stored);
        EXPECT_EQ(TNVolumePop::volumePopEnabled(), row.enabled);
    }
}

TEST_F(VolumePopTest, ShiftInvertsTheSettingUnlessOptionIsHeld)
{
    struct Row {
        bool setting, shift, option;
        size_t sounds;
    };
    // A sound is due when the setting differs from "Shift without Option". Setting off with Shift
    // gives 1; adding Option cancels the inversion and gives 0.
    const Row rows[] = {
        {true, false, false, 1},
        {true, true, false, 0},
        {true, true, true, 1},
        {true, false, true, 1},
        {false, false, false, 0},
        {false, true, false, 1},
        {false, true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "setting " << row.setting << " shift " << row.shift << " option " << row.option);
        // Without this the second row would still count the first row's sound and see 1 instead of
        // 0.
        Sound::resetPlayed();
        store(Value(row.setting ? 1 : 0));
        // Shift is passed to play as an argument, while Option is set here as a system modifier
        // flag.
        EventTaps::shared().setModifierFlags(row.option ? platform::system::kEventFlagOption : 0);
        TNVolumePop::play(row.shift, 0.25);
        // Must be fatal: front() below needs a list that isn't empty.
        ASSERT_EQ(playedAfterBurst(), row.sounds);
        if (row.sounds) {
            EXPECT_EQ(Sound::played().front().path, root.below(TNVolumePopSoundPath).string());
            EXPECT_FLOAT_EQ(Sound::played().front().volume, 0.25f);
        }
    }
}

TEST_F(VolumePopTest, ABurstOfPressesGivesOneSound)
{
    store(Value(true));
    // The presses fall at 0, 15, 30, 45 and 60 ms, and the clock stands at 75 ms when the loop
    // ends.
    for (int press = 0; press < 5; ++press) {
        TNVolumePop::play(false, 1.0);
        world.advance(15ms);
    }
    EXPECT_EQ(playedAfterBurst(), 1u);
    // A press after the burst has played starts a new one, which brings the running total to 2.
    TNVolumePop::play(false, 1.0);
    EXPECT_EQ(playedAfterBurst(), 2u);
}

TEST_F(VolumePopTest, AMissingSoundFilePlaysNothing)
{
    store(Value(true));
    std::filesystem::remove(root.below(TNVolumePopSoundPath));
    TNVolumePop::play(false, 1.0);
    EXPECT_EQ(playedAfterBurst(), 0u);
}

TEST_F(VolumePopTest, WritingChangesTheOneKeyRunsTheToolAndTellsTheSettings)
{
    root.addTool(TNVolumePopDefaultsTool, root.path() / "defaults.txt");
    ASSERT_TRUE(global()->setObject("AppleLocale", Value("en_GB")));
    // Besides checking the default, this reads the domain before the change below, so a write
    // based on that older view would lose AppleInterfaceStyle and fail the later check.
    ASSERT_FALSE(TNVolumePop::volumePopEnabled());
    // Another program changes the domain after this process last read it.
    ASSERT_TRUE(global()->updateObject("AppleInterfaceStyle", [](const Value*) { return std::optional<Value>(Value("Dark")); }));

    ASSERT_TRUE(TNVolumePop::setVolumePopEnabled(true));
    EXPECT_TRUE(TNVolumePop::volumePopEnabled());
    waitForPosts(1);
    // Comparing the whole file also shows that the tool ran just once, with the number 1 and not a
    // boolean.
    EXPECT_EQ(readAll(root.path() / "defaults.txt"),
        root.below(TNVolumePopDefaultsTool).string() + " write -globalDomain com.apple.sound.beep.feedback -int 1\n");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().first, "com.apple.sound.settingsChangedNotification");
    // The notice carries its own name as its object too.
    EXPECT_EQ(posts.front().second, std::optional<std::string>("com.apple.sound.settingsChangedNotification"));
    EXPECT_EQ(global()->objectForKey("AppleLocale"), std::optional(Value("en_GB")));
    EXPECT_EQ(global()->objectForKey("AppleInterfaceStyle"), std::optional(Value("Dark")));

    ASSERT_TRUE(TNVolumePop::setVolumePopEnabled(false));
    EXPECT_FALSE(TNVolumePop::volumePopEnabled());
    // A search, not a comparison, so the line from the first run may still be in the file.
    EXPECT_NE(readAll(root.path() / "defaults.txt").find("-int 0\n"), std::string::npos);
}

TEST_F(VolumePopTest, AFailedToolRunIsReported)
{
    struct Row {
        const char* name;
        bool toolPresent;
        // Used only when the tool is present.
        int status;
        const char* error;
    };
    const Row rows[] = {
        {"tool fails", true, 3, "exited with status 3"},
        {"no tool", false, 0, "Could not run "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's notice, which would otherwise satisfy the wait at once.
        posts.clear();
        // Does nothing on the first row, since removing a path that doesn't exist is no error.
        std::filesystem::remove(root.below(TNVolumePopDefaultsTool));
        if (row.toolPresent)
            root.addTool(TNVolumePopDefaultsTool, root.path() / "defaults.txt", row.status);
        auto written = TNVolumePop::setVolumePopEnabled(true);
        // Fatal because error() is read next, which needs a failed result.
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find(row.error), std::string::npos) << written.error().message;
        // The process's own view holds the value, and the settings are told.
        EXPECT_TRUE(TNVolumePop::volumePopEnabled());
        waitForPosts(1);
        EXPECT_EQ(posts.size(), 1u);
        // Clears the entry so that the next row finds the setting on only through its own write.
        store(std::nullopt);
    }
}

} // namespace
