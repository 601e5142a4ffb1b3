// Tests of the override keys, the ignored flag, the sync offset and the unsupported-device alert flag.
#include "HDXDevice+TNAudioOverrides.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "HDXDevice+TNAudioChanges.h"
#include "MWConditionalAlert.h"

#include "platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using devices_test::DeviceTestWorld;
using platform::foundation::Value;
using platform::observation::Observable;

TEST(DeviceCustomOverride, RawValuesMatchWholeAndExactly)
{
    struct Row {
        const char* text;
        std::optional<HDXDeviceCustomOverride> key;
    };
    // Besides the real names the rows hold near misses: a missing ending, other letter case, a
    // trailing space and the empty string. Each has to give no key instead of the nearest one.
    const Row rows[] = {
        {"TNDeviceHiddenKey", HDXDeviceCustomOverride::hidden},
        {"TNDeviceHidden", std::nullopt},
        {"tndevicehiddenkey", std::nullopt},
        {"TNDeviceShortcutsKey", HDXDeviceCustomOverride::shortucts},
        {"SVKVolume", HDXDeviceCustomOverride::volume},
        {"TNDeviceSortPriority", HDXDeviceCustomOverride::sortPriority},
        {"TNDeviceSortPriority ", std::nullopt},
        {"TNDeviceSFXSortPriority", HDXDeviceCustomOverride::sfxSortPriority},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(customOverrideFromRawValue(row.text), row.key);
        // Only a matching row can be turned back into text, which checks that both directions
        // agree.
        if (row.key) {
            EXPECT_EQ(rawValue(*row.key), row.text);
        }
    }
    // Every case names a key of its own.
    for (int i = 0; i <= static_cast<int>(HDXDeviceCustomOverride::sfxSortPriority); ++i) {
        // The loop counts from 0 to sfxSortPriority, so it relies on the cases being numbered
        // without gaps and on that one being last. A case added after it would go untested until
        // the bound is moved.
        auto key = static_cast<HDXDeviceCustomOverride>(i);
        EXPECT_EQ(customOverrideFromRawValue(rawValue(key)), key);
        // The hash of a key equals that of its text, so the two ways of hashing may not drift
        // apart.
        EXPECT_EQ(std::hash<HDXDeviceCustomOverride>()(key), std::hash<std::string_view>()(rawValue(key)));
    }
}

TEST(DeviceOverrides, StoredValuesReadAsTheirMembersExpect)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    struct Row {
        const char* what;
        std::optional<Value> ignored;
        std::optional<Value> syncOffset;
        bool isIgnored;
        double seconds;
    };
    // The stored values may come from another writer, so the rows show what each member accepts.
    // The number 1 reads as an ignored flag but 2 does not, while 2 is a valid offset of 2.0
    // seconds. Text is refused by both, even "0.25", and a flag is no offset. Whatever is refused
    // reads as false or 0.0.
    const Row rows[] = {
        {"missing", std::nullopt, std::nullopt, false, 0.0},
        {"true and a number", Value(true), Value(0.125), true, 0.125},
        {"false stored by another writer", Value(false), Value(-0.5), false, -0.5},
        {"a flag stored as the number 1", Value(1), Value(2), true, 2.0},
        {"wrong types", Value("YES"), Value("0.25"), false, 0.0},
        {"a number that is no flag", Value(2), Value(true), false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row sets both keys, and a missing value clears its key, so nothing carries over
        // from the row before.
        speakers->setOverride(row.ignored, TNAudioDeviceIgnoredOverrideKey);
        speakers->setOverride(row.syncOffset, TNAudioDeviceSyncOffsetOverrideKey);
        EXPECT_EQ(isIgnored(*speakers), row.isIgnored);
        EXPECT_EQ(isCaptured(*speakers), !row.isIgnored);
        EXPECT_EQ(syncOffset(*speakers), row.seconds);
    }
}

