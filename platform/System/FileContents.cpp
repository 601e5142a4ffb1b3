// platform::system::readFileContents: one read of a file from start to end.
#include "platform/System/FileContents.h"

#include <fstream>
#include <iterator>

namespace platform::system {

std::optional<std::string> readFileContents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return content;
}

} // namespace platform::system
