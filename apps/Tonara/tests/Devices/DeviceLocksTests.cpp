// DeviceLocksTests: locked device settings held against changes from elsewhere, on the virtual clock: the judgement
// 100 ms after the last change, the two write-backs, the notice and its action, the application's own changes, the
// connection path, the record's shape and the switches of both directions.
#include "HDXDevice+TNDeviceLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FocusedNotification.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice.h"
#include "HDXDeviceLock.h"
#include "HDXPropertyAddress.h"
#include "MWDebugCenter.h"
#include "MWVoiceOver.h"
#include "TNUserNotificationCenter.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace std::chrono_literals;
using platform::coreaudio::HALCall;
using platform::coreaudio::HALPropertyStore;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// An interface with both directions, every control, two sources and three rates; an output with one source and one rate.
const char* kLocksWorld = R"({
  "devices": [
    {"uid": "Desk", "name": "Desk Interface", "manufacturer": "Maker", "modelUID": "Desk:1", "transport": "usb ",
     "sampleRates": [44100, 48000, 96000], "sampleRate": 48000,
     "input": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false},
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false, "pan": 0.5,
                "sources": [{"id": 1, "name": "Line"}, {"id": 2, "name": "Headphones"}], "source": 1}},
    {"uid": "Solo", "name": "Solo", "manufacturer": "Maker", "modelUID": "Solo:1", "transport": "usb ", "sampleRates": [48000],
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "sources": [{"id": 1, "name": "Internal"}], "source": 1}}
  ],
  "defaults": {"input": "Desk", "output": "Desk", "soundEffects": "Desk"}
})";

constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;
// The volume is addressed in the output scope, the rate in the global one, because both directions
// of a device run at the same rate.
const AudioObjectPropertyAddress kVolume {kFourCC("volm"), kOutput, 0};
const AudioObjectPropertyAddress kRate {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0};

// The controls replaced as the application replaces them, the notices of the shared center cleared, the devices'
// locks made once the world has settled, and the Audio Devices window's openings recorded.
class DeviceLocksTest : public ::testing::Test {
protected:
    DeviceLocksTest()
    {
        // By now the members are initialised, so the world exists. Notices left by earlier tests
        // are cleared because the center is shared and the counts below would include them.
        installDeviceSwizzles();
        TNUserNotificationCenter::shared()->dismissAll();
        setDevicesWindowOpener([this](const std::shared_ptr<HDXDevice>& device) { opened.push_back(device); });
        world.runUntilIdle();
    }
    ~DeviceLocksTest() override
    {
        // The opener captures this fixture and must be gone before it. VoiceOver's state is global
        // as well and is switched off here for the test that turns it on.
        setDevicesWindowOpener(nullptr);
        MWSetVoiceOverActive(false);
        TNUserNotificationCenter::shared()->dismissAll();
        world.runUntilIdle();
    }

    std::shared_ptr<HDXDevice> output() const { return devices.device("Desk", false); }
    std::shared_ptr<HDXDevice> input() const { return devices.device("Desk", true); }
    AudioObjectID deskID() const { return devices.id("Desk"); }

    // Locks `setting` at the device's current value and makes the locks, then lets the connection path's write pass.
    void lockAndInstall(const std::shared_ptr<HDXDevice>& device, LockedSettings setting)
    {
        // Locking comes first, as it stores the value that the new locks then enforce. The 300 ms
        // let the writes made on installing pass, so a count taken afterwards starts from a quiet
        // device.
        setSettingLocked(device, setting, true);
        installSettingLocks(device);
        world.advance(300ms);
    }

    // Another program sets the device's volume.
    void setVolumeElsewhere(float volume) { devices.hal->setProperty(deskID(), kVolume, HALPropertyStore::float32(volume, true)); }
    // Reads the hardware property rather than the device object, so a stale value in the object
    // cannot hide a failed write. A failed read gives -1, which no volume can be.
    float halVolume() const { return HDXPropertyAddress::deviceVolumeScalar(kOutput, 0).floatForObjectID(deskID()).value_or(-1); }
    // Counts writes to the whole audio object, so those for the input direction are included.
    // Changes made through setVolumeElsewhere are not counted, which is why the tests can expect
    // an unchanged count after them.
    size_t volumeWrites() const { return devices.hal->callCount(deskID(), kFourCC("volm"), HALCall::SetData); }