TEST(DeviceOverrides, ClearingIgnoredRemovesTheOverride)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    std::vector<std::string> seen;
    auto observation = speakers->observe("isIgnored", Observable::Prior | Observable::New,
        [&](const Observable::Change& change) { seen.push_back(change.isPrior ? "will" : "did"); });

    // Nothing is stored yet, and clearing stores nothing, not even a false. It is still announced,
    // which accounts for the first pair in the final list.
    setIsIgnored(*speakers, false);
    EXPECT_FALSE(speakers->overrideForKey(TNAudioDeviceIgnoredOverrideKey));

    setIsIgnored(*speakers, true);
    EXPECT_EQ(speakers->overrideForKey(TNAudioDeviceIgnoredOverrideKey), Value(true));
    EXPECT_TRUE(isIgnored(*speakers));

    // Capturing is the same as clearing the ignored flag, so it removes the override and is
    // announced under isIgnored.
    setIsCaptured(*speakers, true);
    EXPECT_FALSE(speakers->overrideForKey(TNAudioDeviceIgnoredOverrideKey));
    EXPECT_FALSE(isIgnored(*speakers));
    setIsCaptured(*speakers, false);
    EXPECT_TRUE(isIgnored(*speakers));
    // Four sets give four pairs, including the first one, which changed nothing.
    EXPECT_EQ(seen, (std::vector<std::string> {"will", "did", "will", "did", "will", "did", "will", "did"}));
}

TEST(DeviceOverrides, SettingTheSyncOffsetAnnouncesLatencyOnTheMainThread)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    std::vector<std::string> seen;   // Main thread only.
    // A plain int is enough as long as announcements come on the main thread; the check at the end
    // confirms that they do.
    int offMain = 0;
    auto latency = speakers->observe("latency", Observable::Prior | Observable::New, [&](const Observable::Change& change) {
        offMain += platform::dispatch::isMainThread() ? 0 : 1;
        seen.push_back(change.isPrior ? "will" : "did");
    });
    // Adds to the same list, so an announcement under the offset's own name would break the
    // comparison below.
    auto own = speakers->observe("syncOffset", Observable::Prior | Observable::New,
        [&](const Observable::Change&) { seen.push_back("syncOffset"); });

    std::atomic<bool> done = false;
    auto background = platform::dispatch::Queue::createSerial("test.background");
    // Setting from a background queue makes the announcement cross to the main thread. The flag is
    // raised only once the setter has returned, so both announcements are then in the list.
    background->async([&] {
        setSyncOffset(*speakers, 0.04);
        done = true;
    });
    // Keeps the main queue served while the setter waits for its announcements to be made there.
    world.world.runUntil([&] { return done.load(); });
    EXPECT_EQ(seen, (std::vector<std::string> {"will", "did"}));
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(syncOffset(*speakers), 0.04);
    EXPECT_EQ(speakers->overrideForKey(TNAudioDeviceSyncOffsetOverrideKey), Value(0.04));
}

TEST(DeviceOverrides, TheUnsupportedAlertFlagLivesWithTheConditionalAlertsAndSignalsEverySet)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    // The identifier is built from the device's reference, which keeps the flags of different
    // devices apart.
    const std::string identifier = unsupportedDeviceAlertSupressedIdentifier(*speakers);
    EXPECT_EQ(identifier, speakers->reference().string() + ".unsupportedDeviceAlertSupressed");
    EXPECT_FALSE(unsupportedDeviceAlertSupressed(*speakers));

    int signals = 0;
    auto token = changes(*speakers).sink([&](const platform::combine::Void&) { ++signals; });
    setUnsupportedDeviceAlertSupressed(speakers, true);
    // The signal needs a turn of the main queue. Each set gets its own idle run, since requests
    // made before one turn would merge into a single signal.
    world.world.runUntilIdle();
    EXPECT_TRUE(unsupportedDeviceAlertSupressed(*speakers));
    // The two flags are opposites: suppressing the alert for the device means that the conditional
    // alert is not shown.
    EXPECT_FALSE(MWConditionalAlertIsShown(identifier));
    EXPECT_EQ(signals, 1);

    // The value is already true, yet the count goes to 2: the setter signals each call and does
    // not compare first.
    setUnsupportedDeviceAlertSupressed(speakers, true);
    world.world.runUntilIdle();
    EXPECT_EQ(signals, 2);

    setUnsupportedDeviceAlertSupressed(speakers, false);
    world.world.runUntilIdle();
    EXPECT_TRUE(MWConditionalAlertIsShown(identifier));
    EXPECT_EQ(signals, 3);
    // The flag is the device's own.
    EXPECT_FALSE(unsupportedDeviceAlertSupressed(*world.device("Mic", true)));
}
