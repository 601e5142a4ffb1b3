// HDXDevice+TNDeviceNames: the user's nickname for a device, the names shown, and devices hidden from the interface.
#pragma once

// A nickname wins over every name the library computes, on both directions of
// the same hardware. The names shown otherwise are the library's own, less the
// process-name decoration that network routes add, cached per device for its
// life. Network receivers are hidden unless the user shows them, or keeps one
// visible explicitly; hiding one tears its route down. Any thread, except
// where said.

#include <optional>
#include <string>
#include <string_view>

class HDXDevice;

inline constexpr std::string_view TNDeviceNicknameOverrideKey = "TNDeviceNickname";
inline constexpr std::string_view TNDeviceHiddenOverrideKey = "TNDeviceHiddenKey";

// None when absent, empty or not a text.
std::optional<std::string> nickname(const HDXDevice& device);
// None or the empty text clears it; set on the other direction too.
void setNickname(HDXDevice& device, std::optional<std::string> nickname);

// Forgets the cached display names (not the nickname), for a change of the
// names they come from; the next read computes them again.
void dropDisplayNameCaches(const HDXDevice& device);

bool hiddenFromUI(const HDXDevice& device);
// Main thread: reads the preferences, and a hidden receiver's teardown runs on the main actor.
void setHiddenFromUI(HDXDevice& device, bool hidden);

// The replacements of the library's names.
std::string replacedNameWithSource(const HDXDevice& device);
std::string replacedDisplayName(const HDXDevice& device);
std::string replacedDisplayNameWithSource(const HDXDevice& device);