    static std::vector<std::shared_ptr<TNUserNotification>> lockNotices()
    {
        std::vector<std::shared_ptr<TNUserNotification>> notices;
        // The center may hold notices of other kinds and dismissed ones; neither counts as a lock
        // notice.
        for (const auto& container : TNUserNotificationCenter::shared()->notificationContainers.get()) {
            if (container->notification()->id() == TNNotificationID::globalLockSetting && !container->dismissed())
                notices.push_back(container->notification());
        }
        return notices;
    }
    static void storeRecord(HDXDevice& device, Dictionary record)
    {
        // Writes the record straight into the overrides, past the switch and its checks, so tests
        // can plant entries that the switch would not make.
        device.setOverride(Value(std::move(record)), TNDeviceLockedSettingsOverrideKey);
    }
    static Dictionary entry(Value locked, std::optional<Value> value)
    {
        // A missing value leaves its key out, which is how the entry that is locked but has
        // nothing to enforce is made.
        Dictionary made {{"locked", std::move(locked)}};
        if (value)
            made.set(Value("value"), *value);
        return made;
    }

    devices_test::DeviceTestWorld devices {kLocksWorld};
    platform::testing::World& world = devices.world;
    std::vector<std::shared_ptr<HDXDevice>> opened;
};

} // namespace

TEST_F(DeviceLocksTest, AnOutsideChangeIsRevertedAfterTheDebounceWrittenAgainShortlyAfterAndNoticedOnce)
{
    lockAndInstall(output(), LockedSettings::volume);
    // Counts are compared with this starting point, since installing the lock has already written.
    const size_t before = volumeWrites();
    // The clock from here: the change at 0 ms, the judgement and first write at 100, the second
    // write at 110, then silence.
    setVolumeElsewhere(0.8f);
    world.advance(99ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.8f) << "judged only once the change has stood for 100 ms";
    EXPECT_EQ(volumeWrites(), before);
    world.advance(1ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.5f);
    EXPECT_EQ(volumeWrites(), before + 1);
    world.advance(9ms);
    EXPECT_EQ(volumeWrites(), before + 1);
    world.advance(1ms);
    EXPECT_EQ(volumeWrites(), before + 2) << "written again 10 ms after";
    // Each write-back is reported as a change too. If the lock answered those, the count would go
    // on growing during this half second.
    world.advance(500ms);
    EXPECT_EQ(volumeWrites(), before + 2) << "the write-back's own echo is no change to fight";
    EXPECT_FLOAT_EQ(halVolume(), 0.5f);

    auto notices = lockNotices();
    // Two writes but one notice: the repeat belongs to the same blocked change.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->title(), "Setting Change Blocked");
    EXPECT_EQ(notices[0]->subtitle(), "");
    EXPECT_EQ(notices[0]->message(), "Tonara prevented a change to the volume setting of \u201C" + output()->displayName() + "\u201D.");
    EXPECT_EQ(notices[0]->timeout(), 5.0);

    // The device suite turns the "Tonara" debugger on at its start, so the write-back is in its lines.
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ASSERT_TRUE(debugger && debugger->isActive());
    const std::vector<std::string> lines = debugger->lines();
    // The value is logged as plain "0.5", and the line ends in the device's own description.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "applying volume device lock of 0.5 to " + output()->description()), lines.end());
}

TEST_F(DeviceLocksTest, AChangeWithinTheToleranceIsKept)
{
    lockAndInstall(output(), LockedSettings::volume);
    const size_t before = volumeWrites();
    // 0.00005 away from the locked 0.5, which is too little to count as a change, so the device
    // keeps the slightly different value.
    setVolumeElsewhere(0.50005f);
    world.advance(300ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.50005f);
    EXPECT_EQ(volumeWrites(), before);
    EXPECT_TRUE(lockNotices().empty());
}

