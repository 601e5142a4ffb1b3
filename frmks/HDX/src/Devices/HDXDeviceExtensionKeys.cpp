// HDXDevice extension keys: the process-wide table of keys added to every device from above.
#include "HDXDevice.h"

#include <algorithm>
#include <map>
#include <shared_mutex>

using platform::observation::AnyValue;

namespace {

struct ExtensionTable {
    std::shared_mutex mutex;
    std::map<std::string, HDXDevice::ExtensionKey, std::less<>> keys;   // Guarded by mutex.
};

ExtensionTable& extensionTable()
{
    // Never destroyed: devices may be read from other threads while the process exits.
    static auto* table = new ExtensionTable;
    return *table;
}

std::optional<HDXDevice::ExtensionKey> extensionKey(const std::string& key)
{
    ExtensionTable& table = extensionTable();
    std::shared_lock lock(table.mutex);
    auto found = table.keys.find(key);
    return found == table.keys.end() ? std::nullopt : std::optional<HDXDevice::ExtensionKey>(found->second);
}

} // namespace

void HDXDevice::addExtensionKey(std::string key, ExtensionKey extension)
{
    ExtensionTable& table = extensionTable();
    std::unique_lock lock(table.mutex);
    table.keys.insert_or_assign(std::move(key), std::move(extension));
}

AnyValue HDXDevice::valueForUndefinedKey(const std::string& key) const
{
    auto extension = extensionKey(key);
    auto self = std::const_pointer_cast<HDXDevice>(weak_from_this().lock());
    if (!extension || !extension->getter || !self)
        return Observable::valueForUndefinedKey(key);
    return extension->getter(self);
}

bool HDXDevice::setValueForUndefinedKey(const AnyValue& value, const std::string& key)
{
    auto extension = extensionKey(key);
    auto self = weak_from_this().lock();
    if (!extension || !extension->setter || !self)
        return Observable::setValueForUndefinedKey(value, key);
    return extension->setter(self, value);
}

std::vector<std::string> HDXDevice::keysDerivedFrom(const std::string& key) const
{
    std::vector<std::string> derived;
    ExtensionTable& table = extensionTable();
    std::shared_lock lock(table.mutex);
    for (const auto& [name, extension] : table.keys) {
        if (std::find(extension.derivedFrom.begin(), extension.derivedFrom.end(), key) != extension.derivedFrom.end())
            derived.push_back(name);
    }
    return derived;
}
