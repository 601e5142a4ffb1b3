// AUPresetFiles: an Audio Unit's user-preset folder, its ".aupreset" files read one by one, written
// atomically, and deleted only where they belong.
#pragma once

// The contract:
// - presetUnitWithUid() answers the installed unit a group's uid names, with
//   the catalogue's folder of its user presets, or none; tests put a
//   catalogue of their own in its place.
// - listUserPresets() lists the items directly in the folder (hidden ones
//   skipped), in name order: a regular file of at most kMaxAUPresetFileSize
//   bytes whose extension is exactly "aupreset", whose stem is not empty and
//   which holds a non-empty property-list dictionary. A damaged file is left
//   out on its own and logged with its path. An absent folder gives an empty
//   list; one that cannot be listed gives an error.
// - deleteAUPresetFile() removes a file only when it is a regular file (a
//   link is never followed) directly in the unit's folder with the extension
//   "aupreset"; anything else is refused, logged, and left alone.
// - fileState() tells a file that is there from one known to be missing and
//   from one that cannot be checked.
// - setFileAside() renames a damaged settings file to
//   "<stem>.damaged-<UTC date and time>[-n].plist" beside it, never over
//   another file; a folder in its place is left where it is.
// Main thread, as the groups that use them.
//
//     std::optional<PresetUnit> unit = presetUnitWithUid(group->uid());
//     for (const UserPresetEntry& entry : *listUserPresets(unit->userPresetsFolder)) ...

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* kAUPresetExtension = "aupreset";
// Larger files are refused unread: a unit's state, even with sample data, stays well below.
inline constexpr uintmax_t kMaxAUPresetFileSize = 16u << 20;
inline constexpr const char* AUPresetFileErrorDomain = "AUPresetFileError";

struct PresetUnit {
    std::string uid;
    std::filesystem::path userPresetsFolder;  // Need not exist.
};

// The installed unit a uid names; none when the uid names no unit.
using PresetUnitLookup = std::function<std::optional<PresetUnit>(const std::string& uid)>;
std::optional<PresetUnit> presetUnitWithUid(const std::string& uid);
// Replaces the Audio Unit catalogue's answer (none: back to the catalogue).
void setPresetUnitLookup(PresetUnitLookup lookup);
// $HOME, else the user database's home, else "/".
std::string userHomeFolder();

struct UserPresetEntry {
    platform::foundation::URL fileURL;
    std::string name;  // The file's "name", else its stem.
    platform::foundation::Dictionary preset;
};

// The bytes of a regular file of at most `maxBytes`; a larger one is refused unread.
platform::Result<std::vector<uint8_t>> readFileBounded(const std::filesystem::path& path, uintmax_t maxBytes);
// The content of one ".aupreset" file: a non-empty property-list dictionary.
platform::Result<platform::foundation::Dictionary> readAUPresetData(std::span<const uint8_t> bytes);
// Reads at most kMaxAUPresetFileSize bytes of a regular file.
platform::Result<platform::foundation::Dictionary> readAUPresetFile(const std::filesystem::path& path);
platform::Result<std::vector<UserPresetEntry>> listUserPresets(const std::filesystem::path& folder);

enum class FileState { present, missing, unknown };
FileState fileState(const std::filesystem::path& path);
// The path the file now has.
platform::Result<std::filesystem::path> setFileAside(const std::filesystem::path& path);

// True when the file was removed; every refusal and failure is logged.
bool deleteAUPresetFile(const platform::foundation::URL& url, const std::filesystem::path& folder);

// The folder's file for a preset name, "<sanitised name>.aupreset"; none when
// the sanitiser leaves nothing or the name would leave the folder.
std::optional<std::filesystem::path> auPresetFileFor(const std::string& presetName, const std::filesystem::path& folder);
