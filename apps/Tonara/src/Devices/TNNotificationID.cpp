// TNNotificationID: the raw values and the essential set.
#include "TNNotificationID.h"

#include <array>

namespace {

// Each notice id has one table row holding its stored text and its essential flag, and both lookup
// directions read that table. Going from id to row is plain indexing by the enumerator's value,
// which works only while rows and enumerators share one order, so a compile-time check guards it.
// Going from text to id scans the rows and may find nothing.
struct Case {
    TNNotificationID id;
    std::string_view raw;
    bool essential;
};

// Five raw values do not repeat their case names; they are what earlier
// releases stored and focused, so they stay as they are.
constexpr std::array<Case, 14> kCases{{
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
}};

// Compares each row's id with its index: sampleRateChanged has the value 4 and must sit in row 4.
// A new case needs a row at its own position and a larger array size. Raising the size to 15
// without adding a row leaves a zeroed last row, whose id 0 differs from index 14, and the build
// stops.
constexpr bool casesFollowTheDeclaration()
{
    for (size_t index = 0; index < kCases.size(); ++index) {
        if (static_cast<size_t>(kCases[index].id) != index)
            return false;
    }
    return true;
}
static_assert(casesFollowTheDeclaration(), "one row per case, in the enumeration's order");

const Case& caseOf(TNNotificationID id)
{
    return kCases[static_cast<size_t>(id)];
}

} // namespace

const std::vector<TNNotificationID>& allNotificationIDs()
{
    // Built once from the table and never destroyed, so the returned reference stays valid even
    // while other statics are torn down at exit.
    static const auto& all = *new const std::vector<TNNotificationID>([] {
        std::vector<TNNotificationID> ids;
        for (const Case& entry : kCases)
            ids.push_back(entry.id);
        return ids;
    }());
    return all;
}

std::string_view rawValue(TNNotificationID id)
{
    return caseOf(id).raw;
}

std::optional<TNNotificationID> notificationIDFromRawValue(std::string_view text)
{
    // Only the stored text counts: the one ending in "ProfileChange" gives loadConfig, whatever
    // the case is called.
    for (const Case& entry : kCases) {
        if (entry.raw == text)
            return entry.id;
    }
    return std::nullopt;
}

bool isEssential(TNNotificationID id)
{
    return caseOf(id).essential;
}
