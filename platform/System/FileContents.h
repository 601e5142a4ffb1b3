// platform::system::readFileContents: the whole contents of a file, for the stand-ins that read files of the system.
#pragma once

#include <optional>
#include <string>

namespace platform::system {

// Nothing when the file cannot be opened or read to its end.
std::optional<std::string> readFileContents(const std::string& path);

} // namespace platform::system
