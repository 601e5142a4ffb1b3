// KSExecutableSections: the platform's section readers, and the embedded information list read as a property list.
#include "KSExecutableSections.h"

#include "platform/Foundation/PropertyList.h"
#include "platform/System/ExecutableSections.h"
#include "platform/System/ProcessInfo.h"

#include <climits>
#include <cstdlib>

using platform::system::ExecutableSections;

std::optional<std::vector<uint8_t>> KSSectionDataFromRunningExecutable(std::string_view segment, std::string_view section)
{
    std::string path = platform::system::ProcessInfo::currentExecutablePath();
    if (path.empty() || path.size() >= 1024)
        return std::nullopt;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        path = resolved;
    return KSSectionDataFromExecutableFile(path, segment, section);
}

std::optional<std::vector<uint8_t>> KSSectionDataFromExecutableFile(const std::string& path, std::string_view segment, std::string_view section)
{
    return ExecutableSections::sectionDataFromFile(path, segment, section);
}

std::optional<platform::foundation::Value> KSEmbeddedInfoDictionary(const std::string& path)
{
    auto bytes = KSSectionDataFromExecutableFile(path, "__TEXT", "__info_plist");
    if (!bytes)
        return std::nullopt;
    auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(*bytes));
    if (!list || !list->isDictionary())
        return std::nullopt;
    return std::move(list).value();
}
