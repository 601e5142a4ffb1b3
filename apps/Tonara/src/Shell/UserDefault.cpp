// UserDefault: the stored forms of its value types and its reads and writes of the standard defaults.
#include "UserDefault.h"

#include "HDXDeviceManager.h"
#include "StoredLists.h"
#include "StoredPreference.h"
#include "TNPreferences.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;

std::optional<std::vector<std::string>> UserDefaultStoredForm<std::vector<std::string>>::exact(const Value& stored)
{
    const Array* array = stored.array();
    return array ? textsOfArray(*array) : std::nullopt;
}

std::optional<Value> UserDefaultStoredForm<std::vector<std::string>>::toStored(const std::vector<std::string>& value)
{
    return Value(arrayOfTexts(value));
}

std::optional<UserDefaultDevices> UserDefaultStoredForm<UserDefaultDevices>::fromStored(const Value& stored)
{
    return decodeStoredDevices(stored);
}

std::optional<Value> UserDefaultStoredForm<UserDefaultDevices>::toStored(const UserDefaultDevices& value)
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    return storedDeviceArchives(value, [&](const std::shared_ptr<HDXDevice>& device) { return manager->archiveForDevice(device); });
}

Value storedDeviceArchives(const UserDefaultDevices& devices,
    const std::function<std::optional<std::string>(const std::shared_ptr<HDXDevice>&)>& archiveOf)
{
    Array archives;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (std::optional<std::string> archive = archiveOf(device))
            archives.append(Value(Data::fromString(*archive)));
    }
    return Value(std::move(archives));
}

void userDefaultDidStore()
{
    TNPreferences::shared()->objectWillChange.send(platform::combine::Void());
}

std::optional<Value> userDefaultStoredObject(const std::string& key)
{
    return platform::defaults::standardUserDefaults()->objectForKey(key);
}

platform::Result<void> userDefaultStore(const std::string& key, std::optional<Value> stored)
{
    return platform::defaults::standardUserDefaults()->setObject(key, std::move(stored));
}
