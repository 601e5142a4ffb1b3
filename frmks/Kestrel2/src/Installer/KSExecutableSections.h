// KSExecutableSections: the payload sections and the embedded information list of an executable file.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a section of the running executable. Linux keeps no section
// table in memory, so they come from the executable's file (its path
// resolved through symbolic links). Nothing when it has no such section.
std::optional<std::vector<uint8_t>> KSSectionDataFromRunningExecutable(std::string_view segment, std::string_view section);
// A copy of the section's bytes from the file at `path` (Mach-O, universal or thin, or ELF).
std::optional<std::vector<uint8_t>> KSSectionDataFromExecutableFile(const std::string& path, std::string_view segment, std::string_view section);
// The information list embedded in the executable file (section __info_plist
// of __TEXT) as a dictionary; nothing when missing or not a dictionary.
std::optional<platform::foundation::Value> KSEmbeddedInfoDictionary(const std::string& path);
