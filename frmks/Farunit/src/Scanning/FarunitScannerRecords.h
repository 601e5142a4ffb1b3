// FarunitScannerRecords: what the scanner executable lists of the component registry, and the archive it writes.
#pragma once

// The scanner walks every component of the registry (an all-zero search) in
// registry order and makes one record per component whose description can be
// read: "uid" (type.manufacturer.subtype), "vendor" and "name" (the full name
// split at every ":", the first and last pieces trimmed of spaces and tabs;
// "Unknown Vendor" / "Unknown Unit" when the name is missing or has no
// vendor) and "isV3" (component flag 4). The archive is one keyed archive of
// the array of records.

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* kFarunitScannerKillRegistrarArgument = "--kill-registrar";

// Vendor and unit of a component's full name (none: the name could not be read).
std::pair<std::string, std::string> FarunitScannerSplitName(const std::optional<std::string>& fullName);

// Every element of argv, the program path included, compared exactly.
bool FarunitScannerWantsRegistrarKill(const std::vector<std::string>& arguments);

platform::foundation::Value FarunitScannerRecords();
platform::Result<platform::foundation::Data> FarunitScannerArchive(const platform::foundation::Value& records);

// The whole program: the registrar kill when asked, the walk, one write of the
// archive to `outputFd`. The exit status.
int FarunitScannerMain(const std::vector<std::string>& arguments, int outputFd);