TEST_F(DeviceLocksTest, EachValueIsComparedWithTheOneThatArrivedBeforeItDroppedOrNot)
{
    lockAndInstall(output(), LockedSettings::volume);
    const size_t before = volumeWrites();
    // Every step is within the tolerance of the one before it, so none is a change, however far they lead.
    for (int step = 1; step <= 10; ++step) {
        // Ten steps of 0.00008 lead 0.0008 away from the locked value. The 150 ms between them
        // exceed the debounce, so each step is judged by itself and not as part of a burst.
        setVolumeElsewhere(0.5f + 0.00008f * float(step));
        world.advance(150ms);
    }
    EXPECT_EQ(volumeWrites(), before);
    EXPECT_NEAR(halVolume(), 0.5008, 1e-6);
    // A step beyond the tolerance is a change again, judged against the locked value.
    setVolumeElsewhere(0.6f);
    // From 0.5008 to 0.6 is a real change. The pause covers the judgement at 100 ms and both
    // writes, and the volume returns to the locked 0.5, not to the drifted value.
    world.advance(150ms);
    EXPECT_EQ(volumeWrites(), before + 2);
    EXPECT_FLOAT_EQ(halVolume(), 0.5f);
}

TEST_F(DeviceLocksTest, ABurstIsJudgedOnceOnItsLastValue)
{
    struct Row { const char* name; float last; size_t writes; size_t notices; };
    // A burst that ends at the locked value costs nothing, no write and no notice, although it
    // passed through values far from it.
    const Row rows[] = {
        {"ending away from the locked value", 0.7f, 2, 1},
        {"ending back at the locked value", 0.5f, 0, 0},
    };
    lockAndInstall(output(), LockedSettings::volume);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The lock is installed once for both rows, so the first row's notice has to go before the
        // second one counts its own.
        TNUserNotificationCenter::shared()->dismissAll();
        world.runUntilIdle();
        const size_t before = volumeWrites();
        // Nine values from 0.59 to 0.91 arrive 50 ms apart. Each restarts the wait of 100 ms, so
        // the burst runs for 450 ms without a judgement.
        for (int step = 1; step < 10; ++step) {
            setVolumeElsewhere(0.55f + 0.04f * float(step));
            world.advance(50ms);
        }
        setVolumeElsewhere(row.last);
        // One millisecond short of the judgement on the last value; the 400 ms after it cover that
        // judgement and both writes.
        world.advance(99ms);
        EXPECT_EQ(volumeWrites(), before) << "nothing judged during the burst";
        world.advance(400ms);
        EXPECT_EQ(volumeWrites(), before + row.writes);
        EXPECT_EQ(lockNotices().size(), row.notices);
        EXPECT_FLOAT_EQ(halVolume(), row.writes ? 0.5f : row.last);
    }
}

TEST_F(DeviceLocksTest, TheApplicationsOwnChangeBecomesTheLockedValue)
{
    auto device = output();
    lockAndInstall(device, LockedSettings::volume);
    lockAndInstall(device, LockedSettings::sampleRate);
    // Set through the device object, which is the application's own path. The lock takes the new
    // value over instead of fighting it.
    ASSERT_TRUE(device->setVolume(0.3));
    ASSERT_TRUE(device->setSampleRate(96000));
    // Read before the clock moves: the new values are recorded along with the setting itself, not
    // after the debounce.
    const Dictionary record = lockedSettingsRecord(*device);
    EXPECT_EQ(lockedEntryValue(lockedSettingEntry(record, LockedSettings::volume), LockedSettings::volume),
        std::optional<LockedSettingValue>(0.3));
    EXPECT_EQ(lockedEntryValue(lockedSettingEntry(record, LockedSettings::sampleRate), LockedSettings::sampleRate),
        std::optional<LockedSettingValue>(96000.0));
    // Long enough for the debounce and both write-backs, so a lock that still held the old values
    // would have restored them by now.
    world.advance(500ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.3f) << "not fought";
    EXPECT_EQ(device->sampleRate(), 96000);
    EXPECT_EQ(input()->sampleRate(), 96000) << "the other direction shares the rate and its lock";
    EXPECT_EQ(lockedEntryValue(lockedSettingEntry(lockedSettingsRecord(*input()), LockedSettings::sampleRate), LockedSettings::sampleRate),
        std::optional<LockedSettingValue>(96000.0));
    EXPECT_TRUE(lockNotices().empty());

    // An unlocked setting records nothing.
    setSettingLocked(device, LockedSettings::volume, false);
    ASSERT_TRUE(device->setVolume(0.6));
    auto kept = lockedEntryValue(lockedSettingEntry(lockedSettingsRecord(*device), LockedSettings::volume), LockedSettings::volume);
    // std::get throws on another alternative, so the kind of value is checked first.
    ASSERT_TRUE(kept && std::holds_alternative<double>(*kept));
    // The later change to 0.6 left no trace. The small tolerance allows for a volume that passed
    // through a float on the device.
    EXPECT_NEAR(std::get<double>(*kept), 0.3, 1e-6) << "the device's value when the switch went off";
}

