// HDXDevice extension keys: the keys added to every device from above, read, written and announced by name.
#include "HDXDevice.h"

using platform::observation::AnyValue;

namespace {

using Table = HDXExtensionKeyTable<HDXDevice>;

} // namespace

void HDXDevice::addExtensionKey(std::string key, ExtensionKey extension)
{
    Table::shared().add(std::move(key), std::move(extension));
}

AnyValue HDXDevice::valueForUndefinedKey(const std::string& key) const
{
    auto value = Table::shared().read(std::const_pointer_cast<HDXDevice>(weak_from_this().lock()), key);
    return value ? *value : Observable::valueForUndefinedKey(key);
}

bool HDXDevice::setValueForUndefinedKey(const AnyValue& value, const std::string& key)
{
    auto taken = Table::shared().write(weak_from_this().lock(), key, value);
    return taken ? *taken : Observable::setValueForUndefinedKey(value, key);
}

std::vector<std::string> HDXDevice::keysDerivedFrom(const std::string& key) const
{
    return Table::shared().keysDerivedFrom(key);
}
