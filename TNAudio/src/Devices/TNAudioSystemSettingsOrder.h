// TNAudioSystemSettingsOrder: the device order the system's audio settings file keeps per direction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The file, below the system root; read, never written.
inline constexpr const char* TNAudioSystemSettingsPath = "/Library/Preferences/Audio/com.apple.audio.SystemSettings.plist";

// The UIDs that the settings file's "preferred devices" list under `entry`
// ("input", "output" or "system output"), in the file's order, each once,
// at its first place. Entries without a string "uid" are skipped; a file
// that does not read, or lacks the list, gives none.
std::vector<std::string> TNAudioPreferredDeviceUIDs(std::span<const uint8_t> settingsFile, std::string_view entry);