TEST_F(DeviceLocksTest, ADisconnectedDeviceIsLeftAloneAndWrittenAtConnectionWithoutANotice)
{
    auto device = output();
    lockAndInstall(device, LockedSettings::volume);
    // The first lock of a device is the one for volume; the next check guards this against a
    // change of order.
    auto volumeLock = deviceSettingLocks(*device).at(0);
    ASSERT_EQ(volumeLock->setting(), LockedSettings::volume);

    ASSERT_TRUE(devices.hal->removeDevice(deskID()));
    world.advance(300ms);
    ASSERT_FALSE(device->isConnected());
    // A removed device reports no changes, so the judgement is started by hand, on the lock's own
    // queue where it normally runs. The captured pointer keeps the lock alive until then.
    volumeLock->lockQueue()->async([volumeLock] { volumeLock->enforce(0.9, false, true); });
    world.advance(300ms);
    EXPECT_TRUE(lockNotices().empty()) << "nothing judged while disconnected";

    // Plugged in again at the very value it is locked at: written anyway, twice, and nobody is told.
    auto described = platform::coreaudio::AudioWorldReader::read(kLocksWorld);
    ASSERT_TRUE(described);
    // Adds the first device of the same world text, the desk interface, under its old uid; an ID
    // of 0 would mean that it was not added.
    ASSERT_NE(devices.hal->addDevice(described.value().devices.at(0)), 0u);
    // Taken after the device is back but before the clock runs, so the writes of the connection
    // path fall after it. The ID is looked up again by uid, as the new audio object may have
    // another.
    const size_t before = volumeWrites();
    world.advance(500ms);
    ASSERT_TRUE(device->isConnected());
    EXPECT_EQ(volumeWrites(), before + 4) << "twice on each direction, which the switch locked alike";
    EXPECT_FLOAT_EQ(halVolume(), 0.5f);
    EXPECT_TRUE(lockNotices().empty());
}

TEST_F(DeviceLocksTest, AStoredValueOfTheWrongKindDisablesEnforcingWhileTheSwitchReadsLocked)
{
    struct Row { const char* name; std::optional<Value> value; };
    // The Boolean row matters because a lenient conversion could turn true into a volume of 1.0;
    // an entry has to hold the kind of value its setting needs.
    const Row rows[] = {
        {"a text for a volume", Value("loud")},
        {"a Boolean for a volume", Value(true)},
        {"no value", std::nullopt},
    };
    auto device = output();
    // The locks are installed while nothing is locked; the rows then change the record beneath
    // them, and the locks have to go by what it says at the time of the judgement.
    installSettingLocks(device);
    world.advance(300ms);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        storeRecord(*device, Dictionary {{"v", Value(entry(Value(true), row.value))}});
        EXPECT_TRUE(isSettingLocked(device, LockedSettings::volume));
        const size_t before = volumeWrites();
        setVolumeElsewhere(0.8f);
        world.advance(300ms);
        EXPECT_FLOAT_EQ(halVolume(), 0.8f);
        EXPECT_EQ(volumeWrites(), before);
        EXPECT_TRUE(lockNotices().empty());
        // Back to 0.5, so that the next row's 0.8 is a change again and not a repeat of the
        // present value.
        setVolumeElsewhere(0.5f);
        world.advance(300ms);
    }
}

