// HDXDevice+TNAudioOverrides: the override keys, the ignored flag, the sync offset and the unsupported-device alert flag.
#include "HDXDevice+TNAudioOverrides.h"

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"
#include "MWConditionalAlert.h"

#include <array>
#include <utility>

using platform::foundation::Value;

namespace {

// The entries must stand in the order of the enum, because rawValue() uses the enum value as an
// index. A case added to the enum needs its entry at the same position and a larger array size, or
// the later keys shift.
constexpr std::array<std::pair<HDXDeviceCustomOverride, std::string_view>, 13> kCustomOverrideKeys {{
    {HDXDeviceCustomOverride::maxVolume, "TNDeviceMaxVolumeKey"},
    {HDXDeviceCustomOverride::balance, "TNDeviceBalance"},
    {HDXDeviceCustomOverride::volume, "SVKVolume"},
    {HDXDeviceCustomOverride::mute, "SVKMuted"},
    {HDXDeviceCustomOverride::icon, "TNDeviceIcon"},
    {HDXDeviceCustomOverride::nickname, "TNDeviceNickname"},
    {HDXDeviceCustomOverride::locked, "TNDeviceLocked"},
    {HDXDeviceCustomOverride::lockedSettings, "TNDeviceLockedSettings"},
    {HDXDeviceCustomOverride::hidden, "TNDeviceHiddenKey"},
    {HDXDeviceCustomOverride::outputOnly, "TNDeviceOutputOnlyKey"},
    {HDXDeviceCustomOverride::shortucts, "TNDeviceShortcutsKey"},
    {HDXDeviceCustomOverride::sortPriority, "TNDeviceSortPriority"},
    {HDXDeviceCustomOverride::sfxSortPriority, "TNDeviceSFXSortPriority"},
}};

// A Boolean, or a number that is exactly 0 or 1 (how some writers store flags).
std::optional<bool> flagValue(const std::optional<Value>& value)
{
    if (!value)
        return std::nullopt;
    // A real Boolean wins; only other values are tried as numbers.
    if (auto flag = value->boolean())
        return flag;
    if (value->isNumber()) {
        auto number = value->doubleValue();
        // An empty optional equals neither number, so it falls through to no flag. A stored 1
        // reads as true, while 2 or 0.5 gives nothing and isIgnored() then answers false.
        if (number == 0.0 || number == 1.0)
            return *number == 1.0;
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(HDXDeviceCustomOverride key)
{
    // Balance, for example, has the value 1 and so finds the second entry, "TNDeviceBalance".
    return kCustomOverrideKeys[static_cast<size_t>(key)].second;
}

std::optional<HDXDeviceCustomOverride> customOverrideFromRawValue(std::string_view text)
{
    for (const auto& [key, raw] : kCustomOverrideKeys) {
        if (raw == text)
            return key;
    }
    return std::nullopt;
}

bool isIgnored(const HDXDevice& device)
{
    return flagValue(device.overrideForKey(TNAudioDeviceIgnoredOverrideKey)).value_or(false);
}

void setIsIgnored(HDXDevice& device, bool ignored)
{
    // The two announcements must enclose the write. They are made even when the flag keeps its
    // value.
    device.willChangeValueForKey("isIgnored");
    device.setOverride(ignored ? std::optional<Value>(true) : std::nullopt, TNAudioDeviceIgnoredOverrideKey);
    device.didChangeValueForKey("isIgnored");
}

bool isCaptured(const HDXDevice& device)
{
    return !isIgnored(device);
}

void setIsCaptured(HDXDevice& device, bool captured)
{
    // Goes through the ignored flag, so the change is announced as "isIgnored".
    setIsIgnored(device, !captured);
}

double syncOffset(const HDXDevice& device)
{
    auto value = device.overrideForKey(TNAudioDeviceSyncOffsetOverrideKey);
    // The inner fallback covers a number that has no double value.
    return value && value->isNumber() ? value->doubleValue().value_or(0.0) : 0.0;
}

void setSyncOffset(HDXDevice& device, double seconds)
{
    notifyWillChange(device, "latency");
    // Any number is stored as given. A 0 is written as an override too, unlike a cleared ignored
    // flag, which is removed.
    device.setOverride(Value(seconds), TNAudioDeviceSyncOffsetOverrideKey);
    notifyDidChange(device, "latency");
}

std::string unsupportedDeviceAlertSupressedIdentifier(const HDXDevice& device)
{
    // Both the reader and the setter below build the identifier here, so they always mean the same
    // alert. A device whose reference reads "X" gets "X.unsupportedDeviceAlertSupressed".
    return device.reference().string() + ".unsupportedDeviceAlertSupressed";
}

bool unsupportedDeviceAlertSupressed(const HDXDevice& device)
{
    // The alert store records whether the alert is shown, which is the opposite of suppressed, so
    // both accessors invert the flag.
    return !MWConditionalAlertIsShown(unsupportedDeviceAlertSupressedIdentifier(device));
}

void setUnsupportedDeviceAlertSupressed(const std::shared_ptr<HDXDevice>& device, bool suppressed)
{
    MWConditionalAlertSetIsShown(unsupportedDeviceAlertSupressedIdentifier(*device), !suppressed);
    notifyChanged(device);
}
