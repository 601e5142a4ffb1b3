// TNAudioResources: the resource directory and its property lists.
#include "TNAudioResources.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

namespace {

std::mutex s_mutex;
std::optional<std::string> s_directory;             // Guarded by s_mutex.
std::optional<std::string> s_applicationDirectory;  // Guarded by s_mutex.

std::optional<platform::foundation::Value> readPropertyList(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto plist = platform::foundation::PropertyList::read(platform::foundation::Data(std::move(bytes)));
    if (!plist.ok())
        return platform::foundation::Value();
    return plist.value();
}

} // namespace

std::string TNAudioResources::directory()
{
    std::lock_guard lock(s_mutex);
    return s_directory.value_or(TNAUDIO_RESOURCES_DIR);
}

void TNAudioResources::setDirectory(std::optional<std::string> directory)
{
    std::lock_guard lock(s_mutex);
    s_directory = std::move(directory);
}

std::optional<platform::foundation::Value> TNAudioResources::propertyList(std::string_view name)
{
    return readPropertyList(directory() + "/" + std::string(name));
}

std::string TNAudioResources::applicationDirectory()
{
    std::lock_guard lock(s_mutex);
    return s_applicationDirectory.value_or(TNAUDIO_RESOURCES_DIR);
}

void TNAudioResources::setApplicationDirectory(std::optional<std::string> directory)
{
    std::lock_guard lock(s_mutex);
    s_applicationDirectory = std::move(directory);
}

std::optional<platform::foundation::Value> TNAudioResources::applicationPropertyList(std::string_view name)
{
    return readPropertyList(applicationDirectory() + "/" + std::string(name));
}

std::string TNAudioResources::applicationLocalizedString(std::string_view key)
{
    const auto table = applicationPropertyList("Localizable.strings");
    const auto* texts = table ? table->dictionary() : nullptr;
    const auto* entry = texts ? texts->find(key) : nullptr;
    const auto* text = entry ? entry->string() : nullptr;
    return text ? *text : std::string(key);
}