TEST_F(DeviceLocksTest, ASwitchWritesTheSameEntryIntoBothDirections)
{
    struct Row { const char* name; bool toggleOutput; };
    const Row rows[] = {{"switched on the output", true}, {"switched on the input", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both records are emptied, so an entry left by the first row cannot pass for one written
        // by the second.
        storeRecord(*output(), {});
        storeRecord(*input(), {});
        auto toggled = row.toggleOutput ? output() : input();
        auto other = row.toggleOutput ? input() : output();
        setSettingLocked(toggled, LockedSettings::sampleRate, true);
        // The switch itself fills in the value, here the 48000 the device runs at.
        const Dictionary expected = entry(Value(true), Value(48000.0));
        EXPECT_EQ(lockedSettingEntry(lockedSettingsRecord(*toggled), LockedSettings::sampleRate), expected);
        EXPECT_EQ(lockedSettingEntry(lockedSettingsRecord(*other), LockedSettings::sampleRate), expected);
        EXPECT_TRUE(isSettingLocked(other, LockedSettings::sampleRate));
        // Switching off on one direction has to reach the other as well, where the entry stays
        // with its value and only "locked" turns false.
        setSettingLocked(toggled, LockedSettings::sampleRate, false);
        EXPECT_EQ(lockedSettingEntry(lockedSettingsRecord(*other), LockedSettings::sampleRate), entry(Value(false), Value(48000.0)))
            << "unlocking keeps the value";
    }
}

TEST_F(DeviceLocksTest, ALockedRateChangedElsewhereIsWrittenBack)
{
    auto device = output();
    lockAndInstall(device, LockedSettings::sampleRate);
    // A change in the global scope, as another program would make it.
    devices.hal->setProperty(deskID(), kRate, HALPropertyStore::float64(44100, true));
    world.advance(300ms);
    EXPECT_EQ(HDXPropertyAddress::deviceSampleRate().doubleForObjectID(deskID()), 48000.0);
    // Both directions share this rate and are locked alike, yet the one change gives a single
    // notice.
    ASSERT_EQ(lockNotices().size(), 1u);
    EXPECT_EQ(lockNotices()[0]->message(), "Tonara prevented a change to the sample rate setting of \u201C" + device->displayName() + "\u201D.");
}

TEST_F(DeviceLocksTest, SwitchingOffDuringTheSecondWriteBackDoesNotStopIt)
{
    lockAndInstall(output(), LockedSettings::volume);
    const size_t before = volumeWrites();
    // The clock from here: 0.8 at 0 ms, the first write at 100, then at once 0.7 from outside, the
    // switch off at 105 and the second write at 110.
    setVolumeElsewhere(0.8f);
    world.advance(100ms);
    ASSERT_EQ(volumeWrites(), before + 1);
    setVolumeElsewhere(0.7f);
    world.advance(5ms);
    setSettingLocked(output(), LockedSettings::volume, false);
    world.advance(4ms);
    // At 109 ms the outside value still stands, so the 0.5 that follows can come from the second
    // write alone.
    EXPECT_FLOAT_EQ(halVolume(), 0.7f);
    world.advance(1ms);
    EXPECT_EQ(volumeWrites(), before + 2);
    EXPECT_FLOAT_EQ(halVolume(), 0.5f) << "the value read before the switch";
    // The 0.7 started a wait of its own that ends in this span; by then the setting is unlocked
    // and nothing is written.
    world.advance(300ms);
    EXPECT_EQ(volumeWrites(), before + 2) << "nothing judged once unlocked";
}

TEST_F(DeviceLocksTest, ALockSwitchedOnWhileAChangeWaitsIsJudgedAgainstTheValueTheSwitchStored)
{
    // The locks are in place but nothing is locked, so the change to 0.8 is seen and waits for its
    // judgement.
    installSettingLocks(output());
    world.advance(300ms);
    const size_t before = volumeWrites();
    setVolumeElsewhere(0.8f);
    world.advance(50ms);
    // Halfway through the wait the switch stores the current value, 0.8. The judgement at 100 ms
    // compares 0.8 with 0.8 and finds nothing to do.
    setSettingLocked(output(), LockedSettings::volume, true);
    world.advance(300ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.8f) << "the switch saw 0.8 and locked that";
    EXPECT_EQ(volumeWrites(), before);
    EXPECT_TRUE(lockNotices().empty());
}

TEST_F(DeviceLocksTest, ADeviceWithOneChoiceReadsUnlockedThroughTheBindingWhileItsLockStillEnforces)
{
    auto solo = devices.device("Solo", false);
    // The record is planted directly with both settings locked, to part what the binding shows
    // from what the stored entry says.
    storeRecord(*solo, Dictionary {{"s", Value(entry(Value(true), Value("Internal")))}, {"r", Value(entry(Value(true), Value(48000.0)))}});
    installSettingLocks(solo);
    world.advance(300ms);
    // With a single source and a single rate there is nothing to choose, so the binding reads
    // false although the stored entries say true.
    for (LockedSettings setting : {LockedSettings::source, LockedSettings::sampleRate}) {
        SCOPED_TRACE(std::string(caseName(setting)));
        EXPECT_FALSE(lockBinding(solo, setting).get());
    }
    EXPECT_TRUE(lockBinding(output(), LockedSettings::source).get() == false) << "not locked, though it could be";

    std::shared_ptr<HDXDeviceLock> sourceLock;
    for (const auto& lock : deviceSettingLocks(*solo)) {
        if (lock->setting() == LockedSettings::source)
            sourceLock = lock;
    }
    ASSERT_TRUE(sourceLock);
    const AudioObjectID soloID = devices.id("Solo");
    const size_t before = devices.hal->callCount(soloID, kFourCC("ssrc"), HALCall::SetData);
    // The device has no second source to change to, so a foreign name is handed to the lock
    // directly. It differs from the stored "Internal" and the lock writes its value back.
    sourceLock->lockQueue()->async([sourceLock] { sourceLock->enforce(std::string("Elsewhere"), false, false); });
    world.advance(100ms);
    // The usual pair of writes, the second 10 ms after the first, well within the 100 ms allowed.
    EXPECT_EQ(devices.hal->callCount(soloID, kFourCC("ssrc"), HALCall::SetData), before + 2);
}

TEST_F(DeviceLocksTest, LocksAreMadeOncePerDeviceForBothDirectionsInTheirOrder)
{
    // Installing for one direction already covers both, so the second call must add nothing;
    // duplicates would show as ten settings instead of five.
    installSettingLocks(input());
    installSettingLocks(output());
    for (const auto& device : {input(), output()}) {
        std::vector<LockedSettings> settings;
        for (const auto& lock : deviceSettingLocks(*device)) {
            settings.push_back(lock->setting());
            EXPECT_EQ(lock->device(), device);
            EXPECT_EQ(lock->lockQueue()->label(), "com.velmora.tonara.hdxdevicelock");
        }
        // The order is part of the check, since other tests here take the first lock to be the one
        // for volume.
        EXPECT_EQ(settings, (std::vector {LockedSettings::volume, LockedSettings::balance, LockedSettings::muted,
                                LockedSettings::sampleRate, LockedSettings::source}));
    }
    // The queues carry the same label, so they are told apart by pointer.
    EXPECT_NE(deviceSettingLocks(*input())[0]->lockQueue(), deviceSettingLocks(*output())[0]->lockQueue())
        << "a queue of its own each";
}

TEST_F(DeviceLocksTest, ARecordOfTheWrongShapeIsReplacedByAnEmptyOne)
{
    struct Row { const char* name; std::optional<Value> stored; bool kept; };
    const Dictionary good {{"v", Value(entry(Value(true), Value(0.5)))}};
    // Every level is checked: the record must be a dictionary, its keys texts and its entries
    // dictionaries. One bad entry costs the whole record, not just itself.
    const Row rows[] = {
        {"none", std::nullopt, false},
        {"a text", Value("locked"), false},
        {"an array", Value(Array {Value(good)}), false},
        {"an entry that is no dictionary", Value(Dictionary {{"v", Value(true)}}), false},
        {"a key that is no text", Value(Dictionary {{Value(1), Value(Dictionary())}}), false},
        {"the record's shape", Value(good), true},
    };
    auto device = output();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty optional removes the override, which is how the first row gets a device without
        // a record.
        device->setOverride(row.stored, TNDeviceLockedSettingsOverrideKey);
        const Dictionary read = lockedSettingsRecord(*device);
        EXPECT_EQ(read, row.kept ? good : Dictionary());
        // Reading repairs the store: after the call above the override itself holds the empty
        // dictionary, even where there was none before.
        EXPECT_EQ(device->overrideForKey(TNDeviceLockedSettingsOverrideKey), std::optional<Value>(Value(row.kept ? good : Dictionary())));
    }
}

