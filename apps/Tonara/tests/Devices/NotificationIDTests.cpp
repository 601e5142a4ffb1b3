// NotificationIDTests: the identifiers' raw values, their order and the essential set; the record on the object bridge.
#include "TNNotificationID.h"

#include <gtest/gtest.h>

#include <string>

#include "TNUserNotification.h"

using platform::observation::AnyValue;

// Checks the table both ways, from case to raw text and back, and then that near misses yield no
// case.
TEST(TNNotificationID, EveryRawValueYieldsItsCaseAndNothingElseDoes)
{
    struct Row { TNNotificationID id; const char* raw; bool essential; };
    // The rows stand in declaration order because they are compared with allNotificationIDs by
    // index. A raw text need not resemble its case: outputDeviceChanged is stored as
    // DefaultOutputChanged, so a case's text cannot be derived from its name.
    const Row rows[] = {
        {TNNotificationID::outputDeviceChanged, "com.velmora.tonara.notification.DefaultOutputChanged", false},
        {TNNotificationID::preferredOutputDevice, "com.velmora.tonara.notification.PreferredOutputDevice", true},
        {TNNotificationID::preferredSFXDevice, "com.velmora.tonara.notification.PreferredSFXDevice", true},
        {TNNotificationID::preferredInputDevice, "com.velmora.tonara.notification.PreferredInputDevice", true},
        {TNNotificationID::sampleRateChanged, "com.velmora.tonara.notification.SampleRateChanged", false},
        {TNNotificationID::inputDeviceChanged, "com.velmora.tonara.notification.DefaultInputChanged", false},
        {TNNotificationID::sfxDeviceChanged, "com.velmora.tonara.notification.SFXDeviceChanged", false},
        {TNNotificationID::hiddenDevicePrevented, "com.velmora.tonara.notification.HiddenDevicePrevention", true},
        {TNNotificationID::globalLockSetting, "com.velmora.tonara.notification.GlobalLockSetting", true},
        {TNNotificationID::bluetoothOutputOnly, "com.velmora.tonara.notification.BTOutputOnlyEnforced", true},
        {TNNotificationID::softwareUpdate, "com.velmora.tonara.notification.SoftwareUpdate", false},
        {TNNotificationID::loadConfig, "com.velmora.tonara.notification.ProfileChange", false},
        {TNNotificationID::maxVolumeLimit, "com.velmora.tonara.notification.MaxVolumeLimit", true},
        {TNNotificationID::hogModeChanged, "com.velmora.tonara.notification.HogModeChanged", true},
    };
    // Stops the test on a different count, since the loop indexes the list by row. A newly added
    // case fails here until it has a row of its own.
    ASSERT_EQ(allNotificationIDs().size(), std::size(rows));
    for (size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allNotificationIDs()[index], row.id) << "allCases keeps the declaration order";
        EXPECT_EQ(rawValue(row.id), row.raw);
        EXPECT_EQ(notificationIDFromRawValue(row.raw), row.id);
        EXPECT_EQ(isEssential(row.id), row.essential);
    }

    // Covers wrong letter case, a trailing space, empty text, the prefix alone, the last part
    // without the prefix, and the case's name used where its raw text belongs. The lookup neither
    // trims nor folds case.
    for (const char* other : {"com.velmora.tonara.notification.defaultoutputchanged",
             "com.velmora.tonara.notification.DefaultOutputChanged ", "", "com.velmora.tonara.notification.",
             "DefaultOutputChanged", "com.velmora.tonara.notification.OutputDeviceChanged"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(notificationIDFromRawValue(other));
    }
}

// Writes and reads fields by key name through AnyValue. The value's type must match the field's
// exactly, and setValueForKey reports by its result whether the value was taken.
TEST(TNUserNotification, KeepsItsFieldsAndReachesThemThroughTheObjectBridge)
{
    auto record = TNUserNotification::create(TNNotificationID::sampleRateChanged, "Sample Rate Changed", "",
        "Speakers now run at 48 kHz.", 0);
    EXPECT_EQ(record->timeout(), 0) << "a zero timeout is a valid record";
    EXPECT_FALSE(record->primaryAction()) << "the action is assigned after creation";

    // Wrapped as std::string on purpose, because a bare literal would be held as a character
    // pointer, which is another type.
    EXPECT_TRUE(record->setValueForKey(AnyValue(std::string("Rate")), "title"));
    EXPECT_TRUE(record->setValueForKey(AnyValue(7.5), "timeout"));
    // The int 7 is not converted to the double the timeout holds, so the 7.5 set just before is
    // still there below.
    EXPECT_FALSE(record->setValueForKey(AnyValue(7), "timeout")) << "a value of another type changes nothing";
    EXPECT_EQ(record->title(), "Rate");
    EXPECT_EQ(record->timeout(), 7.5);
    EXPECT_EQ(*record->valueForKey("message").get<std::string>(), "Speakers now run at 48 kHz.");

    int runs = 0;
    // The lambda is turned into an Action before wrapping; otherwise AnyValue would hold the
    // lambda's own type and not the field's.
    EXPECT_TRUE(record->setValueForKey(AnyValue(TNUserNotification::Action([&] { ++runs; })), "primaryAction"));
    ASSERT_TRUE(record->primaryAction());
    record->primaryAction()();
    EXPECT_EQ(runs, 1);
    // An empty Action still has the right type, so the call succeeds; that is how the field is
    // cleared through the bridge.
    EXPECT_TRUE(record->setValueForKey(AnyValue(TNUserNotification::Action()), "primaryAction"));
    EXPECT_FALSE(record->primaryAction()) << "an empty block clears the action";
}
