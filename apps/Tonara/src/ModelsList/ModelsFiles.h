// ModelsFiles: where the settings files lie, how the models file is read, set aside and written.
#pragma once

// The contract:
// - Files lie in TNPresetGroupList::settingsFolder(); a versioned file is
//   "<name>.v<version>.plist". The models file is read from
//   "Models.v2.plist" while it exists, else from the older "Models.plist",
//   which nothing here changes.
// - decodeModelsFile() takes the file's bytes (XML or binary): at most
//   kMaxModelsFileSize of them, a dictionary at the root whose "type", when
//   present, is "ModelsList" and whose "version", when present, is no newer
//   than kModelsListVersion, and whose "models", when present, is a list of
//   at most kMaxModelsRecords records, each a dictionary. Anything else is
//   refused with the reason, so that every kind of damage is set aside the
//   same way rather than read as no sources.
// - readModelsFile() tells a missing file from one that is there but cannot
//   be used; its error names the path and the reason.
// - setFileAside() (AUPresetFiles.h) sets a damaged file aside.
// - writeSettingsFile() makes the folder (mode 0700, each folder it makes)
//   and writes an XML property list through a temporary file renamed over
//   the old one: a crash or a full disk leaves the old file or the new one.
// - whyNotStorable() says why a record cannot be part of a settings file (a
//   string or key XML cannot hold, such as a name a program gave itself with
//   a control character in it), empty when it can: the writers keep such a
//   record out, with its reason, and write the rest.
// Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "AUPresetFiles.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr int64_t kModelsListVersion = 2;
inline constexpr uintmax_t kMaxModelsFileSize = 64u << 20;
inline constexpr size_t kMaxModelsRecords = 20000;
inline constexpr const char* kModelsFileErrorDomain = "ModelsFileError";

std::filesystem::path storageFileURL(std::string_view name, int64_t version);
std::filesystem::path modelsFileURL();
std::filesystem::path olderModelsFileURL();
std::filesystem::path presetsFileURL();
std::filesystem::path modelsLoadURL();

platform::Result<platform::foundation::Dictionary> decodeModelsFile(std::span<const uint8_t> bytes);

struct ModelsFileRead {
    bool missing = false;
    platform::foundation::Dictionary root;
    std::optional<platform::Error> error;  // The file is there but cannot be used.
};
ModelsFileRead readModelsFile(const std::filesystem::path& path);

platform::Result<void> makeSettingsFolder(const std::filesystem::path& folder);
platform::Result<void> writeSettingsFile(const std::filesystem::path& path, const platform::foundation::Value& plist);
std::string whyNotStorable(const platform::foundation::Value& record);