TEST_F(DeviceLocksTest, TheNoticesActionShowsTheLockedSettingAndItsTimeoutFollowsVoiceOver)
{
    // Set before the notice is made, since its timeout is chosen from this state: 15 seconds with
    // VoiceOver, 5 without.
    MWSetVoiceOverActive(true);
    auto device = output();
    lockAndInstall(device, LockedSettings::volume);
    setVolumeElsewhere(0.8f);
    world.advance(300ms);
    auto notices = lockNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->timeout(), 15.0);
    ASSERT_TRUE(notices[0]->primaryAction());
    // The first call fetches the action and the second pair of parentheses runs it; the effects
    // are complete once the world is idle.
    notices[0]->primaryAction()();
    world.runUntilIdle();

    EXPECT_EQ(detailPane(*device), TNDeviceDetailPane::advanced);
    EXPECT_EQ(detailPane(*input()), TNDeviceDetailPane::advanced) << "the other direction opens alike";
    EXPECT_EQ(platform::defaults::standardUserDefaults()->objectForKey(TNShowLockedSettingsDefaultsKey), std::optional<Value>(Value(true)));
    auto request = FocusedNotification::shared()->request();
    ASSERT_TRUE(request);
    // The request names the row to focus by the device's reference followed by the setting's name.
    EXPECT_EQ(request->id, device->reference().string() + "Volume");
    EXPECT_EQ(request->windowNumber, std::nullopt);
    // Opened once, and for the direction whose lock was broken rather than for its other side.
    EXPECT_EQ(opened, std::vector {device});
}

