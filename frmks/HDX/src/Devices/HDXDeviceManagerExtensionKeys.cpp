// HDXDeviceManager extension keys: the keys added to the manager from above, read, written and announced by name.
#include "HDXDeviceManager.h"

using platform::observation::AnyValue;

namespace {

using Table = HDXExtensionKeyTable<HDXDeviceManager>;

} // namespace

void HDXDeviceManager::addExtensionKey(std::string key, ExtensionKey extension)
{
    // The shared table is reached without a manager object, so keys can be added before a manager
    // exists.
    Table::shared().add(std::move(key), std::move(extension));
}

AnyValue HDXDeviceManager::valueForUndefinedKey(const std::string& key) const
{
    // weak_from_this().lock() yields null where shared_from_this() would throw, as when no
    // shared_ptr owns the manager any more.
    auto value = Table::shared().read(std::const_pointer_cast<HDXDeviceManager>(weak_from_this().lock()), key);
    return value ? *value : Observable::valueForUndefinedKey(key);
}

bool HDXDeviceManager::setValueForUndefinedKey(const AnyValue& value, const std::string& key)
{
    // The result has two levels: a present false is the final answer, and only an empty one goes
    // on to the base class.
    auto taken = Table::shared().write(weak_from_this().lock(), key, value);
    return taken ? *taken : Observable::setValueForUndefinedKey(value, key);
}

std::vector<std::string> HDXDeviceManager::keysDerivedFrom(const std::string& key) const
{
    return Table::shared().keysDerivedFrom(key);
}
