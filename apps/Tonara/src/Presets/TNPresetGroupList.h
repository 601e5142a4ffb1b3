// TNPresetGroupList: the process-wide registry of preset groups, read from the presets file at the first miss,
// and the records the presets file is written from.
#pragma once

// The contract:
// - group() answers the one group of a uid: registered, else decoded from
//   the presets file (read once, at most kMaxPresetsFileSize bytes; a stored
//   uid "com.velmora.10-Band EQ" becomes "com.velmora.Equalizer10", spaces
//   are removed, the first record of a uid wins), else a new empty group.
// - presetsFileRecords() is the presets file's new content: the record of
//   every group with presets (never "no_preset_group"), each synchronised
//   with its unit's files first, then every stored record that no group was
//   made from (undecodable, newer, without a uuid, repeated) unchanged, so a
//   store loses nothing it could not read. A damaged file is reported once
//   (presetsFileError) and through the error window; a damaged
//   "Presets.v2.plist" is set aside (setFileAside) when it is read, before
//   anything writes the presets, and when that fails it stays held
//   (presetsFileHeld): nothing may write the presets file in this process.
// - quickConfigs() is the "Configs" group of Vedid Uvazods, made on first
//   use after the presets of the older "AppPresets" group moved into it; a
//   move that cannot decode every old record moves none and loses none.
// Main thread.
//
//     auto group = TNPresetGroupList::group(descriptor.uid);
//     Array file = TNPresetGroupList::presetsFileRecords();   // what the models list writes

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "TNPresetGroup.h"
#include "platform/Foundation/Error.h"

inline constexpr uintmax_t kMaxPresetsFileSize = 64u << 20;
inline constexpr const char* kNoPresetGroupUID = "no_preset_group";
inline constexpr const char* kQuickConfigsGroupUID = "Configs";
inline constexpr const char* kAppPresetsGroupUID = "AppPresets";
inline constexpr const char* kQuickConfigClassName = "TNQuickConfig";
// The one older application preset that is not carried over.
inline constexpr const char* kDroppedAppPresetUUID = "FA16B5D3-5682-4A09-AA49-45AECD3D2048";

class TNPresetGroupList {
public:
    TNPresetGroupList() = delete;

    static std::shared_ptr<TNPresetGroup> group(const std::string& uid);
    // As group(), but none where group() would make a new empty group.
    static std::shared_ptr<TNPresetGroup> registeredGroup(const std::string& uid);
    static platform::foundation::Array presetsFileRecords();
    // The first group, in registry order, holding a preset with that uuid.
    static std::shared_ptr<TNPreset> preset(const std::string& uuid);
    static std::shared_ptr<TNPresetGroup> noPresetGroup();
    static std::shared_ptr<TNPresetGroup> quickConfigs();

    // The folder the settings files live in: $TONARA_SETTINGS_DIR (absolute), else
    // $XDG_DATA_HOME/tonara/settings (absolute), else ~/.local/share/tonara/settings.
    static std::filesystem::path settingsFolder();
    static void setSettingsFolder(std::optional<std::filesystem::path> folder);
    // "Presets.v2.plist" while it exists, else the older "Presets.plist".
    static std::filesystem::path loadURL();
    // Why the presets file could not be used, when it could not.
    static std::optional<platform::Error> presetsFileError();
    // The presets file could not be used nor set aside: writing it would replace what it holds.
    static bool presetsFileHeld();

    // Takes the bytes as the presets file read from `path`, once per process
    // as the file itself is; false when they were refused (presetsFileError).
    static bool takeStoredRecords(std::span<const uint8_t> bytes, const std::filesystem::path& path);

    // The uids registered, in the order they were.
    static std::vector<std::string> registeredUIDs();
    // For tests: forgets every group and the file as read.
    static void reset();
};