TEST_F(DeviceLocksTest, TheActionOfALockThatIsGoneDoesNothing)
{
    // Made by hand and not installed on the device, so releasing the test's pointer below can end
    // it; the device's own list would keep an installed lock alive.
    auto lock = HDXDeviceLock::init(output(), "balance", "lockBalance", LockedSettings::balance);
    // Posts the notice directly, without a change or a judgement.
    lock->scheduleNotification();
    auto notices = lockNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->message(), "Tonara prevented a change to the balance setting of \u201C" + output()->displayName() + "\u201D.");
    lock.reset();
    // Lets work that may still hold the lock run out before the action is tried.
    world.runUntilIdle();
    // The focus object is shared by the process and may carry a request from an earlier test, so
    // the check is that it stays the same, not that it is empty.
    const std::optional<FocusedNotification::FocusRequest> before = FocusedNotification::shared()->request();
    notices[0]->primaryAction()();
    world.runUntilIdle();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(FocusedNotification::shared()->request(), before);
}

TEST_F(DeviceLocksTest, AWriteBackRecordsNothingAndLeavesTheEnforcingFlagDown)
{
    auto device = output();
    lockAndInstall(device, LockedSettings::volume);
    EXPECT_FALSE(isEnforcingLock(*device));
    // Raised by hand to stand in for a lock in the middle of its write-back; the same call to
    // setVolume would otherwise make 0.2 the locked value.
    setIsEnforcingLock(*device, true);
    ASSERT_TRUE(device->setVolume(0.2));
    // Lowered before the clock moves, so the judgement that follows runs under ordinary
    // conditions.
    setIsEnforcingLock(*device, false);
    EXPECT_EQ(lockedEntryValue(lockedSettingEntry(lockedSettingsRecord(*device), LockedSettings::volume), LockedSettings::volume),
        std::optional<LockedSettingValue>(0.5)) << "a write while a lock enforces is not the application's choice";
    // The 0.2 did reach the hardware and counts as a change there. The record still says 0.5, so
    // the lock restores that after the debounce.
    world.advance(300ms);
    EXPECT_FLOAT_EQ(halVolume(), 0.5f) << "and the lock puts its value back";
    // The write-back raises the flags itself; one left up would keep the application's later
    // changes from being recorded.
    EXPECT_FALSE(isEnforcingLock(*device));
    for (const auto& lock : deviceSettingLocks(*device))
        EXPECT_FALSE(lock->enforcingLock());
}
