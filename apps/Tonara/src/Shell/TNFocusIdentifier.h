// TNFocusIdentifier: the identifiers the application's focus requests carry, shared by who posts a request and the
// view that follows it.
#pragma once

// A view follows a request through its "qxNotificationFocusID"
// (QXNotificationFocusID); the poster names the same identifier here.
// «device» is a device's persistent reference string.
//
//     FocusedNotification::shared()->focus(std::string(TNFocusIdentifier::appExclusions), std::nullopt);
//     FocusedNotification::shared()->focus(TNFocusIdentifier::lockedSetting(reference, "Volume"), std::nullopt);

#include <string>
#include <string_view>

namespace TNFocusIdentifier {

// The device whose output-only use was enforced, in the Audio Devices window.
inline constexpr std::string_view outputOnly = "BTOutputOnly";
// The device whose maximum volume was enforced, in the Audio Devices window.
inline constexpr std::string_view maxVolumeLimit = "com.velmora.tonara.notification.MaxVolumeLimit";
// The exclusions on the settings' "audio" tab.
inline constexpr std::string_view appExclusions = "AppExclusions";
// A source row's bypassed effects.
inline constexpr std::string_view effectsBypass = "FXBypass";
// What follows «device» for a hidden device, in the Audio Devices window.
inline constexpr std::string_view hiddenDeviceSuffix = "com.velmora.tonara.notification.HiddenDevicePrevention";
// The titles of a device's lockable settings, which follow «device» for a blocked change.
inline constexpr std::string_view lockedSettingTitles[] = {"Volume", "Balance", "Mute", "Source", "Sample rate"};

inline std::string hiddenDevice(std::string_view deviceReference)
{
    return std::string(deviceReference) + std::string(hiddenDeviceSuffix);
}

// `settingTitle` is one of lockedSettingTitles.
inline std::string lockedSetting(std::string_view deviceReference, std::string_view settingTitle)
{
    return std::string(deviceReference) + std::string(settingTitle);
}

} // namespace TNFocusIdentifier
