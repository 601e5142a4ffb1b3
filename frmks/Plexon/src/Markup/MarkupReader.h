// MarkupReader: the script files of one resource folder, joined into one text in file-name order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

// The platform's file-reading error for a file or folder that is not there.
inline constexpr int64_t kMarkupFileReadNoSuchFileError = 260;

// Every ".js" file below the folder (hidden files and folders skipped),
// sorted by file name in plain byte order, equal names in enumeration
// order (each folder's entries by name, depth first), read as UTF-8 and
// joined with nothing between them.
struct MarkupReader {
    std::filesystem::path url;
    // Read the first of these folders under `url` that exists; none reads `url` itself.
    std::optional<std::vector<std::string>> subdirectories;

    [[nodiscard]] platform::Result<std::string> read() const;
};
